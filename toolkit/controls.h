#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

#include "toolkit/graphics.h"
#include "toolkit/window_object.h"

namespace toolkit {

class TForm;

enum class TShiftKey : std::uint8_t { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle };
using TShiftState = unsigned;  // bits indexed by TShiftKey

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;

enum class TCursor { crDefault, crHandPoint };

struct TBounds {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

inline constexpr int kNoTabOrder = -1;

// How a form shows its layout, designed in pixels of the 96-dpi screen in MS Sans Serif: places
// and sizes across in the proportion of its font's average character width to the design font's,
// and down in that of the text heights, as dialog units scale a dialog. At 96 dpi in the design
// font it is the designed pixels.
struct TLayoutScale {
    // The measure of MS Sans Serif 8 at 96 dpi, the dialog units the layout was made in.
    static constexpr TFontMeasure kDesign{6, 13};

    TFontMeasure font = kDesign;
    int dpi = 96;

    [[nodiscard]] int X(int designed) const noexcept
    {
        return MulDiv(designed, font.averageWidth, kDesign.averageWidth);
    }
    [[nodiscard]] int Y(int designed) const noexcept
    {
        return MulDiv(designed, font.textHeight, kDesign.textHeight);
    }
    [[nodiscard]] TBounds Bounds(const TBounds& designed) const noexcept
    {
        return {X(designed.Left), Y(designed.Top), X(designed.Width), Y(designed.Height)};
    }
};

// A control on a form: one child window, created when its form's window is created and
// subclassed for the duration of its life. The object is built completely first, with its
// design-time settings; the window follows.
class TControl : public TWindowObject {
public:
    [[nodiscard]] TForm& Owner() const noexcept { return owner_; }
    // Where the control is, and where its design puts it on the 96-dpi screen.
    [[nodiscard]] const TBounds& Bounds() const noexcept { return bounds_; }
    [[nodiscard]] const TBounds& DesignBounds() const noexcept { return designBounds_; }
    [[nodiscard]] int TabOrder() const noexcept { return tabOrder_; }
    [[nodiscard]] bool AlignBottom() const noexcept { return alignBottom_; }

    // The control's own font, used instead of the form's once ParentFont is off.
    [[nodiscard]] TFont& Font() noexcept { return font_; }
    void SetParentFont(bool parentFont);
    [[nodiscard]] HFONT FontHandle() const;
    [[nodiscard]] TColor FontColor() const;

    void SetFocus();
    [[nodiscard]] std::string Caption() const;
    void SetCaption(std::string_view text);

protected:
    TControl(TForm& owner, TBounds bounds, int tabOrder = kNoTabOrder);
    ~TControl() override;

    struct TCreateParams {
        const wchar_t* className;
        DWORD style;
        DWORD exStyle;
    };
    [[nodiscard]] virtual TCreateParams CreateParams() const = 0;
    // After the window exists: settings that need it.
    virtual void CreateWnd() {}
    // A WM_COMMAND notification sent by this control to its form.
    virtual void Notify(WORD /*code*/) {}
    // Called with the new font after a change of the font in use.
    virtual void FontChanged();
    // Takes the place and size of its design at the form's scale.
    virtual void ScaleTo(const TLayoutScale& scale);
    // The height ScaleTo gives it at `scale`.
    [[nodiscard]] virtual int HeightAt(const TLayoutScale& scale) const noexcept
    {
        return scale.Y(designBounds_.Height);
    }

    void SetBounds(const TBounds& bounds);
    void SetAlignBottom(bool alignBottom) noexcept { alignBottom_ = alignBottom; }
    void SetInitialCaption(std::string text) { caption_ = std::move(text); }

private:
    friend class TForm;
    void CreateHandle(HWND parent, int id);

    TForm& owner_;
    TBounds designBounds_;
    TBounds bounds_;
    int tabOrder_;
    bool alignBottom_ = false;
    bool parentFont_ = true;
    TFont font_;
    std::string caption_;
};

// Static text that sizes itself to its caption. Besides the click it reports mouse moves and
// the moment the pointer leaves it.
class TLabel : public TControl {
public:
    TLabel(TForm& owner, TBounds bounds, std::string caption);

    void SetCursor(TCursor cursor) noexcept { cursor_ = cursor; }

    // The control this label names. Its form places the label just before it in z-order, where
    // assistive technology looks for the name of an edit box.
    [[nodiscard]] TControl* FocusControl() const noexcept { return focusControl_; }
    void SetFocusControl(TControl& control) noexcept { focusControl_ = &control; }

    TNotifyEvent OnClick;
    TMouseMoveEvent OnMouseMove;
    TNotifyEvent OnMouseLeave;

protected:
    TCreateParams CreateParams() const override;
    void CreateWnd() override;
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void FontChanged() override;
    void ScaleTo(const TLayoutScale& scale) override;

private:
    void AdjustSize();

    TCursor cursor_ = TCursor::crDefault;
    TControl* focusControl_ = nullptr;
    bool tracking_ = false;
    bool pressed_ = false;
};

// Edit boxes share reading and writing of their whole text. A box may hold a list of millions
// of lines, so the text is read from the box's own buffer where it has one, and written with
// no copy kept beside the box's own.
class TCustomEdit : public TControl {
public:
    [[nodiscard]] std::string Text() const;
    // Replaces the text in one update. The UTF-8 text is freed as soon as it is converted; a
    // multi-line box takes the converted text as its own buffer. Throws std::bad_alloc when
    // there is no memory for it; the box then keeps the text it had.
    void SetText(std::string text);
    void Clear();
    void SelectAll();

protected:
    using TControl::TControl;
    void CreateWnd() override;
};

// A single-line field that selects its whole text when it takes the focus other than by a
// click of the mouse.
class TEdit : public TCustomEdit {
public:
    TEdit(TForm& owner, TBounds bounds, int tabOrder);

protected:
    TCreateParams CreateParams() const override;
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    bool mouseDown_ = false;
};

enum class TScrollStyle { ssVertical, ssBoth };

// A multi-line box. Lines wrap at its width only with WordWrap; otherwise it scrolls sideways.
class TMemo : public TCustomEdit {
public:
    TMemo(TForm& owner, TBounds bounds, int tabOrder, TScrollStyle scrollBars, bool wordWrap,
          std::string text = {});

    // Places the selected text on the clipboard; an empty selection leaves the clipboard as it
    // was. Throws EOSError when the clipboard cannot be opened or written.
    void CopyToClipboard();

protected:
    TCreateParams CreateParams() const override;
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    TScrollStyle scrollBars_;
    bool wordWrap_;
};

// A push button. While it has the focus it is the default button, so that the dialog manager
// presses it at Enter, as in a dialog; otherwise no button is.
class TButton : public TControl {
public:
    TButton(TForm& owner, TBounds bounds, int tabOrder, std::string caption);
    void Click();

    TNotifyEvent OnClick;

protected:
    TCreateParams CreateParams() const override;
    void Notify(WORD code) override;
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    bool focused_ = false;
};

// A status bar without panels or size grip, docked to the bottom of its form, showing one text
// in the system's status-bar font for the density its form is shown at. It is as high as the
// layout makes it, or higher where its own font needs more, as with a larger text size chosen in
// Windows, which enlarges that font and not the form's.
class TStatusBar : public TControl {
public:
    TStatusBar(TForm& owner, TBounds bounds);
    ~TStatusBar() override;
    [[nodiscard]] std::string SimpleText() const { return Caption(); }
    void SetSimpleText(std::string_view text);

protected:
    TCreateParams CreateParams() const override;
    // Its font is the status-bar font, whatever the form's.
    void FontChanged() override;
    void ScaleTo(const TLayoutScale& scale) override;
    [[nodiscard]] int HeightAt(const TLayoutScale& scale) const noexcept override;

private:
    HFONT statusFont_ = nullptr;
};

}  // namespace toolkit
