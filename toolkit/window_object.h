#pragma once

#include <windows.h>

namespace toolkit {

// Base of every object that takes part in events: never copied, handed around as the sender.
class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
};

// An object that takes the messages of one window: the application window, a form or a control.
// This is the one way from a window procedure to an object. A window of one of our own classes
// carries its object from WM_NCCREATE on, a standard control from the moment it is subclassed;
// at WM_NCDESTROY the object lets the window go, and its last message gets the default handling.
// No exception crosses back into Windows: one that escapes the object's handling of a message is
// shown in the application's error box, and the message is answered with 0.
class TWindowObject : public TObject {
public:
    [[nodiscard]] HWND Handle() const noexcept { return handle_; }

protected:
    TWindowObject() = default;
    // A window still attached is let go, so that it never reaches the object after its end.
    ~TWindowObject() override { Detach(); }

    // The window procedure of our own window classes. The window must be made with
    // CreationParameter() as the last argument of CreateWindowEx.
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept;
    [[nodiscard]] void* CreationParameter() noexcept { return this; }

    // Makes the object take the messages of a window of a system class, a standard control.
    // Throws EOSError when that fails, and the window stays the caller's.
    void Subclass(HWND hwnd);
    // Lets the window go: its messages no longer reach the object.
    void Detach() noexcept;

    // The messages of the window; the default passes them on to DefaultProc.
    virtual LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam);
    // What a message gets that the object leaves alone: the control class's own handling for a
    // subclassed control, DefWindowProc for a window of our own class.
    LRESULT DefaultProc(UINT msg, WPARAM wParam, LPARAM lParam);

private:
    static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR id, DWORD_PTR object) noexcept;
    LRESULT Receive(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept;

    HWND handle_ = nullptr;
    bool subclassed_ = false;
};

}  // namespace toolkit
