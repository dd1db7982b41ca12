// SPDX-License-Identifier: GPL-3.0-or-later
/* Where a colour channel lies in an X11 visual's pixel: the shift and width of its mask.
 * Shared by the test programs that draw pixels themselves. */
#ifndef FOTOMARCO_E2E_PIXEL_MASKS_H
#define FOTOMARCO_E2E_PIXEL_MASKS_H

#include <stdint.h>

static inline int mask_shift(uint32_t m)
{
    int s = 0;
    while (m && !(m & 1)) {
        m >>= 1;
        ++s;
    }
    return s;
}

static inline int mask_bits(uint32_t m)
{
    int n = 0;
    while (m) {
        n += (int)(m & 1);
        m >>= 1;
    }
    return n;
}

#endif
