// SPDX-License-Identifier: GPL-3.0-or-later
// fotomarco-encode: turns an image file into the GIF, JPG, BMP or PNG file a capture of it would
// give, through the same code path as the capture (screen-copy bitmap, then the writer).

#include "gif/AnimatedGifEncoder.h"
#include "gif/GIFImage.h"
#include "graphics/Bitmap.h"
#include "imageio/ImageInput.h"
#include "imageio/ImageWriters.h"

#include <QImageReader>
#include <QString>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <jpeglib.h> // after <cstdio>: it needs FILE

namespace {

// Converts image files to GIF, JPG, BMP or PNG from the command line, or a series of frames to one
// animated GIF. The arguments are parsed into a single Options value, which main either hands to
// the animation path or uses itself for one picture. Both paths check the output extension first,
// read the image header to size the heap, then decode into a bitmap and pass that to a writer. Bad
// arguments and unreadable input are reported with status 2, and failures while encoding, which
// arrive as exceptions, with status 1.
constexpr const char* kUsage =
    "Usage: fotomarco-encode [OPTIONS] INPUT OUTPUT.gif|.jpg|.bmp|.png\n"
    "       fotomarco-encode --animate [OPTIONS] FRAME... OUTPUT.gif\n"
    "\n"
    "Reads INPUT (any image Qt reads: PNG, BMP, PPM, JPG...), makes of it the bitmap a\n"
    "screen copy at the given display depth would give, and saves it as a capture does,\n"
    "in the format of OUTPUT's extension.\n"
    "\n"
    "With --animate, makes an animated GIF as a recording does, one frame per FRAME at\n"
    "the given rate (all of one size). FRAME is a list of files, or one numbered name\n"
    "such as frame%04d.png, read from the first number found of 0 to 4 (or --start)\n"
    "up to the first one missing.\n"
    "\n"
    "Options:\n"
    "  --mode N         colour reduction, 0-8 or 10 (default 8):\n"
    "                     8 optimised palette (\"Optimizada\"), 2 256 colours,\n"
    "                     3 four greys, 4 black and white, 6 web palette,\n"
    "                     7 2^B octree colours, 5 256 greys, 1 20 colours, 0 none,\n"
    "                     10 high quality (\"Alta calidad\"): 256 colours of least error\n"
    "  --dither K       error diffusion, 0-6 (default 0, none):\n"
    "                     1 Floyd-Steinberg, 2 Stucki, 3 Sierra, 4 JaJuNi,\n"
    "                     5 Steve Arche, 6 Burkes\n"
    "  --colour-bits B  colours of mode 7 as a power of two, 0-8 (default 8)\n"
    "  --depth D        display depth of the screen copy: 32 or 16 (default 32)\n"
    "  --quality Q      JPG quality, 1-100 (default 80)\n"
    "  --animate        make an animated GIF of the frames (modes 1-8 and 10)\n"
    "  --fps F          frames per second of --animate, 1-50 (default 10)\n"
    "  --start N        first number of a numbered FRAME name\n"
    "  --help           show this text\n"
    "\n"
    "Exit status: 0 saved, 1 the encoder failed, 2 bad arguments or unreadable input.\n";

// Defaults here must agree with those printed in kUsage. Without --animate, input is filled and
// frames stays empty; with it, frames is filled and input stays empty.
struct Options {
    int mode = 8;
    int dither = 0;
    int colourBits = 8;
    int depth = 32;
    int quality = 80;
    bool animate = false;
    int fps = 10;
    int start = -1; // -1: the first of 0 to 4 that exists
    std::vector<std::string> frames;
    std::string input;
    std::string output;
};

// Chosen from the output name alone; besides the writer, it decides which side limit main sets
// before reading the input.
enum class OutputKind { Gif, Jpg, Bmp, Png };

// Makes the heap ready for about `bytes` of image buffers in 2 MiB pages. Fresh memory
// is costly to touch page by page (on virtual machines above all); one run of this
// tool touches several full-size buffers once, so fewer, larger pages save much of
// its time. Large blocks come from the heap instead of separate mappings, and the
// heap is grown once, advised for large pages, and kept.
void prepareHeapForImages(std::size_t bytes)
{
    // Must stay a power of two, since the rounding mask below is built from it.
    constexpr std::uintptr_t kLargePage = 2u << 20;
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    const auto start = reinterpret_cast<std::uintptr_t>(sbrk(0));
    void* block = std::malloc(bytes);
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    // Rounds the old heap end up to a page boundary: 0x5000 becomes 0x200000, while an address
    // already on a boundary stays as it is. The test that follows also covers a block that did not
    // move the heap end, or growth too small to reach the boundary, where the subtraction would
    // wrap round.
    const std::uintptr_t aligned = (start + kLargePage - 1) & ~(kLargePage - 1);
    if (block && end > aligned)
        madvise(reinterpret_cast<void*>(aligned), end - aligned, MADV_HUGEPAGE);
    // The block was needed just to make the heap grow; its space is given back for the image
    // buffers that come later.
    std::free(block);
}

// One line on standard error.
void complain(const std::string& message)
{
    // The message goes in as an argument, not as the format, so a percent sign in a file name
    // prints as it is.
    std::fprintf(stderr, "fotomarco-encode: %s\n", message.c_str());
}

// Accepts a whole decimal number from lowest to highest, both included, and gives nothing
// otherwise.
std::optional<int> parseNumber(const char* text, int lowest, int highest)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // An empty text leaves end at its terminator and would pass as 0 without the first test. The
    // second refuses trailing characters, as in "16x". A number too big for long comes back from
    // strtol as its largest or smallest value, which the range tests refuse.
    if (!*text || *end || value < lowest || value > highest)
        return std::nullopt;
    return int(value);
}

// Parses the command line; returns an error message, or nothing when it is sound.
std::optional<std::string> parseArguments(int argc, char** argv, Options& options, bool& help)
{
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            // Help ends the parsing at once, so mistakes after it go unnoticed, while an error
            // before it has already been returned.
            help = true;
            return std::nullopt;
        }
        if (arg == "--animate") {
            options.animate = true;
            continue;
        }
        struct Numeric {
            const char* name;
            int* value;
            int lowest, highest;
        };
        // Each row points into the caller's options, so a match can be stored without a branch per
        // option. The same pointer tells --depth and --mode apart below, where a range alone is
        // not enough: 24 lies between 16 and 32 but is refused.
        const Numeric numerics[] = {{"--mode", &options.mode, 0, 10},
                                    {"--dither", &options.dither, 0, 6},
                                    {"--colour-bits", &options.colourBits, 0, 8},
                                    {"--depth", &options.depth, 16, 32},
                                    {"--quality", &options.quality, 1, 100},
                                    {"--fps", &options.fps, 1, 50},
                                    {"--start", &options.start, 0, 999'999'999}};
        const Numeric* option = nullptr;
        for (const auto& n : numerics)
            if (arg == n.name)
                option = &n;
        if (option) {
            if (i + 1 >= argc)
                return arg + " needs a value";
            // Takes the next argument whatever it looks like, so "--fps -5" is reported as an
            // invalid value and not as an unknown option. The index has moved on by then, which is
            // why the error text can use argv[i].
            const auto value = parseNumber(argv[++i], option->lowest, option->highest);
            // Mode 9 reduces to a caller's own palette, which a command line cannot give.
            if (!value || (option->value == &options.depth && *value != 16 && *value != 32) ||
                (option->value == &options.mode && *value == 9))
                return "invalid value for " + arg + ": " + argv[i];
            *option->value = *value;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return "unknown option " + arg + " (see --help)";
        } else {
            // A lone "-" also lands here and counts as a file name.
            files.push_back(arg);
        }
    }
    if (options.animate) {
        if (files.size() < 2)
            return "expected FRAME... and OUTPUT (see --help)";
        if (options.mode == 0)
            return "invalid value for --mode: 0 (an animation needs a palette)";
        // The last name is the output and must be taken off before the rest become the frames. The
        // size test above guarantees that at least one frame remains.
        options.output = files.back();
        files.pop_back();
        options.frames = std::move(files);
        return std::nullopt;
    }
    if (files.size() != 2)
        return "expected INPUT and OUTPUT (see --help)";
    options.input = files[0];
    options.output = files[1];
    return std::nullopt;
}

std::optional<OutputKind> outputKindFor(const std::string& path)
{
    // Looks for the last dot in the whole path, so "out.d/picture" yields "d/picture", which
    // matches no format and is refused.
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos)
        return std::nullopt;
    std::string extension = path.substr(dot + 1);
    // Makes "OUT.GIF" equal to "out.gif". The unsigned char parameter matters because tolower is
    // undefined for negative values other than EOF, which plain char can hold for non-ASCII bytes.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (extension == "gif")
        return OutputKind::Gif;
    if (extension == "jpg" || extension == "jpeg")
        return OutputKind::Jpg;
    if (extension == "bmp")
        return OutputKind::Bmp;
    if (extension == "png")
        return OutputKind::Png;
    return std::nullopt;
}

// The numbers from the command line are cast straight to the encoder's enumerations, so
// renumbering an enumerator there would change what --mode or --dither means to users.
void saveGif(graphics::Bitmap& bitmap, const Options& options, const std::string& path)
{
    gif::TGIFImage image;
    image.setReductionMode(gif::ColourReductionMode(options.mode));
    image.setDitherChoice(gif::DitherKind(options.dither));
    image.setColourBits(unsigned(options.colourBits));
    image.assign(&bitmap);
    image.saveToFile(path); // removes a partly written file
}

void saveOutput(OutputKind kind, graphics::Bitmap& bitmap, const Options& options)
{
    // Quality reaches the JPG writer alone, and mode, dither and colour bits the GIF writer alone;
    // for other formats these options are accepted and have no effect.
    switch (kind) {
    case OutputKind::Gif:
        saveGif(bitmap, options, options.output);
        break;
    case OutputKind::Jpg:
        saveJpg(bitmap, QString::fromLocal8Bit(options.output.c_str()), options.quality);
        break;
    case OutputKind::Bmp:
        saveBmp(bitmap, QString::fromLocal8Bit(options.output.c_str()));
        break;
    case OutputKind::Png:
        savePng(bitmap, QString::fromLocal8Bit(options.output.c_str()));
        break;
    }
}

// A numbered frame name: the text around its one "%d" or "%0Nd" ("%%" is a percent
// sign). The name is never handed to printf.
struct NumberedName {
    // For "frame%04d.png" these hold "frame" and ".png", with a width of 4. The width is a
    // minimum: 7 gives "frame0007.png", and 12345 gives "frame12345.png" uncut.
    std::string before, after;
    int width = 0;
    std::string with(int number) const
    {
        std::string digits = std::to_string(number);
        if (int(digits.size()) < width)
            digits.insert(0, std::size_t(width) - digits.size(), '0');
        return before + digits + after;
    }
};

// Nothing when the name holds no number field; an error for a malformed one.
std::optional<NumberedName> numberedName(const std::string& name, std::string& error)
{
    NumberedName result;
    bool found = false;
    // Literal characters go to the text before the number until the field is found, then to the
    // text after it.
    std::string* part = &result.before;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '%') {
            *part += name[i];
            continue;
        }
        if (i + 1 < name.size() && name[i + 1] == '%') {
            *part += '%';
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        int width = 0;
        // The bound on width ends the loop before the multiplication could overflow on a long run
        // of digits. "%4d" and "%04d" both give 4, so both are padded with zeros.
        while (j < name.size() && std::isdigit(static_cast<unsigned char>(name[j])) && width < 100)
            width = width * 10 + (name[j++] - '0');
        // Refuses a second field, a percent sign at the end of the name, any letter other than d,
        // and a width above 18.
        if (found || j >= name.size() || name[j] != 'd' || width > 18) {
            error = "invalid frame number field in " + name + " (expected one %d or %0Nd)";
            return std::nullopt;
        }
        found = true;
        result.width = width;
        part = &result.after;
        i = j;
    }
    if (!found)
        return std::nullopt;
    return result;
}

bool fileExists(const std::string& path)
{
    // Tests existence and not readability, so a frame that exists but cannot be read ends in an
    // error from the reader instead of quietly cutting the animation short.
    return ::access(path.c_str(), F_OK) == 0;
}

// The frame files in order; an error message when there are none.
std::optional<std::string> frameFiles(const Options& options, std::vector<std::string>& files)
{
    files.clear();
    std::string error;
    // A pattern is looked for when there is a single FRAME; several are taken literally. A plain
    // name and a malformed one both give no value, so the error text has to be tested before the
    // value.
    const auto numbered = options.frames.size() == 1 ? numberedName(options.frames[0], error) : std::nullopt;
    if (!error.empty())
        return error;
    if (!numbered) {
        files = options.frames;
        return std::nullopt;
    }
    int first = options.start;
    // Skipped when --start was given. With frame0003.png and frame0004.png on disk, the search
    // stops at 3.
    for (int n = 0; first < 0 && n <= 4; ++n)
        if (fileExists(numbered->with(n)))
            first = n;
    // Nothing was found, so the message below names number 0.
    if (first < 0)
        first = 0;
    // Stops at the first gap: with 3, 4 and 6 present, two frames are used. The upper bound keeps
    // the counter within int.
    for (int n = first; n < 1'000'000'000 && fileExists(numbered->with(n)); ++n)
        files.push_back(numbered->with(n));
    if (files.empty())
        return "no frame " + numbered->with(first);
    return std::nullopt;
}

// Frame i is shown from i / fps seconds on, to the millisecond.
std::int64_t frameTime(std::size_t index, int fps)
{
    // Working from the index keeps rounding from adding up: at 30 frames per second the times are
    // 0, 33, 66 and then 100. Widening comes before the multiplication so that large indexes do
    // not overflow.
    return std::int64_t(index) * 1000 / fps;
}

// Reads and encodes one frame at a time into the same bitmap, so the decoded frames are not all
// held in memory. Returns the exit status of the program.
int animate(const Options& options)
{
    if (outputKindFor(options.output) != OutputKind::Gif) {
        complain("unsupported output type for --animate: " + options.output + " (expected .gif)");
        return 2;
    }
    std::vector<std::string> files;
    if (const auto error = frameFiles(options, files)) {
        complain(*error);
        return 2;
    }
    imageio::ImageInputLimits limits;
    // GIF stores width and height in 16 bits each.
    limits.maxSide = 65535;
    graphics::Bitmap bitmap;
    std::optional<gif::AnimatedGifEncoder> encoder;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const QString input = QString::fromLocal8Bit(files[i].c_str());
        if (i == 0) {
            // Asks for the size without decoding the picture. When it is unknown or over the
            // limit, the heap preparation is skipped and the reader below gives the verdict. A
            // 1920x1080 frame asks for 33,177,600 bytes plus 8 MiB. The first frame is enough,
            // since the others must match its size.
            const QSize size = QImageReader(input).size();
            if (size.isValid() && std::int64_t(size.width()) * size.height() <= limits.maxPixels)
                prepareHeapForImages(std::size_t(size.width()) * std::size_t(size.height()) * 16 +
                                     (8u << 20));
        }
        if (const QString reason = imageio::readImageFile(input, options.depth, limits, bitmap);
            !reason.isEmpty()) {
            complain("cannot read " + files[i] + ": " + reason.toStdString());
            return 2;
        }
        try {
            // The encoder needs the dimensions up front, and they are known once the first frame
            // has been decoded.
            if (!encoder) {
                gif::AnimatedGifSettings settings;
                settings.width = bitmap.width();
                settings.height = bitmap.height();
                settings.mode = gif::ColourReductionMode(options.mode);
                settings.dither = gif::DitherKind(options.dither);
                settings.colourBits = unsigned(options.colourBits);
                encoder.emplace(options.output, settings);
            } else if (bitmap.width() != encoder->width() || bitmap.height() != encoder->height()) {
                complain(files[i] + " is not the size of the first frame (" +
                         std::to_string(encoder->width()) + "x" + std::to_string(encoder->height()) + ")");
                return 2; // the unfinished file goes with the encoder
            }
            encoder->addFrame(bitmap, frameTime(i, options.fps));
        } catch (const std::bad_alloc&) {
            complain("not enough memory to encode " + files[i]);
            return 1;
        } catch (const std::exception& e) {
            complain(e.what());
            return 1;
        }
    }
    try {
        // The end time is where one more frame would begin: three frames at 10 per second start at
        // 0, 100 and 200, and 300 is passed here. The encoder exists at this point because
        // frameFiles refuses an empty list.
        encoder->finish(frameTime(files.size(), options.fps));
    } catch (const std::exception& e) {
        complain(e.what());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    bool help = false;
    // The error is tested before help, because a failed parse leaves help false and the options
    // half filled.
    if (const auto error = parseArguments(argc, argv, options, help)) {
        complain(*error);
        return 2;
    }
    if (help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (options.animate)
        return animate(options);
    // Checked before the input is opened, so a wrong extension costs no decoding.
    const auto kind = outputKindFor(options.output);
    if (!kind) {
        complain("unsupported output type: " + options.output + " (expected .gif, .jpg, .bmp or .png)");
        return 2;
    }

    const QString input = QString::fromLocal8Bit(options.input.c_str());
    const QSize size = QImageReader(input).size();
    imageio::ImageInputLimits limits;
    // Sets the side limit to what the output format can hold, so an oversized picture is refused
    // on reading, with status 2, before any writer starts. BMP and PNG keep the default limit.
    if (*kind == OutputKind::Gif)
        limits.maxSide = 65535;
    else if (*kind == OutputKind::Jpg)
        limits.maxSide = JPEG_MAX_DIMENSION;
    if (size.isValid() && std::int64_t(size.width()) * size.height() <= limits.maxPixels)
        prepareHeapForImages(std::size_t(size.width()) * std::size_t(size.height()) * 12 + (8u << 20));

    graphics::Bitmap bitmap;
    if (const QString reason = imageio::readImageFile(input, options.depth, limits, bitmap);
        !reason.isEmpty()) {
        complain("cannot read " + options.input + ": " + reason.toStdString());
        return 2;
    }

    try {
        saveOutput(*kind, bitmap, options);
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so its handler has to come first for this clearer
        // message to be used.
        complain("not enough memory to encode " + options.input);
        return 1;
    } catch (const std::exception& e) {
        complain(e.what());
        return 1;
    }
    return 0;
}
