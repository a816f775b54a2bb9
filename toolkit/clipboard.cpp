#include "toolkit/clipboard.h"

#include <cstring>

#include "toolkit/os_error.h"

namespace toolkit {
namespace {

// Another program (a clipboard manager, typically) may hold the clipboard for a moment.
void OpenClipboardOrThrow(HWND owner)
{
    constexpr int kAttempts = 10;
    for (int attempt = 1;; ++attempt) {
        if (OpenClipboard(owner)) {
            return;
        }
        if (attempt == kAttempts) {
            throw EOSError("Cannot open clipboard", GetLastError());
        }
        Sleep(20);
    }
}

class ClipboardLock {
public:
    explicit ClipboardLock(HWND owner) { OpenClipboardOrThrow(owner); }
    ClipboardLock(const ClipboardLock&) = delete;
    ClipboardLock& operator=(const ClipboardLock&) = delete;
    ~ClipboardLock() { CloseClipboard(); }
};

}  // namespace

void SetClipboardText(HWND owner, std::wstring_view text)
{
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = CheckWin32(GlobalAlloc(GMEM_MOVEABLE, bytes), "Cannot copy to clipboard");
    void* target = GlobalLock(memory);
    std::memcpy(target, text.data(), text.size() * sizeof(wchar_t));
    static_cast<wchar_t*>(target)[text.size()] = L'\0';
    GlobalUnlock(memory);

    try {
        ClipboardLock lock(owner);
        CheckWin32(EmptyClipboard(), "Cannot copy to clipboard");
        CheckWin32(SetClipboardData(CF_UNICODETEXT, memory), "Cannot copy to clipboard");
    } catch (...) {
        GlobalFree(memory);
        throw;
    }
}

}  // namespace toolkit
