// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gif/ColorLookup.h"
#include "gif/ReusedStorage.h"

#include <array>
#include <cstdint>
#include <vector>

namespace gif {

// The nearest palette entry by squared distance in red, green, blue, exactly (ties
// go to the lower index), as a search of the whole palette would give it. Each 6-bit
// colour cell keeps, worked out on first use, the entries that can be nearest to some
// colour of the cell; a colour is compared with those alone, and most cells have one.
class TExactColorLookup : public TColorLookup {
public:
    explicit TExactColorLookup(const ColourPalette& palette);
    ~TExactColorLookup() override;

    std::uint8_t matchColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                             PaletteEntry& colour) override;

    std::uint8_t matchIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
    {
        const std::uint32_t cell =
            std::uint32_t(red >> 2) << 12 | std::uint32_t(green >> 2) << 6 | (blue >> 2);
        std::uint32_t entry = cells_[cell];
        if (entry == 0)
            entry = prepareCell(cell);
        if (entry & kSingle)
            return std::uint8_t(entry);
        return searchCandidates(entry - 1, red, green, blue);
    }

    // The entries a colour's cell compares, in index order (for tests).
    std::vector<std::uint8_t> candidatesOf(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

    struct Storage;

private:
    static constexpr std::uint32_t kSingle = 0x80000000u;

    std::uint32_t prepareCell(std::uint32_t cell);
    int nearestToCentre(std::uint32_t cell, const std::int32_t* lo);
    std::int32_t gatherCandidates(const std::int32_t* lo, int nearest);
    std::uint32_t storeCell(std::uint32_t cell);
    std::int32_t centreDistance(const std::int32_t* lo, int entry) const noexcept;
    std::int32_t farthest(const std::int32_t* lo, int entry) const noexcept;
    std::int32_t least(const std::int32_t* lo, int entry) const noexcept;
    std::uint8_t searchCandidates(std::uint32_t offset, std::uint8_t red, std::uint8_t green,
                                  std::uint8_t blue) const;
    int coarseGuess(std::uint32_t cell);

    TReusedStorage<Storage> storage_;
    std::uint32_t* cells_ = nullptr; // 0 unknown, kSingle | index, or 1 + offset of a list
    const std::uint8_t* pool_ = nullptr;
    std::array<PaletteEntry, 256> paletteCopy_{};
    std::array<std::int32_t, 256> reds_{}, greens_{}, blues_{};
};

} // namespace gif
