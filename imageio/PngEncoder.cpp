// SPDX-License-Identifier: GPL-3.0-or-later
#include "imageio/PngEncoder.h"

#include "graphics/Bitmap.h"
#include "imageio/WriterSupport.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <new>
#include <system_error>
#include <thread>

#include <libdeflate.h>

using graphics::Bitmap;

namespace {

constexpr std::size_t kChannels = 3;
// Larger than libpng and most readers accept by default.
constexpr int kMaxSide = 1000000;
// A band must hold this many bytes of rows, or the thread costs more than it saves.
constexpr std::size_t kMinBandBytes = std::size_t{1} << 20;

// The row loops are written for the compiler to vectorise; on x86-64 they get a copy
// for AVX2, chosen when the program starts, at about twice the baseline's speed.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define PNG_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define PNG_VECTOR_CLONES
#endif

enum Filter : std::uint8_t { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

void putBe32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

// zlib's adler32_combine: the checksum of A followed by B from those of A and B.
std::uint32_t adler32Combine(std::uint32_t a, std::uint32_t b, std::size_t lengthOfB)
{
    constexpr std::uint32_t base = 65521;
    const std::uint32_t rem = static_cast<std::uint32_t>(lengthOfB % base);
    std::uint32_t sum1 = a & 0xFFFF;
    std::uint32_t sum2 = static_cast<std::uint32_t>((std::uint64_t{rem} * sum1) % base);
    sum1 += (b & 0xFFFF) + base - 1;
    sum2 += ((a >> 16) & 0xFFFF) + ((b >> 16) & 0xFFFF) + base - rem;
    if (sum1 >= base)
        sum1 -= base;
    if (sum1 >= base)
        sum1 -= base;
    if (sum2 >= 2 * base)
        sum2 -= 2 * base;
    if (sum2 >= base)
        sum2 -= base;
    return sum1 | (sum2 << 16);
}

// ---- Row filters ---------------------------------------------------------------------

// The filtered byte's distance from zero, the cost libpng's heuristic sums.
inline unsigned cost(std::uint8_t v)
{
    return v < 128 ? v : 256u - v;
}

// In 16-bit arithmetic, which vectorises twice as wide as int.
inline std::uint8_t paethPredictor(std::int16_t a, std::int16_t b, std::int16_t c)
{
    const auto pa = static_cast<std::int16_t>(std::abs(b - c));
    const auto pb = static_cast<std::int16_t>(std::abs(a - c));
    const auto pc = static_cast<std::int16_t>(std::abs(a + b - 2 * c));
    return static_cast<std::uint8_t>(pa <= pb && pa <= pc ? a : (pb <= pc ? b : c));
}

// Writes the row filtered by the filter whose bytes lie closest to zero (sum of their
// absolute values as signed bytes): one type byte, then n bytes. prev is the row above
// (zeros above the first row); scratch holds 4 * n bytes.
PNG_VECTOR_CLONES void filterRow(const std::uint8_t* cur, const std::uint8_t* prev, std::size_t n,
                                 bool allFilters, std::uint8_t* scratch, std::uint8_t* out)
{
    constexpr std::size_t bpp = kChannels;
    std::uint8_t* sub = scratch;
    std::uint8_t* up = scratch + n;
    std::uint8_t* avg = scratch + 2 * n;
    std::uint8_t* paeth = scratch + 3 * n;
    std::array<unsigned, 5> sums{};

    for (std::size_t i = 0; i < n; ++i)
        sums[None] += cost(cur[i]);
    for (std::size_t i = 0; i < bpp; ++i)
        sub[i] = cur[i];
    for (std::size_t i = bpp; i < n; ++i)
        sub[i] = static_cast<std::uint8_t>(cur[i] - cur[i - bpp]);
    for (std::size_t i = 0; i < n; ++i)
        sums[Sub] += cost(sub[i]);
    for (std::size_t i = 0; i < n; ++i)
        up[i] = static_cast<std::uint8_t>(cur[i] - prev[i]);
    for (std::size_t i = 0; i < n; ++i)
        sums[Up] += cost(up[i]);
    int count = 3;
    if (allFilters) {
        for (std::size_t i = 0; i < bpp; ++i)
            avg[i] = static_cast<std::uint8_t>(cur[i] - (prev[i] >> 1));
        for (std::size_t i = bpp; i < n; ++i)
            avg[i] = static_cast<std::uint8_t>(cur[i] - ((cur[i - bpp] + prev[i]) >> 1));
        for (std::size_t i = 0; i < n; ++i)
            sums[Average] += cost(avg[i]);
        for (std::size_t i = 0; i < bpp; ++i)
            paeth[i] = static_cast<std::uint8_t>(cur[i] - prev[i]);
        for (std::size_t i = bpp; i < n; ++i)
            paeth[i] =
                static_cast<std::uint8_t>(cur[i] - paethPredictor(cur[i - bpp], prev[i], prev[i - bpp]));
        for (std::size_t i = 0; i < n; ++i)
            sums[Paeth] += cost(paeth[i]);
        count = 5;
    }
    int best = None;
    for (int f = 1; f < count; ++f)
        if (sums[static_cast<std::size_t>(f)] < sums[static_cast<std::size_t>(best)])
            best = f;
    out[0] = static_cast<std::uint8_t>(best);
    const std::uint8_t* chosen = best == None ? cur : scratch + static_cast<std::size_t>(best - 1) * n;
    std::memcpy(out + 1, chosen, n);
}

// One row of the bitmap as red, green, blue bytes.
PNG_VECTOR_CLONES void rowToRgb(const Bitmap& b, graphics::RowLayout layout, int y, std::uint8_t* dst)
{
    const int w = b.width();
    const std::uint8_t* s = b.scanLine(y);
    if (layout == graphics::RowLayout::Bgrx32) {
        for (int x = 0; x < w; ++x, s += 4, dst += 3) {
            dst[0] = s[2];
            dst[1] = s[1];
            dst[2] = s[0];
        }
        return;
    }
    if (layout != graphics::RowLayout::Bgr24) {
        graphics::bitmapRowToBgr(b, layout, y, dst);
        s = dst;
    }
    for (int x = 0; x < w; ++x, s += 3, dst += 3) {
        const std::uint8_t blue = s[0];
        dst[0] = s[2];
        dst[1] = s[1];
        dst[2] = blue;
    }
}

// ---- Joining deflate streams -----------------------------------------------------------

// Reads a finished deflate stream block by block without inflating it, to find where its
// last block starts and where the stream ends, to the bit. Used to turn a band's stream
// into one that the next band's continues.
class DeflateWalker {
public:
    // data holds size bytes and 8 readable bytes after them.
    DeflateWalker(const std::uint8_t* data, std::size_t size) : data_(data), limit_((size + 1) * 8) {}

    struct End {
        std::size_t lastBlockBit; // the bit that marks the last block
        std::size_t endBit;       // the first bit after the stream
    };

    End walk()
    {
        for (;;) {
            const std::size_t header = pos_;
            const unsigned last = take(1);
            const unsigned type = take(2);
            if (type == 0)
                skipStored();
            else if (type == 1)
                walkFixed();
            else if (type == 2)
                walkDynamic();
            else
                throw EPNGError("corrupt compressed band");
            if (last != 0)
                return {header, pos_};
        }
    }

private:
    static constexpr int kFastBits = 10;

    struct Huffman {
        std::array<std::uint16_t, 1u << kFastBits> fast; // symbol << 4 | length, 0 for longer codes
        std::array<std::uint16_t, 16> count;
        std::array<std::uint16_t, 320> symbols;
    };

    std::uint64_t peek() const
    {
        std::uint64_t v;
        std::memcpy(&v, data_ + (pos_ >> 3), sizeof v);
        return v >> (pos_ & 7);
    }

    unsigned take(int n)
    {
        const auto v = static_cast<unsigned>(peek() & ((std::uint64_t{1} << n) - 1));
        advance(static_cast<std::size_t>(n));
        return v;
    }

    void advance(std::size_t n)
    {
        pos_ += n;
        if (pos_ > limit_)
            throw EPNGError("corrupt compressed band");
    }

    static void build(Huffman& h, const std::uint8_t* lengths, int n)
    {
        h.fast.fill(0);
        h.count.fill(0);
        for (int s = 0; s < n; ++s)
            ++h.count[lengths[s]];
        h.count[0] = 0;
        std::array<std::uint16_t, 16> offset{};
        for (int len = 1; len < 15; ++len)
            offset[static_cast<std::size_t>(len + 1)] = static_cast<std::uint16_t>(
                offset[static_cast<std::size_t>(len)] + h.count[static_cast<std::size_t>(len)]);
        std::array<unsigned, 16> next{};
        unsigned code = 0;
        for (int len = 1; len < 16; ++len) {
            code = (code + h.count[static_cast<std::size_t>(len - 1)]) << 1;
            next[static_cast<std::size_t>(len)] = code;
        }
        for (int s = 0; s < n; ++s) {
            const unsigned len = lengths[s];
            if (len == 0)
                continue;
            h.symbols[offset[len]++] = static_cast<std::uint16_t>(s);
            const unsigned c = next[len]++;
            if (len > kFastBits)
                continue;
            unsigned reversed = 0;
            for (unsigned i = 0; i < len; ++i)
                reversed |= ((c >> i) & 1u) << (len - 1 - i);
            for (unsigned r = reversed; r < (1u << kFastBits); r += 1u << len)
                h.fast[r] = static_cast<std::uint16_t>(s << 4 | static_cast<int>(len));
        }
    }

    unsigned decode(const Huffman& h)
    {
        const std::uint64_t bits = peek();
        const unsigned e = h.fast[bits & ((1u << kFastBits) - 1)];
        if (e != 0) {
            advance(e & 15u);
            return e >> 4;
        }
        // A code longer than the table: canonical decoding one bit at a time.
        int code = 0, first = 0, index = 0;
        for (int len = 1; len < 16; ++len) {
            code |= static_cast<int>((bits >> (len - 1)) & 1u);
            const int count = h.count[static_cast<std::size_t>(len)];
            if (code - count < first) {
                advance(static_cast<std::size_t>(len));
                return h.symbols[static_cast<std::size_t>(index + (code - first))];
            }
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        throw EPNGError("corrupt compressed band");
    }

    void skipStored()
    {
        pos_ = (pos_ + 7) & ~std::size_t{7};
        const unsigned length = take(16);
        take(16);
        advance(std::size_t{length} * 8);
    }

    void walkFixed()
    {
        std::array<std::uint8_t, 320> lengths{};
        std::fill(lengths.begin(), lengths.begin() + 144, 8);
        std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
        std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
        std::fill(lengths.begin() + 280, lengths.begin() + 288, 8);
        std::fill(lengths.begin() + 288, lengths.begin() + 318, 5);
        build(literals_, lengths.data(), 288);
        build(distances_, lengths.data() + 288, 30);
        walkCodes();
    }

    void walkDynamic()
    {
        const int nLiterals = static_cast<int>(take(5)) + 257;
        const int nDistances = static_cast<int>(take(5)) + 1;
        const int nCodeLengths = static_cast<int>(take(4)) + 4;
        static constexpr std::array<std::uint8_t, 19> order{16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                            11, 4,  12, 3, 13, 2, 14, 1, 15};
        std::array<std::uint8_t, 320> lengths{};
        for (int i = 0; i < nCodeLengths; ++i)
            lengths[order[static_cast<std::size_t>(i)]] = static_cast<std::uint8_t>(take(3));
        build(literals_, lengths.data(), 19);
        lengths.fill(0);
        const int total = nLiterals + nDistances;
        int n = 0;
        while (n < total) {
            const unsigned sym = decode(literals_);
            if (sym < 16) {
                lengths[static_cast<std::size_t>(n++)] = static_cast<std::uint8_t>(sym);
                continue;
            }
            std::uint8_t value = 0;
            int repeat = 0;
            if (sym == 16) {
                if (n == 0)
                    throw EPNGError("corrupt compressed band");
                value = lengths[static_cast<std::size_t>(n - 1)];
                repeat = 3 + static_cast<int>(take(2));
            } else if (sym == 17) {
                repeat = 3 + static_cast<int>(take(3));
            } else {
                repeat = 11 + static_cast<int>(take(7));
            }
            if (n + repeat > total)
                throw EPNGError("corrupt compressed band");
            std::fill_n(lengths.begin() + n, repeat, value);
            n += repeat;
        }
        build(literals_, lengths.data(), nLiterals);
        build(distances_, lengths.data() + nLiterals, nDistances);
        walkCodes();
    }

    void walkCodes()
    {
        static constexpr std::array<std::uint8_t, 29> lengthExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        static constexpr std::array<std::uint8_t, 30> distanceExtra{
            0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
        for (;;) {
            unsigned sym = decode(literals_);
            if (sym < 256)
                continue;
            if (sym == 256)
                return;
            sym -= 257;
            if (sym >= lengthExtra.size())
                throw EPNGError("corrupt compressed band");
            advance(lengthExtra[sym]);
            const unsigned d = decode(distances_);
            if (d >= distanceExtra.size())
                throw EPNGError("corrupt compressed band");
            advance(distanceExtra[d]);
        }
    }

    const std::uint8_t* data_;
    std::size_t limit_;
    std::size_t pos_ = 0;
    Huffman literals_{};
    Huffman distances_{};
};

} // namespace

// ---- Kept state --------------------------------------------------------------------------

// One band's compressor and its compressed bytes.
struct PngBand {
    libdeflate_compressor* compressor = nullptr;
    int level = -1;
    std::vector<std::uint8_t> scratch; // the filters' candidate rows
    std::vector<std::uint8_t> rgb;     // this row and the one above, as RGB
    std::vector<std::uint8_t> out;     // raw deflate stream
    std::size_t outSize = 0;
    std::uint32_t adler = 1;

    PngBand() = default;
    PngBand(const PngBand&) = delete;
    PngBand& operator=(const PngBand&) = delete;
    ~PngBand() { libdeflate_free_compressor(compressor); }

    void useLevel(int l)
    {
        if (compressor != nullptr && level == l)
            return;
        libdeflate_free_compressor(compressor);
        compressor = libdeflate_alloc_compressor(l);
        level = l;
        if (compressor == nullptr)
            throw EPNGError("out of memory for the compressor");
    }
};

struct PngState {
    std::vector<std::uint8_t> filtered; // the filtered rows, each after its filter type byte
    std::array<PngBand, 2> bands;
};

void PngStateDeleter::operator()(PngState* s) const noexcept
{
    delete s;
}

namespace {

void resizeKept(std::vector<std::uint8_t>& v, std::size_t n)
{
    if (v.size() < n)
        v.resize(n);
}

// Filters rows [first, end) of the bitmap into state.filtered.
void filterRows(const Bitmap& b, graphics::RowLayout layout, int first, int end, bool allFilters,
                PngBand& band, std::uint8_t* filtered)
{
    const std::size_t n = static_cast<std::size_t>(b.width()) * kChannels;
    resizeKept(band.scratch, 4 * n);
    resizeKept(band.rgb, 2 * n);
    std::uint8_t* cur = band.rgb.data();
    std::uint8_t* prev = band.rgb.data() + n;
    if (first > 0)
        rowToRgb(b, layout, first - 1, prev);
    else
        std::memset(prev, 0, n);
    for (int y = first; y < end; ++y) {
        rowToRgb(b, layout, y, cur);
        filterRow(cur, prev, n, allFilters, band.scratch.data(),
                  filtered + static_cast<std::size_t>(y) * (n + 1));
        std::swap(cur, prev);
    }
}

// Compresses rows [first, end) as raw deflate into band.out; unless it is the last band,
// its stream is left open and ends on a byte boundary so the next band's follows it.
void compressBand(const Bitmap& b, graphics::RowLayout layout, int first, int end, const PngSettings& s,
                  bool lastBand, PngBand& band, std::uint8_t* filtered)
{
    filterRows(b, layout, first, end, s.allFilters, band, filtered);
    const std::size_t rowBytes = static_cast<std::size_t>(b.width()) * kChannels + 1;
    const std::uint8_t* data = filtered + static_cast<std::size_t>(first) * rowBytes;
    const std::size_t n = static_cast<std::size_t>(end - first) * rowBytes;
    band.useLevel(s.level);
    // Room for the closing empty block and for the walker's reads past the end.
    resizeKept(band.out, libdeflate_deflate_compress_bound(band.compressor, n) + 16);
    band.adler = libdeflate_adler32(1, data, n);
    band.outSize = libdeflate_deflate_compress(band.compressor, data, n, band.out.data(), band.out.size());
    if (band.outSize == 0)
        throw EPNGError("compression failed");
    if (lastBand)
        return;
    std::memset(band.out.data() + band.outSize, 0, 8);
    const DeflateWalker::End e = DeflateWalker(band.out.data(), band.outSize).walk();
    std::uint8_t* o = band.out.data();
    o[e.lastBlockBit >> 3] =
        static_cast<std::uint8_t>(o[e.lastBlockBit >> 3] & ~(1u << (e.lastBlockBit & 7)));
    if ((e.endBit & 7) != 0)
        o[e.endBit >> 3] = static_cast<std::uint8_t>(o[e.endBit >> 3] & ((1u << (e.endBit & 7)) - 1));
    // An empty stored block (three zero header bits, then zeros to the byte boundary,
    // then its length 0 and the length's complement): as zlib's sync flush.
    std::size_t size = (e.endBit + 3 + 7) >> 3;
    std::memset(o + (e.endBit >> 3) + 1, 0, size > (e.endBit >> 3) + 1 ? size - (e.endBit >> 3) - 1 : 0);
    const std::uint8_t marker[4] = {0x00, 0x00, 0xFF, 0xFF};
    std::memcpy(o + size, marker, 4);
    band.outSize = size + 4;
}

// Appends a chunk's length and type; the caller writes its data and then closeChunk.
std::uint8_t* openChunk(std::uint8_t* p, const char* type, std::size_t length)
{
    putBe32(p, static_cast<std::uint32_t>(length));
    std::memcpy(p + 4, type, 4);
    return p + 8;
}

std::uint8_t* closeChunk(std::uint8_t* typeAndData, std::size_t length)
{
    const std::uint32_t crc = libdeflate_crc32(0, typeAndData, length + 4);
    std::uint8_t* end = typeAndData + 4 + length;
    putBe32(end, crc);
    return end + 4;
}

// A chunk's length field holds at most 2^31 - 1.
void checkChunkLength(std::size_t n)
{
    if (n > 0x7FFFFFFFu)
        throw EPNGError("the compressed picture is larger than a PNG chunk holds");
}

int bandCount(const Bitmap& b, const PngSettings& s)
{
    const std::size_t bytes =
        static_cast<std::size_t>(b.width()) * kChannels * static_cast<std::size_t>(b.height());
    if (s.bands < 2 || b.height() < 2 || bytes < 2 * kMinBandBytes)
        return 1;
    return 2;
}

} // namespace

PngSettings capturePngSettings()
{
    // bench/png_writer_bench on screenshots and photos at 1920x1080 and 3840x2160:
    // libdeflate's fastest level over rows filtered among all five filters takes the
    // least CPU time of all levels and gives files 3 to 9 % smaller than scrot's
    // (higher levels save a few per cent more at up to twice the time; the fast filters
    // lose 5 to 10 % on photos). Two bands cost 5 to 20 % more CPU time (the first
    // band's stream is walked to join it) and never gave a shorter wall time on the
    // measuring machine, whose two cores are rarely both idle.
    return {1, true, 1};
}

std::size_t keptPngBytes(const WriterBuffers& buffers)
{
    if (!buffers.png)
        return 0;
    std::size_t n = buffers.png->filtered.capacity();
    for (const PngBand& band : buffers.png->bands)
        n += band.scratch.capacity() + band.rgb.capacity() + band.out.capacity();
    return n;
}

void encodePng(const Bitmap& bitmap, WriterBuffers& buffers)
{
    encodePng(bitmap, buffers, capturePngSettings());
}

void encodePng(const Bitmap& bitmap, WriterBuffers& buffers, const PngSettings& settings)
{
    buffers.used = 0;
    if (bitmap.empty())
        return;
    if (bitmap.width() > kMaxSide || bitmap.height() > kMaxSide)
        throw EPNGError("the picture is larger than PNG readers accept (" + std::to_string(kMaxSide) +
                        " pixels a side)");
    if (settings.level < 0 || settings.level > 12)
        throw EPNGError("no such compression level");
    const graphics::RowLayout layout = rowLayoutOf(bitmap);
    const auto width = static_cast<std::uint32_t>(bitmap.width());
    const auto height = static_cast<std::uint32_t>(bitmap.height());
    const std::size_t rowBytes = std::size_t{width} * kChannels + 1;
    const std::size_t filteredBytes = rowBytes * height;

    try {
        if (!buffers.png)
            buffers.png.reset(new PngState);
        PngState& st = *buffers.png;
        resizeKept(st.filtered, filteredBytes);

        const int bands = bandCount(bitmap, settings);
        if (bands == 1) {
            PngBand& band = st.bands[0];
            filterRows(bitmap, layout, 0, bitmap.height(), settings.allFilters, band, st.filtered.data());
            band.useLevel(settings.level);
            const std::size_t bound = libdeflate_zlib_compress_bound(band.compressor, filteredBytes);
            resizeKept(buffers.output, 8 + 25 + 8 + bound + 12 + 12);
            std::uint8_t* idat = buffers.output.data() + 8 + 25;
            const std::size_t n =
                libdeflate_zlib_compress(band.compressor, st.filtered.data(), filteredBytes, idat + 8, bound);
            if (n == 0)
                throw EPNGError("compression failed");
            checkChunkLength(n);
            buffers.used = static_cast<std::size_t>(closeChunk(openChunk(idat, "IDAT", n) - 4, n) -
                                                    buffers.output.data());
        } else {
            const int split = static_cast<int>(height / 2);
            std::exception_ptr failure;
            const auto lastBand = [&] {
                try {
                    compressBand(bitmap, layout, split, bitmap.height(), settings, true, st.bands[1],
                                 st.filtered.data());
                } catch (...) {
                    failure = std::current_exception();
                }
            };
            std::thread worker;
            try {
                worker = std::thread(lastBand);
            } catch (const std::system_error&) {
                // No thread to be had: both bands on this one.
            }
            try {
                compressBand(bitmap, layout, 0, split, settings, false, st.bands[0], st.filtered.data());
            } catch (...) {
                if (worker.joinable())
                    worker.join();
                throw;
            }
            if (worker.joinable())
                worker.join();
            else
                lastBand();
            if (failure)
                std::rethrow_exception(failure);
            const PngBand& a = st.bands[0];
            const PngBand& b = st.bands[1];
            const std::size_t n = 2 + a.outSize + b.outSize + 4;
            checkChunkLength(n);
            resizeKept(buffers.output, 8 + 25 + 8 + n + 12 + 12);
            std::uint8_t* idat = buffers.output.data() + 8 + 25;
            std::uint8_t* p = openChunk(idat, "IDAT", n);
            *p++ = 0x78; // deflate, 32 KiB window
            *p++ = 0x9C; // no dictionary; the header's check
            std::memcpy(p, a.out.data(), a.outSize);
            p += a.outSize;
            std::memcpy(p, b.out.data(), b.outSize);
            p += b.outSize;
            putBe32(p, adler32Combine(a.adler, b.adler,
                                      filteredBytes - static_cast<std::size_t>(split) * rowBytes));
            buffers.used = static_cast<std::size_t>(closeChunk(idat + 4, n) - buffers.output.data());
        }
    } catch (const std::bad_alloc&) {
        buffers.used = 0;
        throw EPNGError("out of memory for the picture");
    } catch (...) {
        buffers.used = 0;
        throw;
    }

    std::uint8_t* out = buffers.output.data();
    static constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::memcpy(out, signature, 8);
    std::uint8_t* ihdr = openChunk(out + 8, "IHDR", 13);
    putBe32(ihdr, width);
    putBe32(ihdr + 4, height);
    ihdr[8] = 8;  // bits per channel
    ihdr[9] = 2;  // RGB
    ihdr[10] = 0; // deflate
    ihdr[11] = 0; // adaptive filters
    ihdr[12] = 0; // not interlaced
    closeChunk(ihdr - 4, 13);
    std::uint8_t* iend = openChunk(out + buffers.used, "IEND", 0);
    buffers.used = static_cast<std::size_t>(closeChunk(iend - 4, 0) - out);
}
