#pragma once

#include "toolkit/graphics.h"

namespace ui {

// Makes `font` the windows' font in a face that shows the Russian interface on this Windows.
void UseInterfaceFont(toolkit::TFont& font);

}  // namespace ui
