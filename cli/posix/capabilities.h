#pragma once

namespace cli {

// What the kernel lets this process do beyond an ordinary user, by the capabilities it checks
// (on systems without them, what root may do).
enum class Capability {
    // Keep a file's set-user-ID and set-group-ID bits when writing it (CAP_FSETID).
    KeepSetIdBits,
    // Act as the owner of any file, such as removing another user's file from a directory with
    // the sticky bit (CAP_FOWNER).
    ActAsAnyOwner,
};

[[nodiscard]] bool HasCapability(Capability capability);

}  // namespace cli
