/*
 * Hands the pointers to the two forms to the main routine and returns its result.
 */
#include <windows.h>

#include "app/main_routine.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*commandLine*/,
                    int /*show*/)
{
    return app::MainRoutine(ui::Form1, ui::Form2);
}
