#pragma once

// Helpers shared by everything that reads the rows of a bitmap.

#include <cstdint>

namespace graphics {

// Widens a 5 or 6-bit channel to 8 bits by repeating its top bits, so that 0 stays 0
// and the largest value becomes 255.
inline std::uint8_t widen5(unsigned v) noexcept
{
    return static_cast<std::uint8_t>((v << 3) | (v >> 2));
}
inline std::uint8_t widen6(unsigned v) noexcept
{
    return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}

} // namespace graphics
