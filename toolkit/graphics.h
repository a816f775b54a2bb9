#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <initializer_list>

namespace toolkit {

// A colour is either an RGB value or, with the high bit set, one of the system's colours.
using TColor = std::uint32_t;
inline constexpr TColor kSystemColor = 0x80000000u;
inline constexpr TColor clWindowText = kSystemColor | COLOR_WINDOWTEXT;
inline constexpr TColor clBlue = 0x00FF0000u;

[[nodiscard]] COLORREF ColorToRGB(TColor color) noexcept;

enum class TFontStyle : std::uint8_t { fsUnderline };

class TFontStyles {
public:
    constexpr TFontStyles() = default;
    constexpr TFontStyles(std::initializer_list<TFontStyle> styles)
    {
        for (TFontStyle s : styles) {
            bits_ = static_cast<std::uint8_t>(bits_ | Bit(s));
        }
    }
    [[nodiscard]] constexpr bool Contains(TFontStyle s) const noexcept
    {
        return (bits_ & Bit(s)) != 0;
    }
    constexpr void Exclude(TFontStyle s) noexcept
    {
        bits_ = static_cast<std::uint8_t>(bits_ & ~Bit(s));
    }
    constexpr bool operator==(const TFontStyles&) const noexcept = default;

private:
    static constexpr std::uint8_t Bit(TFontStyle s) noexcept
    {
        return static_cast<std::uint8_t>(1u << static_cast<unsigned>(s));
    }
    std::uint8_t bits_ = 0;
};

// A logical font. Its height is given for the 96-dpi screen that windows are designed on, and the
// GDI font is made for the density the font is shown at. The GDI font is made on first use and
// made again after any change; whoever shows the font learns of a change through OnChange.
class TFont {
public:
    TFont() = default;
    TFont(const TFont& other) = delete;
    // Takes the other font's properties, as a change of its own; the GDI font and OnChange stay.
    TFont& operator=(const TFont& other);
    ~TFont();

    [[nodiscard]] int Height() const noexcept { return height_; }
    [[nodiscard]] TColor Color() const noexcept { return color_; }
    [[nodiscard]] TFontStyles Style() const noexcept { return style_; }

    void SetName(const wchar_t* name);
    void SetHeight(int height);
    void SetPixelsPerInch(int pixelsPerInch);
    void SetCharset(BYTE charset);
    void SetColor(TColor color);
    void SetStyle(TFontStyles style);

    // The GDI font; owned by this object.
    [[nodiscard]] HFONT Handle() const;

    std::function<void()> OnChange;

private:
    void Changed();
    void ReleaseHandle() const noexcept;

    // The face every window of the program was laid out in.
    wchar_t name_[LF_FACESIZE] = L"MS Sans Serif";
    int height_ = -11;
    int pixelsPerInch_ = 96;
    BYTE charset_ = DEFAULT_CHARSET;
    TColor color_ = clWindowText;
    TFontStyles style_;
    mutable HFONT handle_ = nullptr;
};

// What a layout in a font is measured by, as Windows measures a dialog's font for its dialog
// units: the height of the font's text, and the average width of its 52 Latin letters, rounded.
struct TFontMeasure {
    int averageWidth = 0;
    int textHeight = 0;
};
[[nodiscard]] TFontMeasure MeasureFont(HFONT font) noexcept;

// The first of `faces` that the system has in `charset`, as its font mapping enumerates the
// fonts; the first of them when none is there, for the font mapper to find a stand-in.
[[nodiscard]] const wchar_t* FaceWithCharset(std::initializer_list<const wchar_t*> faces,
                                             BYTE charset) noexcept;

}  // namespace toolkit
