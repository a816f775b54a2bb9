#pragma once

#include <string>
#include <string_view>

namespace cli {

// The name of the file -o writes before it takes the target's place: the target's name, then
// ".morvelin-", six letters or digits that make it new, and ".tmp", beside the target, so that
// one left behind by an end no handler sees (SIGKILL, a crash, a power cut) shows in a listing
// for what it is: "list.txt.morvelin-x1y2z3.tmp". A target name too long for that is cut, at a
// character, so that the whole stays within the 255 bytes a file name may have.

inline constexpr std::size_t kTemporaryLetters = 6;

// `letters` is kTemporaryLetters of a-z and 0-9.
[[nodiscard]] std::string TemporaryNameFor(std::string_view targetName, std::string_view letters);

// Whether a file name is one TemporaryNameFor makes: wildcards never take such a file in.
[[nodiscard]] bool IsTemporaryName(std::string_view name) noexcept;

}  // namespace cli
