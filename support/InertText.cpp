/*
 * Both public functions share one escaping loop that differs only in how backslashes, line breaks
 * and tabs are treated.
 */
#include "support/InertText.h"

namespace
{
// Writes the byte as two lowercase hex digits, high nibble first: 0x1b gives "\x1b".
void AppendEscaped(std::string& out, unsigned char c)
{
    static const char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 0x0f];
}

std::string Escape(std::string_view text, bool ownMessage)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Doubling the backslash keeps an escape that was already in the text distinct from one
        // added here.
        if (c == '\\' && !ownMessage)
        {
            out += "\\\\";
        }
        else if ((c == '\n' || c == '\t') && ownMessage)
        {
            out += static_cast<char>(c);
        }
        else if (c < 0x20 || c == 0x7f)
        {
            AppendEscaped(out, c);
        }
        else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                 static_cast<unsigned char>(text[i + 1]) <= 0x9f)
        {
            // U+0080..U+009F: CSI (U+009B) and OSC (U+009D) start sequences on some terminals.
            AppendEscaped(out, c);
            // Both bytes are escaped and the index moves past the second, so "\xc2\x9b" never
            // reaches the output whole.
            AppendEscaped(out, static_cast<unsigned char>(text[++i]));
        }
        else
        {
            out += static_cast<char>(c);
        }
    }
    return out;
}
}  // namespace

std::string InertText(std::string_view text)
{
    return Escape(text, false);
}

std::string InertLogMessage(std::string_view text)
{
    return Escape(text, true);
}
