#pragma once

#include <cstdint>
#include <string>

// What the main routine does around the application object, apart from its template: where
// DLLs are loaded from, the executable's name, and the last resort for a failure at start-up.
namespace app {

// Lets the program load DLLs from the system directory only, never from its own folder or the
// current one, where a DLL planted beside a downloaded program would otherwise be taken for a
// system one. The DLLs the program imports are loaded before any of its code runs; this covers
// every one loaded later, by the program or by the system on its behalf (the shell, the common
// controls, COM). Looked up rather than imported, so that a Windows 7 without the update that
// brought the function still starts the program.
void LoadDllsFromTheSystemDirectoryOnly() noexcept;

// The executable's full path, whatever its length, by the wide API, so that a name in any
// script comes through as it is.
[[nodiscard]] std::string ModuleFileName();

// The last resort for a failure before the message loop runs, called while the exception is
// handled: a task-modal box naming the exception's class, the module and `address`, then the end
// of the process with exit code 1.
[[noreturn]] void ShowApplicationError(std::uintptr_t address) noexcept;

}  // namespace app
