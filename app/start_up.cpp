/*
 * Narrows the DLL search, finds the executable's path, and turns a start-up exception into a
 * message box and an exit. The box reuses ModuleFileName but keeps only the part after the last
 * backslash.
 */
#include "app/start_up.h"

#include <windows.h>

#include <exception>
#include <typeinfo>

#include "app/text_rules.h"
#include "base/wide_text.h"

namespace app {

void LoadDllsFromTheSystemDirectoryOnly() noexcept
{
    using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
    if (HMODULE kernel = GetModuleHandleW(L"kernel32.dll")) {
        if (auto* set = reinterpret_cast<SetDefaultDllDirectoriesFunction>(
                reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")))) {
            set(LOAD_LIBRARY_SEARCH_SYSTEM32);
        }
    }
}

std::string ModuleFileName()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        // A length equal to the buffer size means the path was cut short, so the buffer doubles
        // and the call repeats. A failed call gives 0 and so an empty string.
        if (length < path.size()) {
            path.resize(length);
            return base::ToUtf8(path);
        }
        path.resize(path.size() * 2);
    }
}

void ShowApplicationError(std::uintptr_t address) noexcept
{
    try {
        std::string className = "Exception";
        std::string message;
        try {
            // Rethrows the exception the caller is handling to learn its type; with none being
            // handled, this would terminate the process.
            throw;
        } catch (const std::exception& e) {
            className = ExceptionClassName(typeid(e).name());
            message = e.what();
        } catch (...) {
        }
        std::string module = ModuleFileName();
        // Without a backslash, npos + 1 wraps to 0 and nothing is erased.
        module.erase(0, module.rfind('\\') + 1);
        const std::wstring text =
            base::ToWide(ApplicationErrorText(className, module, address, message));
        MessageBoxW(nullptr, text.c_str(), L"Application Error",
                    MB_OK | MB_ICONERROR | MB_TASKMODAL);
    } catch (...) {
        // Nothing left to report with.
    }
    ExitProcess(1);
}

}  // namespace app
