#include "cli/posix/capabilities.h"

#include <unistd.h>
#ifdef __linux__
#include <linux/capability.h>
#include <sys/syscall.h>
#endif

namespace cli {

bool HasCapability([[maybe_unused]] Capability capability)
{
#ifdef __linux__
    const int number = capability == Capability::KeepSetIdBits ? CAP_FSETID : CAP_FOWNER;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) == 0) {
        return (data[number / 32].effective >> (number % 32) & 1) != 0;
    }
#endif
    return ::geteuid() == 0;
}

}  // namespace cli
