#pragma once

#include <string>
#include <string_view>

namespace app {

// The text of the error box for an error's message: the message with one full stop added when
// its last byte is above that of "." (letters, digits, "?", any non-ASCII character), and as
// it stands otherwise; an empty message stays empty. A plain function of UTF-8 text, which
// morvelin-cli and the web page show too, for a position that is not an integer.
[[nodiscard]] std::string ErrorBoxText(std::string_view message);

}  // namespace app
