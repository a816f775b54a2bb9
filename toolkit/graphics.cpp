#include "toolkit/graphics.h"

#include <iterator>

#include "toolkit/os_error.h"
#include "toolkit/screen_density.h"

namespace toolkit {
namespace {

struct TFaceSearch {
    BYTE charset;
    bool found = false;
};

int CALLBACK NoteFontInCharset(const LOGFONTW* font, const TEXTMETRICW* /*metrics*/, DWORD /*type*/,
                               LPARAM search) noexcept
{
    auto* wanted = reinterpret_cast<TFaceSearch*>(search);
    wanted->found = font->lfCharSet == wanted->charset;
    return wanted->found ? 0 : 1;  // another character set of the face: go on looking
}

// Whether the system has `face` in `charset`, by its own enumeration of fonts: the font mapper
// would hand out a stand-in of another face for one that is not there.
bool HasFace(HDC dc, std::wstring_view face, BYTE charset) noexcept
{
    LOGFONTW wanted{};
    wanted.lfCharSet = charset;
    face.copy(wanted.lfFaceName, LF_FACESIZE - 1);
    TFaceSearch search{charset};
    EnumFontFamiliesExW(dc, &wanted, NoteFontInCharset, reinterpret_cast<LPARAM>(&search), 0);
    return search.found;
}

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
        name_ = other.name_;
        height_ = other.height_;
        pixelsPerInch_ = other.pixelsPerInch_;
        charset_ = other.charset_;
        color_ = other.color_;
        style_ = other.style_;
        Changed();
    }
    return *this;
}

TFont::~TFont() { ReleaseHandle(); }

void TFont::SetName(std::wstring_view name)
{
    if (name != name_) {
        name_ = name;
        Changed();
    }
}

void TFont::SetPixelsPerInch(int pixelsPerInch)
{
    if (pixelsPerInch != pixelsPerInch_) {
        pixelsPerInch_ = pixelsPerInch;
        Changed();
    }
}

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
        lf.lfHeight = MulDiv(height_, pixelsPerInch_, kDesignDpi);
        lf.lfWeight = FW_NORMAL;
        lf.lfUnderline = style_.Contains(TFontStyle::fsUnderline) ? TRUE : FALSE;
        lf.lfCharSet = charset_;
        lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
        lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
        lf.lfQuality = DEFAULT_QUALITY;
        lf.lfPitchAndFamily = DEFAULT_PITCH;
        name_.copy(lf.lfFaceName, LF_FACESIZE - 1);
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

TFontMeasure MeasureFont(HFONT font) noexcept
{
    static constexpr wchar_t kLetters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    HDC screen = GetDC(nullptr);
    if (screen == nullptr) {
        return {};
    }
    const HGDIOBJ old = SelectObject(screen, font);
    TEXTMETRICW metrics{};
    SIZE letters{};
    GetTextMetricsW(screen, &metrics);
    GetTextExtentPoint32W(screen, kLetters, static_cast<int>(std::size(kLetters) - 1), &letters);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    return {(letters.cx / 26 + 1) / 2, metrics.tmHeight};
}

std::wstring FaceWithCharset(std::initializer_list<std::wstring_view> faces, BYTE charset)
{
    HDC screen = GetDC(nullptr);
    std::wstring_view chosen = faces.size() != 0 ? *faces.begin() : std::wstring_view();
    for (std::wstring_view face : faces) {
        if (screen != nullptr && HasFace(screen, face, charset)) {
            chosen = face;
            break;
        }
    }
    if (screen != nullptr) {
        ReleaseDC(nullptr, screen);
    }
    return std::wstring(chosen);
}

}  // namespace toolkit
