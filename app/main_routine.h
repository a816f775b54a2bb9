#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <typeinfo>

#if defined(__GNUC__)
#include <cxxabi.h>

#include <cstdlib>
#endif

#include "app/text_rules.h"
#include "base/wide_text.h"
#include "toolkit/application.h"

namespace shell {

// The executable's full path, whatever its length, by the wide API, so that a name in any
// script comes through as it is.
inline std::string ModuleFileName()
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

// The unqualified name of the current exception's class.
inline std::string ExceptionClassName(const std::type_info& type)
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

// The last resort for a failure before the message loop runs: a task-modal box, then the end
// of the process with exit code 1.
[[noreturn]] inline void ShowApplicationError(std::uintptr_t address) noexcept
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

// Lets the program load DLLs from the system directory only, never from its own folder or the
// current one, where a DLL planted beside a downloaded program would otherwise be taken for a
// system one. The DLLs the program imports are loaded before any of its code runs; this covers
// every one loaded later, by the program or by the system on its behalf (the shell, the common
// controls, COM). Looked up rather than imported, so that a Windows 7 without the update that
// brought the function still starts the program.
inline void LoadDllsFromTheSystemDirectoryOnly() noexcept
{
    using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
    if (HMODULE kernel = GetModuleHandleW(L"kernel32.dll")) {
        if (auto* set = reinterpret_cast<SetDefaultDllDirectoriesFunction>(
                reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")))) {
            set(LOAD_LIBRARY_SEARCH_SYSTEM32);
        }
    }
}

// The main routine: the application object with its title and icon, the two forms in their
// order, the message loop, the end. Templated on the forms so that a test can run it with a
// form that fails to build.
template <class TMain, class TSecond>
int MainRoutine(TMain*& mainForm, TSecond*& secondForm)
{
    // First of all: the C runtime's start-up before it loads no DLL.
    LoadDllsFromTheSystemDirectoryOnly();
    try {
        toolkit::TApplication application(ApplicationTitleFromPath(ModuleFileName()), ErrorBoxText);
        application.Initialize();
        application.CreateForm(mainForm);
        application.CreateForm(secondForm);
        application.Run();
    } catch (...) {
        ShowApplicationError(reinterpret_cast<std::uintptr_t>(&MainRoutine<TMain, TSecond>));
    }
    return 0;
}

}  // namespace shell
