// Runs the program's main routine with a form that fails while the windows are made at start-up,
// so that the last-resort error box can be seen without any test hook in the program itself.
//   failing_start_probe main    the main window fails: one of its controls has a window class
//                               that does not exist, so the system refuses to make it
//   failing_start_probe second  the second window fails with std::runtime_error, after the
//                               real main window has been made
#include <windows.h>

#include <stdexcept>
#include <string_view>

#include "app/main_routine.h"
#include "toolkit/controls.h"
#include "toolkit/forms.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

namespace {

class TControlOfMissingClass : public toolkit::TControl {
public:
    explicit TControlOfMissingClass(toolkit::TForm& owner) : TControl(owner, {8, 8, 100, 20}) {}

protected:
    TCreateParams CreateParams() const override { return {L"MorvelinNoSuchClass", 0, 0}; }
};

// A small plain window; the two probes differ in what fails.
class TProbeForm : public toolkit::TForm {
protected:
    explicit TProbeForm(const wchar_t* className)
        : TForm({.className = className,
                 .caption = "Probe",
                 .left = 100,
                 .top = 100,
                 .clientWidth = 200,
                 .clientHeight = 100,
                 .borderStyle = toolkit::TFormBorderStyle::bsSingle,
                 .borderIcons = {}})
    {
    }
};

class TFormWithMissingControlClass : public TProbeForm {
public:
    TFormWithMissingControlClass() : TProbeForm(L"TFormWithMissingControlClass"), Broken(*this) {}

    TControlOfMissingClass Broken;
};

class TFormWithoutResources : public TProbeForm {
public:
    TFormWithoutResources() : TProbeForm(L"TFormWithoutResources")
    {
        throw std::runtime_error("Нет ресурсов");
    }
};

}  // namespace

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR commandLine, int /*show*/)
{
    if (std::wstring_view(commandLine) == L"second") {
        TFormWithoutResources* second = nullptr;
        return app::MainRoutine(ui::Form1, second);
    }
    TFormWithMissingControlClass* main = nullptr;
    return app::MainRoutine(main, ui::Form2);
}
