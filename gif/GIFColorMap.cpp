// SPDX-License-Identifier: GPL-3.0-or-later
#include "gif/GIFColorMap.h"

#include "gif/GIFException.h"
#include "gif/GIFImage.h"
#include "gif/LZWEncoder.h"

#include <algorithm>
#include <cstring>

namespace gif {

// Keeps a GIF colour table as packed red, green, blue triples and converts them to and from
// 0x00BBGGRR values. Colours arrive one at a time through addColour or all at once through
// importPalette; both grow the array through setColourCapacity and finish with changed(), so the
// owner sees the complete table. The count, capacity and sort flag must stay in step with the
// array, which writeColourTable sends out as raw bytes.
void TGIFColorMap::warn(int severity, const std::string& message)
{
    if (TGIFImage* owner = image())
        owner->warning(*this, severity, message);
}

// Frees the array as well as the count, and does not call changed(); importPalette does that
// itself once it has refilled the table.
void TGIFColorMap::clear() noexcept
{
    entries_.reset();
    count_ = 0;
    capacity_ = 0;
    sorted_ = false;
}

void TGIFColorMap::setColourCapacity(int n)
{
    if (n < capacity_)
        return;
    // 17 gives 48 / 32 * 32 = 32, and 33 gives 64.
    const int capacity = n <= 16 ? 16 : std::min((n + 31) / 32 * 32, kMaxEntries);
    auto grown = std::make_unique<TGIFColourTriple[]>(std::size_t(capacity));
    std::copy_n(entries_.get(), std::min(count_, capacity), grown.get());
    entries_ = std::move(grown);
    capacity_ = capacity;
}

int TGIFColorMap::addColour(TGIFColour colour)
{
    if (count_ >= kMaxEntries)
        throw GIFException("Color table overflow");
    if (count_ + 1 > capacity_)
        setColourCapacity(count_ + 1);
    entries_[count_] = {std::uint8_t(colour & 0xFF), std::uint8_t((colour >> 8) & 0xFF),
                        std::uint8_t((colour >> 16) & 0xFF)};
    const int index = count_++;
    // The new colour goes at the end whatever its use, so the order by use no longer holds.
    sorted_ = false;
    changed();
    return index;
}

int TGIFColorMap::indexOfColour(TGIFColour colour) const noexcept
{
    // The top byte is ignored, as in addColour, so values differing only there match the same
    // entry.
    const auto r = std::uint8_t(colour & 0xFF), g = std::uint8_t((colour >> 8) & 0xFF),
               b = std::uint8_t((colour >> 16) & 0xFF);
    auto matches = [&](int i) {
        const auto& e = entries_[i];
        return e.red == r && e.green == g && e.blue == b;
    };
    if (sorted_) {
        for (int i = 0; i < count_; ++i)
            if (matches(i))
                return i;
    } else {
        for (int i = count_ - 1; i >= 0; --i)
            if (matches(i))
                return i;
    }
    return -1;
}

int TGIFColorMap::addUniqueColour(TGIFColour colour)
{
    const int index = indexOfColour(colour);
    return index >= 0 ? index : addColour(colour);
}

void TGIFColorMap::importPalette(const graphics::Palette& palette)
{
    clear();
    const int n = int(std::min<std::size_t>(palette.size(), kMaxEntries));
    if (n > 0) {
        setColourCapacity(n);
        for (int i = 0; i < n; ++i)
            entries_[i] = {palette[std::size_t(i)].red, palette[std::size_t(i)].green,
                           palette[std::size_t(i)].blue};
    }
    // Set only after the copy, so that setColourCapacity above finds a count of 0 and moves no old
    // entries.
    count_ = n;
    changed();
}

TGIFColour TGIFColorMap::colour(int index) const noexcept
{
    // The index is not checked; it must lie in 0..entryCount() - 1.
    const auto& e = entries_[index];
    return TGIFColour(e.red) | TGIFColour(e.green) << 8 | TGIFColour(e.blue) << 16;
}

int TGIFColorMap::bitsPerPixel() const noexcept
{
    return bitsForColourCount(count_);
}

void TGIFColorMap::writeColourTable(graphics::Stream& stream) const
{
    if (count_ == 0)
        return;
    // The triples are written straight from memory, so padding in the struct would corrupt the
    // table.
    static_assert(sizeof(TGIFColourTriple) == 3);
    stream.writeBuffer(entries_.get(), std::size_t(count_) * 3);
    const std::uint8_t black[3] = {0, 0, 0};
    for (int i = count_; i < (1 << bitsPerPixel()); ++i)
        stream.writeBuffer(black, 3);
}

TGIFImage* TGIFGlobalColorMap::image() const noexcept
{
    return &owner_.image();
}

// Reached through the owning sub-image, held by reference, which must therefore outlive the map.
TGIFImage* TGIFLocalColorMap::image() const noexcept
{
    return &owner_.image();
}

} // namespace gif
