#include "toolkit/graphics.h"

#include <string_view>

#include "toolkit/os_error.h"

namespace toolkit {
namespace {

// The face of every font of the program's windows, as they were laid out in it.
constexpr std::wstring_view kFaceName = L"MS Sans Serif";

}  // namespace

COLORREF ColorToRGB(TColor color) noexcept
{
    if ((color & kSystemColor) != 0) {
        return GetSysColor(static_cast<int>(color & 0xFFu));
    }
    return static_cast<COLORREF>(color);
}

TFont& TFont::operator=(const TFont& other)
{
    if (this != &other) {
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
        lf.lfWeight = FW_NORMAL;
        lf.lfUnderline = style_.Contains(TFontStyle::fsUnderline) ? TRUE : FALSE;
        lf.lfCharSet = charset_;
        lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
        lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
        lf.lfQuality = DEFAULT_QUALITY;
        lf.lfPitchAndFamily = DEFAULT_PITCH;
        kFaceName.copy(lf.lfFaceName, LF_FACESIZE - 1);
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
