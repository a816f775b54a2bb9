#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "toolkit/controls.h"
#include "toolkit/graphics.h"
#include "toolkit/window_object.h"

namespace toolkit {

enum class TFormBorderStyle { bsSingle, bsDialog };
enum class TWindowState { wsNormal, wsMinimized, wsMaximized };
enum class TDefaultMonitor { dmDesktop, dmActiveForm };

struct TBorderIcons {
    bool SystemMenu = true;
    bool Minimize = true;
    bool Maximize = true;
};

// A top-level window of the application. A derived class sets the design-time properties and
// declares its controls as members in its constructor; the application object then creates
// the window, hidden, with all its controls. The window belongs to the application window,
// which carries the program's one task-bar button.
class TForm : public TWindowObject {
public:
    ~TForm() override;

    [[nodiscard]] bool Visible() const noexcept;
    [[nodiscard]] TWindowState WindowState() const noexcept { return windowState_; }
    void SetWindowState(TWindowState state) noexcept { windowState_ = state; }

    // Makes the form visible, brings it to the front and activates it.
    void Show();
    void Hide();
    // Closing the main form ends the program; closing any other form hides it.
    void Close();

    [[nodiscard]] TFont& Font() noexcept { return font_; }

protected:
    struct TFormParams {
        const wchar_t* className;
        std::string caption;
        int left;
        int top;
        int clientWidth;
        int clientHeight;
        TFormBorderStyle borderStyle;
        TBorderIcons borderIcons;
        TDefaultMonitor defaultMonitor = TDefaultMonitor::dmDesktop;
    };
    explicit TForm(TFormParams params);

private:
    friend class TControl;
    friend class TApplication;

    void Insert(TControl& control) { controls_.push_back(&control); }
    void CreateHandle(HWND owner, HICON icon);
    void DestroyHandle() noexcept;
    void ScaleToScreen();
    void AlignControls();
    void MoveToActiveMonitor();
    [[nodiscard]] std::vector<TControl*> CreationOrder() const;
    // A change of the system's colours, fonts or other settings: the common controls learn of
    // it only from their parent, and everything is painted again in the new colours.
    void SystemSettingsChanged(UINT msg, WPARAM wParam, LPARAM lParam);
    [[nodiscard]] TControl* FindControl(HWND hwnd) const noexcept;
    [[nodiscard]] std::vector<TControl*> TabOrderList() const;
    void FocusActiveControl();
    // Moves the focus on along the tab order from the focused control.
    void SelectNext(bool forward);
    [[nodiscard]] TControl* FocusedControl() const noexcept;

    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    TFormParams params_;
    TFont font_;
    TWindowState windowState_ = TWindowState::wsNormal;
    std::vector<TControl*> controls_;
    HWND activeControl_ = nullptr;
};

}  // namespace toolkit
