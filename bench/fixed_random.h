#pragma once

#include <cstdint>

namespace bench {

// A small fixed generator (xorshift), so that every run of a benchmark measures the same text.
class FixedRandom {
public:
    std::uint32_t Below(std::uint32_t n)
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<std::uint32_t>(state_ % n);
    }

private:
    std::uint64_t state_ = 0x9E3779B97F4A7C15U;
};

}  // namespace bench
