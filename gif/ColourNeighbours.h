#pragma once

#include <cstdint>
#include <vector>

namespace gif {

// For each of up to 256 colours, every colour of the set in order of rising squared
// distance from it (ties by index, so itself comes first unless an earlier entry is
// the same colour). With it a nearest-colour search
// can stop early: when d(a, c) >= 2 d(x, a), colour c is no nearer to x than a is.
class TColourNeighbours {
public:
    // `colours` holds `count` (red, green, blue) triples.
    void build(const float* colours, int count);

    int count() const noexcept { return count_; }
    // The colours in order of distance from colour i, and their squared distances.
    const std::uint8_t* order(int i) const noexcept
    {
        return order_.data() + std::size_t(i) * std::size_t(count_);
    }
    const float* distances(int i) const noexcept
    {
        return distances_.data() + std::size_t(i) * std::size_t(count_);
    }

private:
    int count_ = 0;
    std::vector<std::uint8_t> order_;
    std::vector<float> distances_;
    std::vector<std::uint64_t> keys_;
};

} // namespace gif
