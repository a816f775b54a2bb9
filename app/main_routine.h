#pragma once

#include <cstdint>

#include "app/start_up.h"
#include "app/text_rules.h"
#include "toolkit/application.h"

namespace app {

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
        application.CreateForm(mainForm);
        application.CreateForm(secondForm);
        application.Run();
    } catch (...) {
        ShowApplicationError(reinterpret_cast<std::uintptr_t>(&MainRoutine<TMain, TSecond>));
    }
    return 0;
}

}  // namespace app
