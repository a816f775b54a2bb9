#include "toolkit/os_error.h"

#include "base/system_error.h"

namespace toolkit {

EOSError::EOSError(std::string_view what, DWORD code)
    : std::runtime_error(std::string(what) + ": " + base::SystemErrorText(code))
{
}

}  // namespace toolkit
