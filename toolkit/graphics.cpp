#include "toolkit/graphics.h"

#include <cwchar>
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
bool HasFace(HDC dc, const wchar_t* face, BYTE charset) noexcept
{
    LOGFONTW wanted{};
    wanted.lfCharSet = charset;
    lstrcpynW(wanted.lfFaceName, face, LF_FACESIZE);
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
        lstrcpynW(name_, other.name_, LF_FACESIZE);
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

void TFont::SetName(const wchar_t* name)
{
    if (std::wcscmp(name, name_) != 0) {
        lstrcpynW(name_, name, LF_FACESIZE);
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
        lstrcpynW(lf.lfFaceName, name_, LF_FACESIZE);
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

const wchar_t* FaceWithCharset(std::initializer_list<const wchar_t*> faces, BYTE charset) noexcept
{
    const wchar_t* chosen = faces.size() != 0 ? *faces.begin() : L"";
    HDC screen = GetDC(nullptr);
    if (screen == nullptr) {
        return chosen;
    }
    for (const wchar_t* face : faces) {
        if (HasFace(screen, face, charset)) {
            chosen = face;
            break;
        }
    }
    ReleaseDC(nullptr, screen);
    return chosen;
}

}  // namespace toolkit
