// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>

namespace gif {

// The LZW code table of one frame: (prefix code, pixel) keys to codes, open addressing
// in 8009 slots (a prime). A used slot holds (key << 12) | code; an empty one holds all
// ones, which no used slot can look like because prefix codes stay below 4095.
class THashTable {
public:
    static constexpr int kSlots = 8009;
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;

    THashTable(); // allocates and clears
    THashTable(const THashTable&) = delete;
    THashTable& operator=(const THashTable&) = delete;

    void clearTable() noexcept;
    void insertCode(std::uint32_t key, int code) noexcept;
    // The code stored for key, or -1.
    int lookupCode(std::uint32_t key) const noexcept;

    static int primaryHash(std::uint32_t key) noexcept
    {
        return static_cast<int>(((key >> 4) ^ key) % kSlots);
    }
    // The probe after h: h -> 2h mod 8009 (0 -> 8008). 2 has order 4004 modulo 8009, so
    // every probe cycle is longer than the most entries a table ever holds (3837) and
    // always reaches an empty slot.
    static int nextProbe(int h) noexcept
    {
        const int disp = h == 0 ? 1 : kSlots - h;
        h -= disp;
        return h < 0 ? h + kSlots : h;
    }

    // The slot where key is stored, or the empty slot where it would be inserted: the
    // encoder looks up and then inserts the same key, so it probes only once.
    int findSlot(std::uint32_t key) const noexcept
    {
        int h = primaryHash(key);
        const std::uint32_t tag = key << 12;
        for (;;) {
            const std::uint32_t slot = slots_[h];
            if (slot == kEmpty || (slot & 0xFFFFF000u) == tag)
                return h;
            h = nextProbe(h);
        }
    }
    std::uint32_t slot(int position) const noexcept { return slots_[position]; }
    void store(int position, std::uint32_t key, int code) noexcept
    {
        slots_[position] = (key << 12) | (static_cast<std::uint32_t>(code) & 0xFFFu);
    }

private:
    std::unique_ptr<std::uint32_t[]> slots_;
};

} // namespace gif
