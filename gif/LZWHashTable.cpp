// SPDX-License-Identifier: GPL-3.0-or-later
#include "gif/LZWHashTable.h"

#include <cstring>

namespace gif {

// Clears the slot array and adds or looks up codes in it, packing and probing through the class's
// inline helpers.
THashTable::THashTable() : slots_(new std::uint32_t[kSlots])
{
    clearTable();
}

void THashTable::clearTable() noexcept
{
    std::memset(slots_.get(), 0xFF, sizeof(std::uint32_t) * kSlots);
}

void THashTable::insertCode(std::uint32_t key, int code) noexcept
{
    int h = primaryHash(key);
    // Keys are not compared here: a duplicate takes a second slot, and lookups still find the
    // first.
    while ((slots_[h] & 0xFFFFF000u) != 0xFFFFF000u)
        h = nextProbe(h);
    store(h, key, code);
}

int THashTable::lookupCode(std::uint32_t key) const noexcept
{
    const int h = findSlot(key);
    const std::uint32_t value = slots_[h];
    return value == kEmpty ? -1 : static_cast<int>(value & 0xFFFu);
}

} // namespace gif
