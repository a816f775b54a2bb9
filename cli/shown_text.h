#pragma once

#include <string>
#include <string_view>

namespace cli {

// What the user typed, made safe to echo in a message on a terminal. Control characters (C0,
// DEL and C1) are shown as escapes, C0 and DEL in octal as a shell prints them (`\033`) and every
// other byte as `\xC2\x9B`; so is each byte that is not part of well-formed UTF-8 (`\xD0`). All
// other characters, Cyrillic among them, are shown as they are, whole.
[[nodiscard]] std::string Shown(std::string_view text);

// Shown(text) in single quotes, the way every message names a file, an option or a value.
[[nodiscard]] std::string Quoted(std::string_view text);

}  // namespace cli
