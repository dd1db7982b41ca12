#include "gif/ColourNeighbours.h"

#include <algorithm>
#include <bit>

namespace gif {

void TColourNeighbours::build(const float* colours, int count)
{
    count_ = count;
    const std::size_t n = std::size_t(count);
    order_.resize(n * n);
    distances_.resize(n * n);
    keys_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float* a = colours + 3 * i;
        for (std::size_t j = 0; j < n; ++j) {
            const float* b = colours + 3 * j;
            const float dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
            // Non-negative floats sort as their bit patterns do.
            keys_[j] = std::uint64_t(std::bit_cast<std::uint32_t>(dr * dr + dg * dg + db * db)) << 8 | j;
        }
        std::sort(keys_.begin(), keys_.end());
        std::uint8_t* order = order_.data() + i * n;
        float* distances = distances_.data() + i * n;
        for (std::size_t k = 0; k < n; ++k) {
            order[k] = std::uint8_t(keys_[k] & 0xFF);
            distances[k] = std::bit_cast<float>(std::uint32_t(keys_[k] >> 8));
        }
    }
}

} // namespace gif
