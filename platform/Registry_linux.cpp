/*
 * Answers registry lookups by scanning a hive export file as text. ReadRegistryValue finds the
 * hive through the Wine prefix, decodes it to UTF-8 with ReadAsUtf8 and builds the lower-cased,
 * hive-relative target key with TargetKey. It then walks the lines: each section header, parsed by
 * ParseSection, decides whether the value lines after it belong to that key, and a matching value
 * line is decoded by Unescape and ParseData. HostPathOf uses the same prefix to map a drive-letter
 * path onto its dosdevices link.
 */
#include "platform/Registry.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/RegularFile.h"

namespace platform
{
namespace
{
using KeyPath = std::vector<std::string>;

// Only A to Z change; the bytes of multi-byte UTF-8 sequences pass untouched, so other letters
// must match exactly.
std::string AsciiLower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

/// Splits a key path at "\" into lower-case parts, dropping empty ones.
KeyPath SplitKey(const std::string& path)
{
    // Example: "\Software\\Vendor\" gives {"software", "vendor"}, so leading, trailing and doubled
    // separators never affect matching.
    KeyPath parts;
    std::string part;
    for (char c : path)
    {
        if (c == '\\')
        {
            if (!part.empty())
                parts.push_back(AsciiLower(part));
            part.clear();
        }
        else
            part += c;
    }
    if (!part.empty())
        parts.push_back(AsciiLower(part));
    return parts;
}

// Encodes a code point as one to four bytes. For example, U+00E9 gives 0xC0|(0xE9>>6) = 0xC3, then
// 0x80|(0xE9&0x3F) = 0xA9.
void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80)
        out += static_cast<char>(cp);
    else if (cp < 0x800)
    {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else if (cp < 0x10000)
    {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

/// regedit writes its exports as UTF-16LE with a byte order mark; Wine writes 8-bit text.
bool ReadAsUtf8(const std::filesystem::path& file, std::string& text, std::string& problem)
{
    std::optional<std::string> read = RegularFile::ReadAll(file, kMaxRegistryFileSize, problem);
    if (!read)
        return false;
    std::string& raw = *read;
    if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xFF &&
        static_cast<unsigned char>(raw[1]) == 0xFE)
    {
        text.clear();
        // Starts past the byte order mark and reads little-endian pairs; a final odd byte is
        // dropped.
        for (size_t i = 2; i + 1 < raw.size(); i += 2)
        {
            uint32_t unit =
                static_cast<unsigned char>(raw[i]) | (static_cast<unsigned char>(raw[i + 1]) << 8);
            // A high half followed by a low one forms one code point: D83D then DE00 gives 0x10000
            // + (0x3D << 10) + 0x200 = 0x1F600, and the low half is consumed.
            if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < raw.size())
            {
                const uint32_t low =
                    static_cast<unsigned char>(raw[i + 2]) | (static_cast<unsigned char>(raw[i + 3]) << 8);
                if (low >= 0xDC00 && low < 0xE000)
                {
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    i += 2;
                }
            }
            // An unpaired half of either kind becomes U+FFFD instead of an encoded surrogate.
            if (unit >= 0xD800 && unit < 0xE000)
                unit = 0xFFFD;
            AppendUtf8(text, unit);
        }
        return true;
    }
    // The UTF-8 byte order mark is removed so that the "WINE REGISTRY" test and the first header
    // see the text itself.
    if (raw.compare(0, 3, "\xEF\xBB\xBF") == 0)
        raw.erase(0, 3);
    text = std::move(raw);
    return true;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/// The value of up to four hex digits at `pos` (moved past them); `digits` says how many.
uint32_t HexEscape(const std::string& line, size_t& pos, int& digits)
{
    uint32_t cp = 0;
    digits = 0;
    // Stops at four digits or at the first non-hex character: "e9z" gives 0xE9 with two digits,
    // and "263a1" gives 0x263A with four.
    for (int d; digits < 4 && pos < line.size() && (d = HexDigit(line[pos])) >= 0; ++digits, ++pos)
        cp = cp * 16 + static_cast<uint32_t>(d);
    return cp;
}

/// Reads an escaped text from `line` at `pos` up to `end` (exclusive), unescaping as Wine
/// does ("\\", "\"", "\n" and friends, "\xHHHH", octal "\ooo"; a regedit file only uses the
/// first two). Stops after `end`; answers false when the line ends before it.
bool Unescape(const std::string& line, size_t& pos, char end, std::string& out)
{
    out.clear();
    while (pos < line.size())
    {
        const char c = line[pos++];
        // The terminator is tested before the backslash, so an escaped one such as \" is kept as
        // text instead of ending the read.
        if (c == end)
            return true;
        // A backslash that is the line's last character is kept literally.
        if (c != '\\' || pos >= line.size())
        {
            out += c;
            continue;
        }
        const char e = line[pos++];
        switch (e)
        {
            case 'a':
                out += '\a';
                break;
            case 'b':
                out += '\b';
                break;
            case 'e':
                out += '\x1b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'v':
                out += '\v';
                break;
            case 'x':
            {
                int digits = 0;
                uint32_t cp = HexEscape(line, pos, digits);
                // \x with no digits after it yields a plain x.
                if (digits == 0)
                {
                    out += 'x';
                    break;
                }
                // Wine writes a character beyond U+FFFF as its two UTF-16 halves, each a "\x" escape.
                if (cp >= 0xD800 && cp < 0xDC00 && line.compare(pos, 2, "\\x") == 0)
                {
                    size_t next = pos + 2;
                    int lowDigits = 0;
                    const uint32_t low = HexEscape(line, next, lowDigits);
                    // For \xd83d\xde00 the two halves combine into U+1F600. When the second escape
                    // is not a valid low half, pos stays put, the high half becomes U+FFFD below,
                    // and the next escape is read on its own.
                    if (lowDigits > 0 && low >= 0xDC00 && low < 0xE000)
                    {
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                        pos = next;
                    }
                }
                AppendUtf8(out, cp >= 0xD800 && cp < 0xE000 ? 0xFFFD : cp);
                break;
            }
            default:
                if (e >= '0' && e <= '7')
                {
                    // Takes up to three octal digits: \101 gives 65, the letter A.
                    uint32_t cp = static_cast<uint32_t>(e - '0');
                    for (int digits = 1;
                         digits < 3 && pos < line.size() && line[pos] >= '0' && line[pos] <= '7'; ++digits)
                        cp = cp * 8 + static_cast<uint32_t>(line[pos++] - '0');
                    AppendUtf8(out, cp);
                }
                else
                    out += e;  // "\\", "\"", "\]" and anything unknown stand for themselves
        }
    }
    // Reached when the line ends before the terminator; out holds what was read so far.
    return false;
}

/// The key a section header names, as hive-relative parts, or false when the header names
/// another hive, deletes a key ("[-...]"), or is not a header.
bool ParseSection(const std::string& line, bool wineFile, RegistryRoot hive, KeyPath& key)
{
    std::string name;
    if (wineFile)
    {
        // Wine escapes its key names, so the name ends at the first unescaped ']', and the doubled
        // backslash between parts becomes the single one that SplitKey cuts at; text after the
        // bracket is ignored.
        size_t pos = 1;
        if (!Unescape(line, pos, ']', name))
            return false;
    }
    else
    {
        // A regedit header is taken raw, up to its last ']'.
        const size_t close = line.rfind(']');
        if (close == std::string::npos)
            return false;
        name = line.substr(1, close - 1);
    }
    // A deletion header answers false, so inKey turns false and values after it are never read.
    if (!name.empty() && name[0] == '-')
        return false;
    key = SplitKey(name);
    // A name without an HKEY_ root is already hive-relative, as in Wine's files.
    if (key.empty() || key[0].compare(0, 5, "hkey_") != 0)
        return true;
    const std::string root = key[0];
    key.erase(key.begin());
    if (root == "hkey_classes_root")
    {
        // Classes live under the machine hive: "[HKEY_CLASSES_ROOT\.txt]" becomes {"software",
        // "classes", ".txt"} and can match only when the hive is LocalMachine.
        key.insert(key.begin(), {"software", "classes"});
        return hive == RegistryRoot::LocalMachine;
    }
    if (root == "hkey_local_machine")
        return hive == RegistryRoot::LocalMachine;
    if (root == "hkey_current_user")
        return hive == RegistryRoot::CurrentUser;
    // Any other root, such as HKEY_USERS, never matches.
    return false;
}

/// Reads the type and text of the value written after "=".
RegistryValue ParseData(const std::string& line, size_t pos)
{
    RegistryValue value;
    // Reads quoted text starting at the index given. When the opening quote is missing or the text
    // is never closed, the value falls back to Other with the raw text after "=".
    auto quoted = [&](size_t at, RegistryValueType type)
    {
        if (at < line.size() && line[at] == '"')
        {
            ++at;
            if (Unescape(line, at, '"', value.text))
            {
                value.type = type;
                return;
            }
        }
        value.type = RegistryValueType::Other;
        value.text = line.substr(pos);
    };
    // Lower-casing the first eight characters makes every prefix test below case-insensitive; the
    // longest prefix needs seven.
    const std::string rest = AsciiLower(line.substr(pos, 8));
    if (pos < line.size() && line[pos] == '"')
        quoted(pos, RegistryValueType::String);
    else if (rest.compare(0, 7, "str(2):") == 0)
        quoted(pos + 7, RegistryValueType::ExpandString);
    else if (rest.compare(0, 7, "str(7):") == 0)
        quoted(pos + 7, RegistryValueType::MultiString);
    else
    {
        // Unquoted kinds keep their raw text with the prefix included: "dword:0000002a" stays that
        // string and is not turned into 42.
        value.text = line.substr(pos);
        if (rest.compare(0, 7, "hex(2):") == 0)
            value.type = RegistryValueType::ExpandString;
        else if (rest.compare(0, 7, "hex(7):") == 0)
            value.type = RegistryValueType::MultiString;
        else if (rest.compare(0, 6, "dword:") == 0)
            value.type = RegistryValueType::Dword;
    }
    return value;
}

/// The hive-relative key a lookup reads, with the 32-bit view's redirection applied.
KeyPath TargetKey(RegistryRoot root, const std::string& subKey, RegistryView view)
{
    // Default-view example: "Software\Vendor" becomes {"software", "wow6432node", "vendor"}, and
    // ClassesRoot ".txt" becomes {"software", "wow6432node", "classes", ".txt"}. Keys already
    // under Wow6432Node, or outside Software, are left as they are.
    KeyPath key = SplitKey(subKey);
    if (root == RegistryRoot::ClassesRoot)
        key.insert(key.begin(), {"software", "classes"});
    if (view == RegistryView::Default && !key.empty() && key[0] == "software" &&
        (key.size() < 2 || key[1] != "wow6432node"))
        key.insert(key.begin() + 1, "wow6432node");
    return key;
}
}  // namespace

std::filesystem::path WinePrefix()
{
    const char* wine = std::getenv("WINEPREFIX");
    const char* home = std::getenv("HOME");
    // An empty WINEPREFIX counts as unset.
    if (wine != nullptr && *wine != '\0')
        return wine;
    if (home != nullptr && *home != '\0')
        return std::filesystem::path(home) / ".wine";
    return {};
}

std::filesystem::path RegistryHiveFile(RegistryRoot root)
{
    const std::filesystem::path prefix = WinePrefix();
    if (prefix.empty())
        return {};
    // ClassesRoot and LocalMachine both read system.reg.
    return prefix / (root == RegistryRoot::CurrentUser ? "user.reg" : "system.reg");
}

std::filesystem::path HostPathOf(const std::string& windowsPath)
{
    const bool driveLetter = windowsPath.size() >= 2 && windowsPath[1] == ':' &&
                             ((windowsPath[0] >= 'a' && windowsPath[0] <= 'z') ||
                              (windowsPath[0] >= 'A' && windowsPath[0] <= 'Z'));
    const std::filesystem::path prefix = WinePrefix();
    // Without a prefix, even a drive-letter path comes back unchanged.
    if (!driveLetter || prefix.empty())
        return windowsPath;
    std::string rest = windowsPath.substr(2);
    for (char& c : rest)
        if (c == '\\')
            c = '/';
    // Leading slashes are dropped because appending an absolute path to a std::filesystem::path
    // replaces it. Example: prefix /home/u/.wine with "C:\Program Files\Vendor" gives
    // /home/u/.wine/dosdevices/c:/Program Files/Vendor.
    while (!rest.empty() && rest.front() == '/')
        rest.erase(0, 1);
    // Wine names the links in lower case; a prefix set up by hand may not.
    const char lower = static_cast<char>(AsciiLower(windowsPath.substr(0, 1))[0]);
    const char upper = static_cast<char>(lower - 'a' + 'A');
    std::filesystem::path drive = prefix / "dosdevices" / (std::string(1, lower) + ":");
    std::error_code ec;
    // symlink_status tests the link itself, so a dangling link still counts. The upper-case link
    // is used only when the lower-case one is absent; when neither exists, the lower-case path is
    // returned.
    if (!std::filesystem::exists(std::filesystem::symlink_status(drive, ec)))
    {
        const std::filesystem::path other = prefix / "dosdevices" / (std::string(1, upper) + ":");
        if (std::filesystem::exists(std::filesystem::symlink_status(other, ec)))
            drive = other;
    }
    // "C:" alone yields the drive link itself.
    return rest.empty() ? drive : drive / rest;
}

bool ReadRegistryValue(RegistryRoot root, const std::string& subKey, const std::string& valueName,
                       RegistryView view, RegistryValue& value, std::string* problem)
{
    const std::filesystem::path file = RegistryHiveFile(root);
    std::string text;
    std::string why;
    std::error_code missing;
    // The path is empty when no prefix can be found.
    if (file.empty() || !ReadAsUtf8(file, text, why))
    {
        // A missing hive is an ordinary absence, not a problem to report.
        if (problem != nullptr && !file.empty() && std::filesystem::exists(file, missing))
            *problem = why;
        return false;
    }
    // ClassesRoot reads the machine hive; TargetKey supplies its software\classes parts.
    const RegistryRoot hive =
        root == RegistryRoot::CurrentUser ? RegistryRoot::CurrentUser : RegistryRoot::LocalMachine;
    const KeyPath target = TargetKey(root, subKey, view);
    const std::string wantedName = AsciiLower(valueName);
    // Chooses how ParseSection reads headers: as Wine's escaped names or as regedit's raw ones.
    const bool wineFile = text.compare(0, 13, "WINE REGISTRY") == 0;

    std::istringstream lines(text);
    std::string line;
    bool inKey = false;
    bool found = false;
    RegistryValue candidate;
    while (std::getline(lines, line))
    {
        // regedit exports end their lines with CR LF.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos)
            continue;
        line.erase(0, start);
        if (line[0] == '[')
        {
            KeyPath key;
            // Every header resets inKey, so value lines count only up to the next header. A key
            // that appears in several sections is read in each of them.
            inKey = ParseSection(line, wineFile, hive, key) && key == target;
            continue;
        }
        if (!inKey)
            continue;
        std::string name;
        size_t pos = 0;
        // "@" names the default value; name then stays empty, which matches only an empty
        // valueName.
        if (line[0] == '@')
            pos = 1;
        else if (line[0] == '"')
        {
            pos = 1;
            // A name whose closing quote is missing is skipped.
            if (!Unescape(line, pos, '"', name))
                continue;
        }
        else
            continue;  // comments, "#time=" lines and continuations of hex data
        if (pos >= line.size() || line[pos] != '=' || AsciiLower(name) != wantedName)
            continue;
        // Compares the whole rest of the line with "-".
        if (line.compare(pos + 1, std::string::npos, "-") == 0)
        {
            found = false;  // "name"=- deletes the value
            continue;
        }
        candidate = ParseData(line, pos + 1);
        found = true;  // a later line for the same value wins, as it would on import
    }
    if (found)
        value = candidate;
    return found;
}
}  // namespace platform
