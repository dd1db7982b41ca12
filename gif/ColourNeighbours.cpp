// SPDX-License-Identifier: GPL-3.0-or-later
#include "gif/ColourNeighbours.h"

#include <algorithm>

namespace gif {

namespace {

// Enough for the searches of colours near their own entry; the rest look at all.
constexpr int kKept = 32;

} // namespace

void TColourNeighbours::build(const float* colours, int count)
{
    count_ = count;
    kept_ = std::min(count, kKept);
    const std::size_t n = std::size_t(count), kept = std::size_t(kept_);
    order_.resize(n * kept);
    distances_.resize(n * kept);
    keys_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float* a = colours + 3 * i;
        for (std::size_t j = 0; j < n; ++j) {
            const float* b = colours + 3 * j;
            const float dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
            // Squared distances are at most 3 * 255^2: in 1/64 steps they fit 24 bits.
            keys_[j] = std::uint32_t((dr * dr + dg * dg + db * db) * 64.0f) << 8 | std::uint32_t(j);
        }
        // The keys are distinct (the index is part of each): selecting the nearest and
        // sorting those gives what a partial sort would, at a third of its time.
        const auto cut = keys_.begin() + std::ptrdiff_t(kept);
        std::nth_element(keys_.begin(), cut, keys_.end());
        std::sort(keys_.begin(), cut);
        std::uint8_t* order = order_.data() + i * kept;
        float* distances = distances_.data() + i * kept;
        for (std::size_t k = 0; k < kept; ++k) {
            order[k] = std::uint8_t(keys_[k] & 0xFF);
            distances[k] = float(keys_[k] >> 8) / 64.0f;
        }
    }
}

} // namespace gif
