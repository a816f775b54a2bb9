#include "app/start_up.h"

#include <windows.h>

#include <exception>
#include <typeinfo>

#if defined(__GNUC__)
#include <cxxabi.h>

#include <cstdlib>
#endif

#include "app/text_rules.h"
#include "base/wide_text.h"

namespace app {
namespace {

// The unqualified name of an exception's class.
std::string ExceptionClassName(const std::type_info& type)
{
    std::string name = type.name();
#if defined(__GNUC__)
    int status = 0;
    if (char* readable = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status)) {
        name = readable;
        std::free(readable);
    }
#endif
    if (const auto space = name.rfind(' '); space != std::string::npos) {
        name.erase(0, space + 1);  // "class X" in MSVC's spelling
    }
    if (const auto scope = name.rfind("::"); scope != std::string::npos) {
        name.erase(0, scope + 2);
    }
    return name;
}

}  // namespace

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
            throw;
        } catch (const std::exception& e) {
            className = ExceptionClassName(typeid(e));
            message = e.what();
        } catch (...) {
        }
        std::string module = ModuleFileName();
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
