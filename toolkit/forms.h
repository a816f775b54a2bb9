#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "toolkit/controls.h"
#include "toolkit/graphics.h"
#include "toolkit/screen_density.h"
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
//
// The keyboard is Windows' dialog manager's: the message loop hands it the keys of a form, which
// is a control parent. The tab order is the order of the controls' windows. The layout, designed
// in pixels of the 96-dpi screen, is shown at the form's density: the one Windows last announced
// to it, or before any announcement the density of the monitor it is on.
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
    [[nodiscard]] const std::vector<TControl*>& Controls() const noexcept { return controls_; }
    // The per-monitor functions the form asks Windows through.
    [[nodiscard]] const TDensityFunctions& DensityFunctions() const noexcept
    {
        return densityFunctions_;
    }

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
        // Those of the running Windows when not given; a test gives those of another Windows.
        const TDensityFunctions* densityFunctions = nullptr;
    };
    explicit TForm(TFormParams params);

private:
    friend class TControl;
    friend class TApplication;

    void Insert(TControl& control) { controls_.push_back(&control); }
    void CreateHandle(HWND owner, HICON icon, HICON smallIcon);
    void DestroyHandle() noexcept;
    // The density Windows last announced to the window, or its monitor's before any.
    [[nodiscard]] int CurrentDpi() const noexcept;
    // The layout as the fonts measure at `dpi`: the fonts grow with the density first, and the
    // places and sizes then with the fonts.
    [[nodiscard]] TLayoutScale ScaleAt(int dpi) const;
    // The layout's client area; a control docked to the bottom adds what its own height differs
    // from its design's.
    [[nodiscard]] SIZE ClientSize(const TLayoutScale& scale) const noexcept;
    [[nodiscard]] SIZE WindowSize(const TLayoutScale& scale) const noexcept;
    // Shows the form at `dpi`: its fonts, every control's place and size and the client area; the
    // window's top left corner goes to `place` when one is given.
    void ApplyDensity(int dpi, const POINT* place = nullptr);
    void AlignControls();
    void MoveToActiveMonitor();
    [[nodiscard]] std::vector<TControl*> CreationOrder() const;
    // A change of the system's colours, fonts or other settings: the common controls learn of
    // it only from their parent, and everything is painted again in the new colours.
    void SystemSettingsChanged(UINT msg, WPARAM wParam, LPARAM lParam);
    [[nodiscard]] TControl* FindControl(HWND hwnd) const noexcept;
    void FocusActiveControl();
    // WM_NEXTDLGCTL, which the dialog manager sends a dialog to move the focus.
    void FocusNextControl(WPARAM wParam, LPARAM lParam);

    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    TFormParams params_;
    const TDensityFunctions& densityFunctions_;
    // Zero until Windows announces a density (WM_DPICHANGED), and again once the form moves itself
    // to another monitor.
    int announcedDpi_ = 0;
    DWORD style_ = 0;
    DWORD exStyle_ = 0;
    TFont font_;
    TLayoutScale scale_;
    TWindowState windowState_ = TWindowState::wsNormal;
    std::vector<TControl*> controls_;
    HWND activeControl_ = nullptr;
};

}  // namespace toolkit
