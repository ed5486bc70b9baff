#pragma once

#include <string>
#include <string_view>

/// `text` from a server or a file made fit for a log line or the console: every control
/// character (C0, DEL and the C1 range U+0080..U+009F) is written as "\xNN" (C1 as its UTF-8
/// bytes, "\xc2\x9b"), and a backslash as "\\", so that no escape sequence reaches a terminal
/// (retitling or clearing it) and no line break forges a log line. Everything else, UTF-8
/// included, stays as it is.
std::string InertText(std::string_view text);

/// The same for a whole log message the program composed itself: its own line breaks and tabs
/// stay, every other control character is escaped as above and a backslash stays as it is.
std::string InertLogMessage(std::string_view text);
