#pragma once

#include <windows.h>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/forms.h"
#include "toolkit/window_object.h"

namespace toolkit {

// The application object: the title and icon of the program, the hidden application window
// that owns every form and carries the one task-bar button, the forms themselves, the message
// loop and the display of errors that escape an event handler.
class TApplication : public TWindowObject {
public:
    // Turns the message of an escaping error into the text of the error box.
    using TErrorTextRule = std::function<std::string(std::string_view message)>;

    TApplication(std::string title, TErrorTextRule errorText);
    // Hides and destroys the forms, then the application window.
    ~TApplication() override;

    // Makes a form owned by the application into `reference`. The first form made becomes the
    // main form. The window is created at once and stays hidden. When making it fails,
    // `reference` stays empty and the error passes on.
    template <class T>
    void CreateForm(T*& reference)
    {
        reference = nullptr;
        auto form = std::make_unique<T>();
        T* const created = form.get();
        AddForm(std::move(form));
        reference = created;
    }

    // Shows the main form in the start-up show state and dispatches messages until the end is
    // requested, or until getting a message fails, which is reported once.
    void Run();
    // Requests the end: the loop stops once the quit message is taken.
    void Terminate() noexcept;

    void Minimize();
    void Restore();

    // Shows the current exception in the error box; the program goes on. Running out of memory
    // is told in the user's words, not the library's.
    void HandleException() noexcept;
    void ShowException(std::string_view message) noexcept;

    [[nodiscard]] TForm* MainForm() const noexcept { return mainForm_; }

private:
    friend class TForm;

    void AddForm(std::unique_ptr<TForm> form);
    // Destroys the forms' windows first, while every control object still exists to take the
    // messages of their destruction, and then the objects.
    void DestroyForms() noexcept;
    void DispatchOne(MSG& msg) noexcept;
    void FormShown();
    void FormActivated(TForm& form) noexcept { lastActive_ = &form; }
    void FormClosing(TForm& form);
    [[nodiscard]] TForm* FindForm(HWND hwnd) const noexcept;
    void ShowMainForm();
    void ActivateLastForm();

    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    std::string title_;
    TErrorTextRule errorText_;
    // The GUI thread's COM apartment, which the shell asks of whoever calls ShellExecute.
    bool comInitialized_ = false;
    HICON icon_ = nullptr;
    HICON smallIcon_ = nullptr;
    std::vector<std::unique_ptr<TForm>> forms_;
    TForm* mainForm_ = nullptr;
    TForm* lastActive_ = nullptr;
    std::vector<TForm*> hiddenByMinimize_;
};

// The one application object, set while it exists.
extern TApplication* Application;

}  // namespace toolkit
