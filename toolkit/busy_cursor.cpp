#include "toolkit/busy_cursor.h"

namespace toolkit {

TBusyCursor::TBusyCursor() noexcept : previous_(::SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}

TBusyCursor::~TBusyCursor() { ::SetCursor(previous_); }

}  // namespace toolkit
