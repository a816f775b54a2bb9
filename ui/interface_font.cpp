#include "ui/interface_font.h"

#include <windows.h>

namespace ui {

// The windows were laid out in "MS Sans Serif", whose fonts come in one code page each: it has
// Cyrillic letters only where the ANSI code page of Windows is Cyrillic. There the default
// character set finds them. Elsewhere the font asks for them, and for a face of the same design
// that has them ("Microsoft Sans Serif", on older systems "Tahoma"), the first one the system's
// font mapping lists with Cyrillic, rather than leave the stand-in to the font mapper.
void UseInterfaceFont(toolkit::TFont& font)
{
    constexpr UINT kCyrillicCodePage = 1251;
    const bool cyrillicSystem = GetACP() == kCyrillicCodePage;
    font.SetCharset(cyrillicSystem ? DEFAULT_CHARSET : RUSSIAN_CHARSET);
    font.SetName(toolkit::FaceWithCharset({L"MS Sans Serif", L"Microsoft Sans Serif", L"Tahoma"},
                                          RUSSIAN_CHARSET));
}

}  // namespace ui
