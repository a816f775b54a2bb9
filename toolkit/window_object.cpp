#include "toolkit/window_object.h"

#include <commctrl.h>

#include "toolkit/application.h"
#include "toolkit/os_error.h"

namespace toolkit {

LRESULT CALLBACK TWindowObject::WindowProc(HWND hwnd, UINT msg, WPARAM wParam,
                                           LPARAM lParam) noexcept
{
    TWindowObject* object = nullptr;
    if (msg == WM_NCCREATE) {
        // A few messages come before this one; they get the default handling.
        object = static_cast<TWindowObject*>(
            reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
        if (object != nullptr) {
            object->handle_ = hwnd;
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
        }
    } else {
        object = reinterpret_cast<TWindowObject*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    if (object == nullptr) {
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    return object->Receive(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK TWindowObject::SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                             UINT_PTR /*id*/, DWORD_PTR object) noexcept
{
    return reinterpret_cast<TWindowObject*>(object)->Receive(hwnd, msg, wParam, lParam);
}

void TWindowObject::Subclass(HWND hwnd)
{
    CheckWin32(SetWindowSubclass(hwnd, SubclassProc, 0, reinterpret_cast<DWORD_PTR>(this)),
               "SetWindowSubclass");
    handle_ = hwnd;
    subclassed_ = true;
}

void TWindowObject::Detach() noexcept
{
    if (handle_ == nullptr) {
        return;
    }
    if (subclassed_) {
        RemoveWindowSubclass(handle_, SubclassProc, 0);
    } else {
        SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
    }
    handle_ = nullptr;
    subclassed_ = false;
}

LRESULT TWindowObject::Receive(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept
{
    if (msg == WM_NCDESTROY) {
        const bool subclassed = subclassed_;
        Detach();
        return subclassed ? DefSubclassProc(hwnd, msg, wParam, lParam)
                          : DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    try {
        return WndProc(msg, wParam, lParam);
    } catch (...) {
        if (Application != nullptr) {
            Application->HandleException();
        }
        return 0;
    }
}

LRESULT TWindowObject::WndProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefaultProc(msg, wParam, lParam);
}

LRESULT TWindowObject::DefaultProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return subclassed_ ? DefSubclassProc(handle_, msg, wParam, lParam)
                       : DefWindowProcW(handle_, msg, wParam, lParam);
}

}  // namespace toolkit
