#include "toolkit/forms.h"

#include <algorithm>
#include <utility>

#include "base/wide_text.h"
#include "toolkit/application.h"
#include "toolkit/monitor_placement.h"
#include "toolkit/os_error.h"
#include "toolkit/screen_density.h"

namespace toolkit {

using base::ToWide;
namespace {

// Forms are painted in the system's colour of button faces, with the system's brush, which
// follows a change of theme.
constexpr int kBackgroundColor = COLOR_BTNFACE;
constexpr int kFirstControlId = 100;  // clear of IDOK and IDCANCEL

void RegisterFormClass(const wchar_t* className, HICON icon, WNDPROC proc)
{
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof(existing);
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    if (GetClassInfoExW(instance, className, &existing)) {
        return;
    }
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.hIcon = icon;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = className;
    CheckWin32(RegisterClassExW(&wc), "RegisterClassEx");
}

// The layout's scale in a font at `dpi`; in the design's, should the font not be measured.
TLayoutScale ScaleIn(HFONT font, int dpi) noexcept
{
    const TFontMeasure measure = MeasureFont(font);
    if (measure.averageWidth <= 0 || measure.textHeight <= 0) {
        return {TLayoutScale::kDesign, dpi};
    }
    return {measure, dpi};
}

bool IsTabStop(HWND window) noexcept
{
    return (GetWindowLongPtrW(window, GWL_STYLE) & WS_TABSTOP) != 0;
}

}  // namespace

TForm::TForm(TFormParams params)
    : params_(std::move(params)),
      densityFunctions_(params_.densityFunctions != nullptr ? *params_.densityFunctions
                                                            : SystemDensityFunctions())
{
    font_.OnChange = [this] {
        for (TControl* control : controls_) {
            if (control->parentFont_) {
                control->FontChanged();
            }
        }
    };
}

TForm::~TForm() { DestroyHandle(); }

bool TForm::Visible() const noexcept { return Handle() != nullptr && IsWindowVisible(Handle()); }

TLayoutScale TForm::ScaleAt(int dpi) const
{
    TFont font;
    font = font_;
    font.SetPixelsPerInch(dpi);
    return ScaleIn(font.Handle(), dpi);
}

int TForm::CurrentDpi() const noexcept
{
    // A window's density is the one last announced to it. Only Windows 10 (1607) and later tell
    // it for the window; Windows 8.1 tells the monitor's instead.
    return announcedDpi_ != 0 ? announcedDpi_ : WindowDpi(Handle(), densityFunctions_);
}

SIZE TForm::ClientSize(const TLayoutScale& scale) const noexcept
{
    int docked = 0;
    for (const TControl* control : controls_) {
        if (control->AlignBottom()) {
            docked += control->HeightAt(scale) - scale.Y(control->DesignBounds().Height);
        }
    }
    return {scale.X(params_.clientWidth), scale.Y(params_.clientHeight) + docked};
}

SIZE TForm::WindowSize(const TLayoutScale& scale) const noexcept
{
    return FrameSize(ClientSize(scale), style_, exStyle_, scale.dpi, densityFunctions_);
}

void TForm::ApplyDensity(int dpi, const POINT* place)
{
    font_.SetPixelsPerInch(dpi);
    for (TControl* control : controls_) {
        if (!control->parentFont_) {
            control->font_.SetPixelsPerInch(dpi);
        }
    }
    scale_ = ScaleIn(font_.Handle(), dpi);
    for (TControl* control : controls_) {
        control->ScaleTo(scale_);
    }
    SIZE frame = WindowSize(scale_);
    SetWindowPos(Handle(), nullptr, place != nullptr ? place->x : 0,
                 place != nullptr ? place->y : 0, frame.cx, frame.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE | (place != nullptr ? 0 : SWP_NOMOVE));
    // A frame drawn at another density than the one asked for (per-monitor awareness of the
    // first kind draws it at the system's) leaves another client area: the window then takes
    // the difference, so that the client area is the layout's.
    RECT client{};
    GetClientRect(Handle(), &client);
    const SIZE wanted = ClientSize(scale_);
    if (!IsIconic(Handle()) && !IsZoomed(Handle()) &&
        (client.right != wanted.cx || client.bottom != wanted.cy)) {
        frame.cx += wanted.cx - client.right;
        frame.cy += wanted.cy - client.bottom;
        SetWindowPos(Handle(), nullptr, 0, 0, frame.cx, frame.cy,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    }
    AlignControls();
}

void TForm::CreateHandle(HWND owner, HICON icon, HICON smallIcon)
{
    const bool dialog = params_.borderStyle == TFormBorderStyle::bsDialog;
    style_ = WS_CAPTION | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    // A control parent: the dialog manager moves the focus through its controls.
    exStyle_ = WS_EX_WINDOWEDGE | WS_EX_CONTROLPARENT;
    if (params_.borderIcons.SystemMenu) {
        style_ |= WS_SYSMENU;
    }
    if (dialog) {
        // A dialog frame carries neither icon nor minimise and maximise boxes.
        exStyle_ |= WS_EX_DLGMODALFRAME;
    } else {
        style_ |= WS_BORDER;
        if (params_.borderIcons.Minimize) {
            style_ |= WS_MINIMIZEBOX;
        }
        if (params_.borderIcons.Maximize) {
            style_ |= WS_MAXIMIZEBOX;
        }
    }

    RegisterFormClass(params_.className, dialog ? nullptr : icon, &WindowProc);
    // Made at its place first, so that it is known which monitor, and which density, it is on;
    // its size follows from the layout at that density.
    const std::wstring caption = ToWide(params_.caption);
    CheckWin32(CreateWindowExW(exStyle_, params_.className, caption.c_str(), style_, params_.left,
                               params_.top, 0, 0, owner, nullptr, GetModuleHandleW(nullptr),
                               CreationParameter()),
               "CreateWindowEx");
    if (!dialog && icon != nullptr) {
        SendMessageW(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        SendMessageW(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));
    }
    ApplyDensity(CurrentDpi());
    for (TControl* control : CreationOrder()) {
        const auto index =
            std::find(controls_.begin(), controls_.end(), control) - controls_.begin();
        control->CreateHandle(Handle(), kFirstControlId + static_cast<int>(index));
    }
    AlignControls();
}

std::vector<TControl*> TForm::CreationOrder() const
{
    // The dialog manager's tab order is the order of the windows, so the controls that take the
    // focus come in their tab order, and the others after them. A label naming a control comes
    // just before it: a child window made later lies below those made before it, and assistive
    // technology names an edit box after the static text just above it in that order.
    const auto namedBy = [this](const TControl* control) -> TLabel* {
        for (TControl* other : controls_) {
            auto* label = dynamic_cast<TLabel*>(other);
            if (label != nullptr && label->FocusControl() == control) {
                return label;
            }
        }
        return nullptr;
    };
    const auto names = [this](const TControl* control) {
        const auto* label = dynamic_cast<const TLabel*>(control);
        return label != nullptr && label->FocusControl() != nullptr &&
               std::find(controls_.begin(), controls_.end(), label->FocusControl()) !=
                   controls_.end();
    };
    std::vector<TControl*> focusable;
    std::vector<TControl*> others;
    for (TControl* control : controls_) {
        if (control->TabOrder() != kNoTabOrder) {
            focusable.push_back(control);
        } else if (!names(control)) {
            others.push_back(control);
        }
    }
    // Into tab order, those of one tab order in the order of their declaration.
    std::stable_sort(focusable.begin(), focusable.end(), [](const TControl* a, const TControl* b) {
        return a->TabOrder() < b->TabOrder();
    });
    std::vector<TControl*> order;
    order.reserve(controls_.size());
    for (TControl* control : focusable) {
        if (TLabel* label = namedBy(control)) {
            order.push_back(label);
        }
        order.push_back(control);
    }
    order.insert(order.end(), others.begin(), others.end());
    return order;
}

void TForm::DestroyHandle() noexcept
{
    if (Handle() != nullptr) {
        DestroyWindow(Handle());
    }
}

void TForm::SystemSettingsChanged(UINT msg, WPARAM wParam, LPARAM lParam)
{
    for (TControl* control : controls_) {
        if (control->Handle() != nullptr) {
            SendMessageW(control->Handle(), msg, wParam, lParam);
        }
    }
    if (msg == WM_SETTINGCHANGE && wParam == SPI_SETNONCLIENTMETRICS) {
        // The status-bar font may be another one now, and the status bar's height follows it.
        ApplyDensity(scale_.dpi);
    }
    RedrawWindow(Handle(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

void TForm::AlignControls()
{
    RECT client{};
    GetClientRect(Handle(), &client);
    for (TControl* control : controls_) {
        if (control->AlignBottom()) {
            const int height = control->Bounds().Height;
            control->SetBounds({0, client.bottom - height, client.right, height});
        }
    }
}

void TForm::Show()
{
    if (params_.defaultMonitor == TDefaultMonitor::dmActiveForm) {
        MoveToActiveMonitor();
    }
    // Where Windows announced no density, the monitor's may have changed while the form was
    // hidden, or the form has just moved itself to another monitor.
    if (const int dpi = CurrentDpi(); dpi != scale_.dpi) {
        ApplyDensity(dpi);
    }
    if (!Visible()) {
        int command = SW_SHOWNORMAL;
        if (windowState_ == TWindowState::wsMaximized) {
            command = SW_SHOWMAXIMIZED;
        }
        // As the dialog manager does for a dialog it makes: the focus rectangle and the access
        // keys' underlines show in a form opened from the keyboard, and stay hidden in one opened
        // by the mouse until a key is pressed.
        SendMessageW(Handle(), WM_CHANGEUISTATE, MAKEWPARAM(UIS_INITIALIZE, 0), 0);
        ShowWindow(Handle(), command);
        Application->FormShown();
    }
    SetWindowPos(Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(Handle());
    SetActiveWindow(Handle());
}

void TForm::Hide()
{
    if (Handle() != nullptr) {
        ShowWindow(Handle(), SW_HIDE);
    }
}

void TForm::Close() { Application->FormClosing(*this); }

void TForm::MoveToActiveMonitor()
{
    // Shown from a window on another monitor, the form follows it there, keeping its offset
    // from the monitor's corner and staying within the monitor.
    HWND active = GetActiveWindow();
    if (active == nullptr || active == Handle()) {
        return;
    }
    HMONITOR target = MonitorFromWindow(active, MONITOR_DEFAULTTONEAREST);
    HMONITOR current = MonitorFromWindow(Handle(), MONITOR_DEFAULTTONEAREST);
    if (target == current) {
        return;
    }
    MONITORINFO from{};
    from.cbSize = sizeof(from);
    MONITORINFO to{};
    to.cbSize = sizeof(to);
    RECT window{};
    if (!GetMonitorInfoW(current, &from) || !GetMonitorInfoW(target, &to) ||
        !GetWindowRect(Handle(), &window)) {
        return;
    }
    const auto rect = [](const RECT& r) { return TRect{r.left, r.top, r.right, r.bottom}; };
    const TPoint at = PlaceOnMonitor(rect(window), rect(from.rcWork), rect(to.rcWork));
    // A density announced was that of the monitor left; the new one's is announced as the form
    // moves, or else asked of the monitor when the form is shown.
    announcedDpi_ = 0;
    SetWindowPos(Handle(), nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

TControl* TForm::FindControl(HWND hwnd) const noexcept
{
    for (TControl* control : controls_) {
        if (control->Handle() == hwnd) {
            return control;
        }
    }
    return nullptr;
}

void TForm::FocusActiveControl()
{
    if (activeControl_ != nullptr && IsWindow(activeControl_) && IsWindowEnabled(activeControl_)) {
        ::SetFocus(activeControl_);
        return;
    }
    if (HWND first = GetNextDlgTabItem(Handle(), nullptr, FALSE)) {
        ::SetFocus(first);
    }
}

void TForm::FocusNextControl(WPARAM wParam, LPARAM lParam)
{
    HWND focus = GetFocus();
    if (focus != nullptr && !IsChild(Handle(), focus)) {
        focus = nullptr;
    }
    if (LOWORD(lParam) == 0) {
        // The next or, with wParam set, the previous control in tab order.
        if (HWND next = GetNextDlgTabItem(Handle(), focus, wParam != 0)) {
            ::SetFocus(next);
        }
        return;
    }
    // A given control: the arrow keys' next one within their group, which holds the labels and
    // the status bar too. Those take no focus: the arrow goes on past them in its direction
    // (Windows' dialog manager passes over labels itself, Wine's does not).
    HWND next = reinterpret_cast<HWND>(wParam);
    if (next == nullptr || !IsChild(Handle(), next)) {
        return;
    }
    const bool back = focus != nullptr && GetNextDlgGroupItem(Handle(), focus, FALSE) != next;
    for (std::size_t passed = 0; !IsTabStop(next) && passed < controls_.size(); ++passed) {
        next = GetNextDlgGroupItem(Handle(), next, back);
    }
    if (IsTabStop(next)) {
        ::SetFocus(next);
    }
}

LRESULT TForm::WndProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_COMMAND:
        // IDOK and IDCANCEL are the dialog manager's at Enter in a field and at Esc: no button is
        // a default or cancel one, so they do nothing.
        if (lParam != 0 && LOWORD(wParam) != IDOK && LOWORD(wParam) != IDCANCEL) {
            if (TControl* control = FindControl(reinterpret_cast<HWND>(lParam))) {
                control->Notify(HIWORD(wParam));
            }
        }
        return 0;
    case DM_GETDEFID:
        return 0;  // no default button
    case WM_NEXTDLGCTL:
        FocusNextControl(wParam, lParam);
        return 0;
    case WM_DPICHANGED: {
        // Moved to a monitor of another density, or its density changed: the layout is shown
        // anew for it, where Windows suggests. The size is the layout's own, which Windows 10
        // (1703) and later asked for beforehand and so suggest themselves.
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        const POINT place{suggested->left, suggested->top};
        announcedDpi_ = HIWORD(wParam);
        ApplyDensity(announcedDpi_, &place);
        return 0;
    }
    case kGetDpiScaledSize:
        *reinterpret_cast<SIZE*>(lParam) = WindowSize(ScaleAt(static_cast<int>(LOWORD(wParam))));
        return TRUE;
    case WM_CTLCOLORSTATIC:
        if (TControl* control = FindControl(reinterpret_cast<HWND>(lParam));
            control != nullptr && dynamic_cast<TLabel*>(control) != nullptr) {
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetTextColor(dc, ColorToRGB(control->FontColor()));
            SetBkColor(dc, GetSysColor(kBackgroundColor));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(kBackgroundColor));
        }
        break;
    case WM_ERASEBKGND: {
        RECT client{};
        GetClientRect(Handle(), &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, GetSysColorBrush(kBackgroundColor));
        return 1;
    }
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
        SystemSettingsChanged(msg, wParam, lParam);
        break;
    case WM_SIZE:
        AlignControls();
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            if (HWND focus = GetFocus(); focus != nullptr && IsChild(Handle(), focus)) {
                activeControl_ = focus;
            }
        } else {
            Application->FormActivated(*this);
            if (HIWORD(wParam) == 0) {
                FocusActiveControl();
            }
        }
        return 0;
    case WM_SETFOCUS:
        FocusActiveControl();
        return 0;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_MINIMIZE && Application->MainForm() == this) {
            Application->Minimize();
            return 0;
        }
        break;
    case WM_CLOSE:
        Close();
        return 0;
    default:
        break;
    }
    return DefaultProc(msg, wParam, lParam);
}

}  // namespace toolkit
