/*
 * Closes an error message, judging by its last byte.
 */
#include "app/error_box_text.h"

namespace app {

std::string ErrorBoxText(std::string_view message)
{
    std::string text(message);
    // Uncast, a signed char would rank non-ASCII bytes below '.'.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') {
        text.push_back('.');
    }
    return text;
}

}  // namespace app
