// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Little-endian fields of the BMP and DIB headers.

#include <cstdint>

namespace graphics {

// Moves 16 and 32-bit values to and from bytes by shifting, so the result depends neither on the
// host's byte order nor on p's alignment; putLe16() drops the upper half of v.
inline void putLe16(std::uint8_t* p, std::uint32_t v) noexcept
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void putLe32(std::uint8_t* p, std::uint32_t v) noexcept
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

inline std::uint32_t readLe16(const std::uint8_t* p) noexcept
{
    return p[0] | (std::uint32_t(p[1]) << 8);
}

inline std::uint32_t readLe32(const std::uint8_t* p) noexcept
{
    // Each byte is widened before its shift, since p[3] << 24 as an int could reach the sign bit.
    return p[0] | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

} // namespace graphics
