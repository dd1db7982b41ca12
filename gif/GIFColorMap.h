// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "graphics/Palette.h"
#include "graphics/Stream.h"

#include <cstdint>
#include <memory>
#include <string>

namespace gif {

class TGIFImage;
class TGIFHeader;
class TGIFSubImage;

// Base of the GIF objects that hand their warnings to the image they belong to.
class TGIFPersistent {
public:
    TGIFPersistent() = default;
    TGIFPersistent(const TGIFPersistent&) = delete;
    TGIFPersistent& operator=(const TGIFPersistent&) = delete;
    virtual ~TGIFPersistent() = default;
};

// A colour value as the colour tables take and give it: 0x00BBGGRR (red in the low byte).
using TGIFColour = std::uint32_t;

struct TGIFColourTriple {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

// A GIF colour table of 0 to 256 entries.
class TGIFColorMap : public TGIFPersistent {
public:
    static constexpr int kMaxEntries = 256;

    virtual void warn(int severity, const std::string& message);
    // Tells the owner that the colours changed.
    virtual void changed() {}

    void clear() noexcept;
    // Grows the capacity to hold n entries: 16 for up to 16, else n rounded up to a
    // multiple of 32, never above 256. Entries are kept.
    void setColourCapacity(int n);
    // Raises GIFException "Color table overflow" when the table is full.
    int addColour(TGIFColour colour);
    // An unsorted table answers the highest matching index, a sorted one the lowest; -1
    // when the colour is not there.
    int indexOfColour(TGIFColour colour) const noexcept;
    int addUniqueColour(TGIFColour colour);
    // Replaces the entries with the first 256 colours of a bitmap palette (the colour
    // table of an 8-bit bitmap, or the palette of a 1 or 4-bit one).
    void importPalette(const graphics::Palette& palette);

    int entryCount() const noexcept { return count_; }
    int entryCapacity() const noexcept { return capacity_; }
    bool sortedByUse() const noexcept { return sorted_; }
    void setSortedByUse(bool sorted) noexcept { sorted_ = sorted; }
    const TGIFColourTriple& entry(int index) const noexcept { return entries_[index]; }
    TGIFColourTriple& entry(int index) noexcept { return entries_[index]; }
    TGIFColour colour(int index) const noexcept;
    // bitsForColourCount of entryCount.
    int bitsPerPixel() const noexcept;

    // Nothing for an empty table; else the entries, then black up to 2^bitsPerPixel.
    void writeColourTable(graphics::Stream& stream) const;

protected:
    virtual TGIFImage* image() const noexcept = 0;

private:
    std::unique_ptr<TGIFColourTriple[]> entries_;
    int count_ = 0;
    int capacity_ = 0;
    bool sorted_ = false;
};

class TGIFGlobalColorMap final : public TGIFColorMap {
public:
    explicit TGIFGlobalColorMap(TGIFHeader& owner) noexcept : owner_(owner) {}

protected:
    TGIFImage* image() const noexcept override;

private:
    TGIFHeader& owner_;
};

class TGIFLocalColorMap final : public TGIFColorMap {
public:
    explicit TGIFLocalColorMap(TGIFSubImage& owner) noexcept : owner_(owner) {}

protected:
    TGIFImage* image() const noexcept override;

private:
    TGIFSubImage& owner_;
};

} // namespace gif
