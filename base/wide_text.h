#pragma once

#include <string>
#include <string_view>

#include "base/utf16.h"

// Text crosses into Win32 as UTF-16 and comes back as UTF-8. The conversion is lossless both
// ways for anything a window can hold: an unpaired surrogate in UTF-16 is kept as its 3-byte
// generalised UTF-8 form and turned back into the same surrogate. A byte that is not UTF-8 at
// all (only our own code could produce one) becomes U+FFFD.
namespace base {

[[nodiscard]] std::wstring ToWide(std::string_view utf8);
[[nodiscard]] std::string ToUtf8(std::wstring_view utf16);

// ToWide in two steps, for a caller that provides the memory (a window's own text buffer): the
// number of UTF-16 units, then the units themselves, without a terminator, into room for them.
[[nodiscard]] std::size_t WideLength(std::string_view utf8) noexcept;
void ToWide(std::string_view utf8, wchar_t* out) noexcept;

}  // namespace base
