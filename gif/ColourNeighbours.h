// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

namespace gif {

// For each of up to 256 colours, the nearest colours of the set in order of rising
// squared distance from it (ties by index; itself among the first). With it a
// nearest-colour search can stop early: when d(a, c) >= 2 d(x, a), colour c is no
// nearer to x than a is. Only the nearest kept() are listed: a search that runs past
// them must look at every colour.
class TColourNeighbours {
public:
    // `colours` holds `count` (red, green, blue) triples.
    void build(const float* colours, int count);

    int count() const noexcept { return count_; }
    int kept() const noexcept { return kept_; }
    // The kept() nearest colours of colour i in order of distance, and their squared
    // distances rounded down to 1/64.
    const std::uint8_t* order(int i) const noexcept
    {
        return order_.data() + std::size_t(i) * std::size_t(kept_);
    }
    const float* distances(int i) const noexcept
    {
        return distances_.data() + std::size_t(i) * std::size_t(kept_);
    }

private:
    int count_ = 0;
    int kept_ = 0;
    std::vector<std::uint8_t> order_;
    std::vector<float> distances_;
    std::vector<std::uint32_t> keys_;
};

} // namespace gif
