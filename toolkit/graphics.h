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

// A logical font. The GDI font is made on first use and made again after any change; whoever
// shows the font learns of a change through OnChange.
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

    void SetHeight(int height);
    void SetCharset(BYTE charset);
    void SetColor(TColor color);
    void SetStyle(TFontStyles style);

    // The GDI font; owned by this object.
    [[nodiscard]] HFONT Handle() const;

    std::function<void()> OnChange;

private:
    void Changed();
    void ReleaseHandle() const noexcept;

    int height_ = -11;
    BYTE charset_ = DEFAULT_CHARSET;
    TColor color_ = clWindowText;
    TFontStyles style_;
    mutable HFONT handle_ = nullptr;
};

}  // namespace toolkit
