#include "toolkit/controls.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <utility>

#include "base/wide_text.h"
#include "toolkit/application.h"
#include "toolkit/clipboard.h"
#include "toolkit/forms.h"
#include "toolkit/os_error.h"
#include "toolkit/screen_density.h"

namespace toolkit {

using base::ToUtf8;
using base::ToWide;
namespace {

std::wstring WindowText(HWND hwnd)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)), L'\0');
    if (!text.empty()) {
        const int copied = GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()) + 1);
        text.resize(static_cast<std::size_t>(copied));
    }
    return text;
}

void SetWindowTextOrThrow(HWND hwnd, std::string_view text)
{
    CheckWin32(SetWindowTextW(hwnd, ToWide(text).c_str()), "SetWindowText");
}

// The text of a multi-line edit box in the box's own buffer, locked for reading while the
// object lives. A single-line box hands out no buffer; then the object holds none.
class TEditBuffer {
public:
    explicit TEditBuffer(HWND edit)
    {
        // The length first: the box must not be asked anything while its buffer is locked.
        const auto length = static_cast<std::size_t>(GetWindowTextLengthW(edit));
        handle_ = reinterpret_cast<HLOCAL>(SendMessageW(edit, EM_GETHANDLE, 0, 0));
        if (handle_ != nullptr) {
            if (const auto* data = static_cast<const wchar_t*>(LocalLock(handle_))) {
                text_ = {data, length};
                locked_ = true;
            }
        }
    }
    TEditBuffer(const TEditBuffer&) = delete;
    TEditBuffer& operator=(const TEditBuffer&) = delete;
    ~TEditBuffer()
    {
        if (locked_) {
            LocalUnlock(handle_);
        }
    }

    [[nodiscard]] bool Locked() const noexcept { return locked_; }
    [[nodiscard]] std::wstring_view Text() const noexcept { return text_; }

private:
    HLOCAL handle_ = nullptr;
    std::wstring_view text_;
    bool locked_ = false;
};

int XFromLParam(LPARAM lParam) noexcept
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(lParam & 0xFFFF));
}

int YFromLParam(LPARAM lParam) noexcept
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>((lParam >> 16) & 0xFFFF));
}

TShiftState ShiftFromKeys(WPARAM keys) noexcept
{
    const auto bit = [](TShiftKey k) { return 1u << static_cast<unsigned>(k); };
    TShiftState shift = 0;
    if ((keys & MK_SHIFT) != 0) shift |= bit(TShiftKey::ssShift);
    if ((keys & MK_CONTROL) != 0) shift |= bit(TShiftKey::ssCtrl);
    if ((keys & MK_LBUTTON) != 0) shift |= bit(TShiftKey::ssLeft);
    if ((keys & MK_RBUTTON) != 0) shift |= bit(TShiftKey::ssRight);
    if ((keys & MK_MBUTTON) != 0) shift |= bit(TShiftKey::ssMiddle);
    if (GetKeyState(VK_MENU) < 0) shift |= bit(TShiftKey::ssAlt);
    return shift;
}

// The rows a status bar holds beyond its text, as designed (19 for text 13 high): its top border,
// its sunken edge and a row of air above and below the text, which stay as many at any density.
constexpr int kStatusTextMargin = 6;

// The system's status-bar font as Windows gives it to a window at `dpi`, for the caller to delete;
// null when there is none.
HFONT CreateStatusFont(int dpi, const TDensityFunctions& functions) noexcept
{
    const std::optional<LOGFONTW> font = StatusFont(dpi, functions);
    return font ? CreateFontIndirectW(&*font) : nullptr;
}

}  // namespace

// --- TControl --------------------------------------------------------------------------------

TControl::TControl(TForm& owner, TBounds bounds, int tabOrder)
    : owner_(owner), designBounds_(bounds), bounds_(bounds), tabOrder_(tabOrder)
{
    owner_.Insert(*this);
    font_.OnChange = [this] {
        if (!parentFont_) {
            FontChanged();
        }
    };
}

TControl::~TControl()
{
    // Let go first: what is left of the object cannot take the messages of the window's end.
    if (HWND window = Handle()) {
        Detach();
        DestroyWindow(window);
    }
}

void TControl::SetParentFont(bool parentFont)
{
    if (parentFont == parentFont_) {
        return;
    }
    if (!parentFont) {
        font_ = owner_.Font();
    }
    parentFont_ = parentFont;
    FontChanged();
}

HFONT TControl::FontHandle() const { return parentFont_ ? owner_.Font().Handle() : font_.Handle(); }

TColor TControl::FontColor() const { return parentFont_ ? owner_.Font().Color() : font_.Color(); }

void TControl::FontChanged()
{
    if (Handle() != nullptr) {
        SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle()), TRUE);
    }
}

void TControl::SetFocus()
{
    if (Handle() != nullptr) {
        ::SetFocus(Handle());
    }
}

std::string TControl::Caption() const
{
    return Handle() != nullptr ? ToUtf8(WindowText(Handle())) : caption_;
}

void TControl::SetCaption(std::string_view text)
{
    if (Handle() != nullptr) {
        SetWindowTextOrThrow(Handle(), text);
    } else {
        caption_ = std::string(text);
    }
}

void TControl::SetBounds(const TBounds& bounds)
{
    bounds_ = bounds;
    if (Handle() != nullptr) {
        MoveWindow(Handle(), bounds.Left, bounds.Top, bounds.Width, bounds.Height, TRUE);
    }
}

void TControl::ScaleTo(const TLayoutScale& scale) { SetBounds(scale.Bounds(designBounds_)); }

void TControl::CreateHandle(HWND parent, int id)
{
    const TCreateParams params = CreateParams();
    const std::wstring caption = ToWide(caption_);
    HWND window = CheckWin32(CreateWindowExW(params.exStyle, params.className, caption.c_str(),
                                             params.style | WS_CHILD | WS_VISIBLE, bounds_.Left,
                                             bounds_.Top, bounds_.Width, bounds_.Height, parent,
                                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                             GetModuleHandleW(nullptr), nullptr),
                             "CreateWindowEx");
    try {
        Subclass(window);
    } catch (...) {
        DestroyWindow(window);
        throw;
    }
    FontChanged();
    CreateWnd();
}

// --- TLabel ----------------------------------------------------------------------------------

TLabel::TLabel(TForm& owner, TBounds bounds, std::string caption) : TControl(owner, bounds)
{
    SetInitialCaption(std::move(caption));
}

TControl::TCreateParams TLabel::CreateParams() const
{
    // SS_NOTIFY lets the mouse reach the label; SS_NOPREFIX shows "&" as it stands.
    return {L"STATIC", SS_LEFT | SS_NOPREFIX | SS_NOTIFY, 0};
}

void TLabel::CreateWnd() { AdjustSize(); }

void TLabel::FontChanged()
{
    TControl::FontChanged();
    AdjustSize();
}

void TLabel::ScaleTo(const TLayoutScale& scale)
{
    TControl::ScaleTo(scale);
    AdjustSize();
}

void TLabel::AdjustSize()
{
    if (Handle() == nullptr) {
        return;
    }
    const std::wstring text = ToWide(Caption());
    HDC dc = GetDC(Handle());
    const HGDIOBJ old = SelectObject(dc, FontHandle());
    RECT r{0, 0, 0, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
              DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE | DT_LEFT);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(Handle(), dc);
    TBounds bounds = Bounds();
    bounds.Width = r.right - r.left;
    bounds.Height = tm.tmHeight;
    SetBounds(bounds);
}

LRESULT TLabel::WndProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_SETCURSOR:
        if (cursor_ == TCursor::crHandPoint) {
            ::SetCursor(LoadCursorW(nullptr, IDC_HAND));
            return TRUE;
        }
        break;
    case WM_MOUSEMOVE:
        if (!tracking_) {
            TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, Handle(), 0};
            tracking_ = TrackMouseEvent(&track) != FALSE;
        }
        if (OnMouseMove) {
            OnMouseMove(this, ShiftFromKeys(wParam), XFromLParam(lParam), YFromLParam(lParam));
        }
        return 0;
    case WM_MOUSELEAVE:
        tracking_ = false;
        if (OnMouseLeave) {
            OnMouseLeave(this);
        }
        return 0;
    case WM_LBUTTONDOWN:
        pressed_ = true;
        ::SetCapture(Handle());
        return 0;
    case WM_LBUTTONDBLCLK:
        // The second press of a double click is no further click.
        pressed_ = false;
        ::SetCapture(Handle());
        return 0;
    case WM_LBUTTONUP: {
        const bool wasPressed = pressed_;
        pressed_ = false;
        if (GetCapture() == Handle()) {
            ReleaseCapture();
        }
        RECT client{};
        GetClientRect(Handle(), &client);
        const POINT at{XFromLParam(lParam), YFromLParam(lParam)};
        if (wasPressed && PtInRect(&client, at) && OnClick) {
            OnClick(this);
        }
        return 0;
    }
    case WM_CAPTURECHANGED:
        pressed_ = false;
        break;
    default:
        break;
    }
    return TControl::WndProc(msg, wParam, lParam);
}

// --- TCustomEdit, TEdit, TMemo ---------------------------------------------------------------

void TCustomEdit::CreateWnd()
{
    // Lists of millions of lines must fit; the default limit is 30,000 characters.
    SendMessageW(Handle(), EM_SETLIMITTEXT, 0, 0);
}

std::string TCustomEdit::Text() const
{
    if (Handle() != nullptr) {
        const TEditBuffer buffer(Handle());
        if (buffer.Locked()) {
            return ToUtf8(buffer.Text());
        }
    }
    return Caption();
}

void TCustomEdit::SetText(std::string text)
{
    if (Handle() == nullptr) {
        SetCaption(text);
        return;
    }
    if ((GetWindowLongPtrW(Handle(), GWL_STYLE) & ES_MULTILINE) != 0) {
        // The text is made in a buffer that the box then takes as its own: no copy of it is
        // left beside the box's.
        const std::size_t length = base::WideLength(text);
        HLOCAL buffer = LocalAlloc(LMEM_MOVEABLE, (length + 1) * sizeof(wchar_t));
        auto* units = buffer != nullptr ? static_cast<wchar_t*>(LocalLock(buffer)) : nullptr;
        if (units == nullptr) {
            if (buffer != nullptr) {
                LocalFree(buffer);
            }
            throw std::bad_alloc();
        }
        base::ToWide(text, units);
        units[length] = L'\0';
        LocalUnlock(buffer);
        std::string().swap(text);
        // The box's old buffer is ours to free once the box has the new one.
        auto* old = reinterpret_cast<HLOCAL>(SendMessageW(Handle(), EM_GETHANDLE, 0, 0));
        SendMessageW(Handle(), EM_SETHANDLE, reinterpret_cast<WPARAM>(buffer), 0);
        if (old != nullptr && old != buffer) {
            LocalFree(old);
        }
        return;
    }
    std::wstring wide = ToWide(text);
    std::string().swap(text);
    // An edit box fails to take a text only when it cannot grow its buffer.
    if (SendMessageW(Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str())) == FALSE) {
        throw std::bad_alloc();
    }
}

void TCustomEdit::Clear() { SetCaption({}); }

void TCustomEdit::SelectAll() { SendMessageW(Handle(), EM_SETSEL, 0, -1); }

TEdit::TEdit(TForm& owner, TBounds bounds, int tabOrder) : TCustomEdit(owner, bounds, tabOrder) {}

TControl::TCreateParams TEdit::CreateParams() const
{
    return {L"EDIT", WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE};
}

LRESULT TEdit::WndProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_LBUTTONDOWN) {
        // The edit takes the focus inside its own button-down handling.
        mouseDown_ = true;
        const LRESULT result = TCustomEdit::WndProc(msg, wParam, lParam);
        mouseDown_ = false;
        return result;
    }
    if (msg == WM_SETFOCUS) {
        const LRESULT result = TCustomEdit::WndProc(msg, wParam, lParam);
        if (!mouseDown_) {
            SelectAll();
        }
        return result;
    }
    return TCustomEdit::WndProc(msg, wParam, lParam);
}

TMemo::TMemo(TForm& owner, TBounds bounds, int tabOrder, TScrollStyle scrollBars, bool wordWrap,
             std::string text)
    : TCustomEdit(owner, bounds, tabOrder), scrollBars_(scrollBars), wordWrap_(wordWrap)
{
    SetInitialCaption(std::move(text));
}

TControl::TCreateParams TMemo::CreateParams() const
{
    DWORD style = WS_TABSTOP | WS_VSCROLL | ES_LEFT | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
    if (!wordWrap_) {
        style |= ES_AUTOHSCROLL;
    }
    if (scrollBars_ == TScrollStyle::ssBoth) {
        style |= WS_HSCROLL;
    }
    return {L"EDIT", style, WS_EX_CLIENTEDGE};
}

LRESULT TMemo::WndProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != WM_GETDLGCODE) {
        return TCustomEdit::WndProc(msg, wParam, lParam);
    }
    // A multi-line edit box wants every key from the dialog manager. Tab it would turn into a
    // move of the focus of its own, and Esc into a WM_CLOSE to its parent, which would end the
    // program from the input box; both are left to the dialog manager, which moves the focus at
    // Tab and presses no button at Esc. And reached by Tab, the box keeps its selection: only a
    // field selects its whole text then.
    LRESULT code = TCustomEdit::WndProc(msg, wParam, lParam) & ~DLGC_HASSETSEL;
    if (const auto* key = reinterpret_cast<const MSG*>(lParam);
        key != nullptr && key->message == WM_KEYDOWN &&
        (key->wParam == VK_TAB || key->wParam == VK_ESCAPE)) {
        code &= ~DLGC_WANTALLKEYS;
    }
    return code;
}

void TMemo::CopyToClipboard()
{
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    if (end <= start) {
        return;
    }
    // Straight from the box's buffer: the clipboard's copy is the only one made.
    const TEditBuffer buffer(Handle());
    if (buffer.Locked()) {
        SetClipboardText(Handle(), buffer.Text().substr(start, end - start));
        return;
    }
    const std::wstring text = WindowText(Handle());
    SetClipboardText(Handle(), std::wstring_view(text).substr(start, end - start));
}

// --- TButton ---------------------------------------------------------------------------------

TButton::TButton(TForm& owner, TBounds bounds, int tabOrder, std::string caption)
    : TControl(owner, bounds, tabOrder)
{
    SetInitialCaption(std::move(caption));
}

TControl::TCreateParams TButton::CreateParams() const
{
    return {L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, 0};
}

void TButton::Click()
{
    if (OnClick) {
        OnClick(this);
    }
}

void TButton::Notify(WORD code)
{
    if (code == BN_CLICKED) {
        Click();
    }
}

LRESULT TButton::WndProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The dialog manager presses the default button at Enter. A dialog makes the focused button
    // its default one; a form, being no dialog, has the button do so itself, and keep it so while
    // it has the focus: Wine's dialog manager, as it moves the focus by Tab, takes the default
    // from every button, the newly focused one included, and gives it only to a button that was
    // not the default one.
    switch (msg) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        focused_ = msg == WM_SETFOCUS;
        SendMessageW(Handle(), BM_SETSTYLE, focused_ ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
        break;
    case BM_SETSTYLE:
        if (focused_ && (wParam & BS_TYPEMASK) == BS_PUSHBUTTON) {
            wParam |= BS_DEFPUSHBUTTON;
        }
        break;
    default:
        break;
    }
    return TControl::WndProc(msg, wParam, lParam);
}

// --- TStatusBar ------------------------------------------------------------------------------

TStatusBar::TStatusBar(TForm& owner, TBounds bounds) : TControl(owner, bounds)
{
    SetAlignBottom(true);
}

TStatusBar::~TStatusBar()
{
    if (Handle() != nullptr) {
        SendMessageW(Handle(), WM_SETFONT, 0, FALSE);
    }
    if (statusFont_ != nullptr) {
        DeleteObject(statusFont_);
    }
}

TControl::TCreateParams TStatusBar::CreateParams() const
{
    // The form places it; without a grip, since the form cannot be resized.
    return {STATUSCLASSNAMEW, CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER, 0};
}

void TStatusBar::FontChanged()
{
    if (Handle() != nullptr && statusFont_ != nullptr) {
        SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(statusFont_), TRUE);
    }
}

void TStatusBar::ScaleTo(const TLayoutScale& scale)
{
    // The system's font as it is drawn at the form's density, read anew each time: the user may
    // have chosen another since.
    if (HFONT font = CreateStatusFont(scale.dpi, Owner().DensityFunctions())) {
        HFONT old = std::exchange(statusFont_, font);
        FontChanged();
        DeleteObject(old);
    }
    // Its place and width are the form's to give, as it docks the bar.
    TBounds bounds = Bounds();
    bounds.Height = HeightAt(scale);
    SetBounds(bounds);
}

int TStatusBar::HeightAt(const TLayoutScale& scale) const noexcept
{
    HFONT font = CreateStatusFont(scale.dpi, Owner().DensityFunctions());
    const int textHeight = font != nullptr ? MeasureFont(font).textHeight : 0;
    DeleteObject(font);
    return std::max(scale.Y(DesignBounds().Height), textHeight + kStatusTextMargin);
}

void TStatusBar::SetSimpleText(std::string_view text)
{
    if (SimpleText() != text) {
        SetCaption(text);
    }
}

}  // namespace toolkit
