#pragma once

#include <windows.h>

namespace toolkit {

// Shows the wait cursor while a command runs, as Windows programs do, and brings back the
// cursor shown before when the object goes, however the command ends. The command holds the
// thread, so no WM_SETCURSOR can take the wait cursor away in between.
class TBusyCursor {
public:
    TBusyCursor() noexcept;
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
    ~TBusyCursor();

private:
    HCURSOR previous_;
};

}  // namespace toolkit
