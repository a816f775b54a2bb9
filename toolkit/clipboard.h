#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace toolkit {

// Replaces the clipboard's content with plain text; Windows offers it in the other text
// formats by itself. Throws EOSError when the clipboard cannot be opened or written.
void SetClipboardText(HWND owner, std::wstring_view text);

}  // namespace toolkit
