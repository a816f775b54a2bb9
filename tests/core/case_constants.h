#pragma once

#include <cstdint>
#include <limits>

#include "core/line_insertion.h"

// Short names for the values the core's test tables use in almost every row.
namespace core::test_constants {

inline constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
inline constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
inline constexpr CharacterRule kClusters = CharacterRule::Clusters;
inline constexpr CharacterRule kCodePoints = CharacterRule::CodePoints;
inline constexpr CharacterRule kBytes = CharacterRule::Bytes;

}  // namespace core::test_constants
