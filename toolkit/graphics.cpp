#include "toolkit/graphics.h"

#include "base/wide_text.h"
#include "toolkit/os_error.h"

namespace toolkit {

using base::ToWide;

COLORREF ColorToRGB(TColor color) noexcept
{
    if ((color & kSystemColor) != 0) {
        return GetSysColor(static_cast<int>(color & 0xFFu));
    }
    return static_cast<COLORREF>(color);
}

TFont::TFont(const TFont& other)
    : name_(other.name_),
      height_(other.height_),
      charset_(other.charset_),
      color_(other.color_),
      style_(other.style_)
{
}

TFont& TFont::operator=(const TFont& other)
{
    if (this != &other) {
        name_ = other.name_;
        height_ = other.height_;
        charset_ = other.charset_;
        color_ = other.color_;
        style_ = other.style_;
        Changed();
    }
    return *this;
}

TFont::~TFont() { ReleaseHandle(); }

void TFont::SetHeight(int height)
{
    if (height != height_) {
        height_ = height;
        Changed();
    }
}

void TFont::SetCharset(BYTE charset)
{
    if (charset != charset_) {
        charset_ = charset;
        Changed();
    }
}

void TFont::SetColor(TColor color)
{
    if (color != color_) {
        color_ = color;
        Changed();
    }
}

void TFont::SetStyle(TFontStyles style)
{
    if (style != style_) {
        style_ = style;
        Changed();
    }
}

HFONT TFont::Handle() const
{
    if (handle_ == nullptr) {
        LOGFONTW lf{};
        lf.lfHeight = height_;
        lf.lfWeight = style_.Contains(TFontStyle::fsBold) ? FW_BOLD : FW_NORMAL;
        lf.lfItalic = style_.Contains(TFontStyle::fsItalic) ? TRUE : FALSE;
        lf.lfUnderline = style_.Contains(TFontStyle::fsUnderline) ? TRUE : FALSE;
        lf.lfStrikeOut = style_.Contains(TFontStyle::fsStrikeOut) ? TRUE : FALSE;
        lf.lfCharSet = charset_;
        lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
        lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
        lf.lfQuality = DEFAULT_QUALITY;
        lf.lfPitchAndFamily = DEFAULT_PITCH;
        const std::wstring face = ToWide(name_);
        face.copy(lf.lfFaceName, LF_FACESIZE - 1);
        handle_ = CheckWin32(CreateFontIndirectW(&lf), "CreateFontIndirect");
    }
    return handle_;
}

void TFont::Changed()
{
    // The old GDI font stays alive until the change has been shown, since windows may still
    // hold it; OnChange hands them the new one first.
    HFONT old = handle_;
    handle_ = nullptr;
    if (OnChange) {
        OnChange();
    }
    if (old != nullptr) {
        DeleteObject(old);
    }
}

void TFont::ReleaseHandle() const noexcept
{
    if (handle_ != nullptr) {
        DeleteObject(handle_);
        handle_ = nullptr;
    }
}

}  // namespace toolkit
