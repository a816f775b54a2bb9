// Loads "planted.dll" by name alone, as the system loads a DLL on a program's behalf, and exits
// with 0 when the load was refused or found nothing. With "restricted" it first restricts the
// search as the program does at its start.
//
// Under Wine the DLLs that the program itself has loaded late are either loaded before any of
// its code runs (Wine's user32 loads the theming library at its own start) or delay-loaded by
// Wine's built-in DLLs along a path fixed at the process's start, so a planted copy of one of
// them shows nothing about the program's own setting; this probe shows that setting.
#include <windows.h>

#include <string_view>

#include "app/start_up.h"

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR commandLine, int /*show*/)
{
    if (std::wstring_view(commandLine) == L"restricted") {
        app::LoadDllsFromTheSystemDirectoryOnly();
    }
    HMODULE planted = LoadLibraryW(L"planted.dll");
    if (planted != nullptr) {
        FreeLibrary(planted);
    }
    return 0;
}
