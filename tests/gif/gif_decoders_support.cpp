// SPDX-License-Identifier: GPL-3.0-or-later
#include "GifDecoders.h"

#include <gif_lib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace gif_test {

namespace {

// Decodes GIF data with two independent readers, giflib in this process and Pillow in a Python
// child process, and copies the results into plain vectors for the tests to compare. For giflib, a
// MemoryReader on the caller's stack feeds the bytes through readFromMemory until the file is
// closed. For Pillow, the scripts print sizes and write bulk data to files beside the input, which
// are read and then removed. Decoding failures are thrown as std::runtime_error.
struct MemoryReader {
    const std::vector<std::uint8_t>* bytes;
    std::size_t position = 0;
};

// giflib's read callback. It copies what is left, up to size, and returns the count; a short count
// tells giflib that the data has ended. The position never passes the end, so the subtraction for
// left cannot wrap.
int readFromMemory(GifFileType* file, GifByteType* into, int size)
{
    auto* reader = static_cast<MemoryReader*>(file->UserData);
    const std::size_t left = reader->bytes->size() - reader->position;
    const std::size_t n = std::min<std::size_t>(left, static_cast<std::size_t>(size));
    std::memcpy(into, reader->bytes->data() + reader->position, n);
    reader->position += n;
    return static_cast<int>(n);
}

// Flattens a colour map to red, green, blue bytes. A null map, as for a frame without its own
// table, gives an empty vector. ColorCount includes the padding entries stored in the file, so
// five colours come back as eight.
std::vector<std::uint8_t> coloursOf(const ColorMapObject* map)
{
    std::vector<std::uint8_t> out;
    if (!map)
        return out;
    for (int i = 0; i < map->ColorCount; ++i) {
        out.push_back(map->Colors[i].Red);
        out.push_back(map->Colors[i].Green);
        out.push_back(map->Colors[i].Blue);
    }
    return out;
}

} // namespace

DecodedGif decodeWithGiflib(const std::vector<std::uint8_t>& file)
{
    MemoryReader reader{&file};
    int error = 0;
    // giflib stores the address of reader as UserData, so reader must live until the file is
    // closed.
    GifFileType* gif = DGifOpen(&reader, readFromMemory, &error);
    if (!gif)
        throw std::runtime_error(std::string("giflib: ") + GifErrorString(error));
    DecodedGif out;
    const int slurped = DGifSlurp(gif);
    // Read the error code now, because closing releases the structure that holds it.
    const int slurpError = gif->Error;
    if (slurped == GIF_OK) {
        out.screenWidth = gif->SWidth;
        out.screenHeight = gif->SHeight;
        out.globalColours = coloursOf(gif->SColorMap);
        for (int i = 0; i < gif->ImageCount; ++i) {
            const SavedImage& image = gif->SavedImages[i];
            DecodedFrame frame;
            frame.left = image.ImageDesc.Left;
            frame.top = image.ImageDesc.Top;
            frame.width = image.ImageDesc.Width;
            frame.height = image.ImageDesc.Height;
            frame.interlaced = image.ImageDesc.Interlace;
            // The raster belongs to giflib and goes away on closing, so it is copied, one byte per
            // pixel.
            frame.indices.assign(image.RasterBits,
                                 image.RasterBits + std::size_t(frame.width) * std::size_t(frame.height));
            frame.colours = coloursOf(image.ImageDesc.ColorMap);
            out.frames.push_back(std::move(frame));
        }
    }
    // Close before throwing, so a failed decode releases the file too. The close writes its own
    // code to error, which is why slurpError is kept apart.
    DGifCloseFile(gif, &error);
    if (slurped != GIF_OK)
        throw std::runtime_error(std::string("giflib: ") + GifErrorString(slurpError));
    return out;
}

// Runs argv[0] with the given arguments, gathers its standard output and returns its exit code, or
// -1 if the pipe cannot be made or the program did not exit normally. argv[0] must be a path,
// since execv does not search PATH. Error output is not captured.
int runProgram(const std::vector<std::string>& argv, std::string* output)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        // The child's standard output becomes the pipe; both original ends can then be closed, as
        // descriptor 1 keeps it open.
        dup2(pipeEnds[1], 1);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        // execv needs an array of pointers ended by null. They point into argv, which stays alive
        // until the program is replaced.
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached only if execv fails. _exit skips the exit handlers and stdio buffers inherited
        // from the test process; 127 is the shell's code for a command that was not found.
        _exit(127);
    }
    // The parent must drop its write end, or read would never see the end of the data.
    close(pipeEnds[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    // Drain the pipe before waiting: a child that fills it blocks until someone reads, and waiting
    // first would hang both.
    while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, std::size_t(n));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // The output is handed over whatever the exit code, so callers can put it in their error text.
    if (output)
        *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<PillowFrame> decodeWithPillow(const std::vector<std::string>& paths)
{
    // For each file: writes FILE.idx (the indices) and FILE.pal (the palette) and
    // prints "width height mode".
    static const char* script = R"(
import sys
from PIL import Image
for p in sys.argv[1:]:
    im = Image.open(p)
    im.load()
    open(p + '.idx', 'wb').write(im.tobytes())
    pal = im.getpalette() or []
    open(p + '.pal', 'wb').write(bytes(pal))
    print(im.size[0], im.size[1], im.mode)
)";
    // With -c, Python puts "-c" in sys.argv[0], so the paths start at sys.argv[1]. One process
    // handles all files, which saves an interpreter start for each.
    std::vector<std::string> argv{"/usr/bin/python3", "-c", script};
    argv.insert(argv.end(), paths.begin(), paths.end());
    std::string output;
    if (runProgram(argv, &output) != 0)
        throw std::runtime_error("Pillow could not decode the files: " + output);
    std::vector<PillowFrame> frames;
    std::size_t pos = 0;
    for (const auto& path : paths) {
        // The script prints one line per file in the order of paths, so stepping line by line
        // pairs each with its path.
        const std::size_t end = output.find('\n', pos);
        const std::string line = output.substr(pos, end - pos);
        pos = end + 1;
        PillowFrame frame;
        char mode[16] = {};
        // The limit of 15 leaves room in mode for the terminating zero.
        std::sscanf(line.c_str(), "%d %d %15s", &frame.width, &frame.height, mode);
        frame.mode = mode;
        frame.indices = readFile(path + ".idx");
        frame.palette = readFile(path + ".pal");
        std::remove((path + ".idx").c_str());
        std::remove((path + ".pal").c_str());
        frames.push_back(std::move(frame));
    }
    return frames;
}

// Wraps ready-made image data in a one-frame GIF with a local colour table. imageData must bring
// its own minimum code size, sub-blocks and zero terminator, since only the file trailer is added
// after it.
std::vector<std::uint8_t> wrapImageData(int width, int height, const std::vector<std::uint8_t>& colours,
                                        const std::vector<std::uint8_t>& imageData)
{
    const int entries = int(colours.size() / 3);
    // Find the smallest table that holds the entries, with at least two. Five entries go from 2 to
    // 4 to 8, which gives bits = 3.
    int bits = 1;
    while ((1 << bits) < entries)
        ++bits;
    auto le16 = [](std::vector<std::uint8_t>& v, int value) {
        v.push_back(std::uint8_t(value & 0xFF));
        v.push_back(std::uint8_t(value >> 8));
    };
    std::vector<std::uint8_t> out{'G', 'I', 'F', '8', '7', 'a'};
    le16(out, width);
    le16(out, height);
    // Three zeros end the screen descriptor: no global table, background 0, no aspect ratio. 0x2C
    // then opens the image descriptor, with left and top at 0.
    out.insert(out.end(), {0x00, 0x00, 0x00, 0x2C, 0, 0, 0, 0});
    le16(out, width);
    le16(out, height);
    // The high bit announces a local table and the low bits hold its size less one: 0x82 for bits
    // = 3.
    out.push_back(std::uint8_t(0x80 | (bits - 1)));
    out.insert(out.end(), colours.begin(), colours.end());
    // The reader expects the full power of two, so five entries gain 3 * (8 - 5) = 9 zero bytes.
    out.insert(out.end(), std::size_t(3 * ((1 << bits) - entries)), 0);
    out.insert(out.end(), imageData.begin(), imageData.end());
    out.push_back(0x3B);
    return out;
}

// Builds a path without creating the file. An unset or empty TMPDIR falls back to /tmp. The
// process id keeps test programs running side by side apart, but the same name within one process
// gives the same path again.
std::string tempPath(const std::string& name)
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/fotomarco-" + std::to_string(getpid()) + "-" + name;
}

// Reads the whole file unchanged; one that cannot be opened yields an empty vector, not an
// exception.
std::vector<std::uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces any existing file. The stream closes on return, so other processes can then read the
// bytes.
void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace gif_test

namespace gif_test {

// Plays the animation on one RGB canvas and keeps a copy after each frame. A frame is drawn over
// what the earlier ones left; its disposal method is recorded but does not alter the canvas.
ComposedAnimation composeWithGiflib(const std::vector<std::uint8_t>& file)
{
    MemoryReader reader{&file};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, readFromMemory, &error);
    if (!gif)
        throw std::runtime_error(std::string("giflib: ") + GifErrorString(error));
    // Closes the file on every way out, including the throw inside the pixel loop. The error text
    // for a failed slurp is built before this destructor runs.
    struct Close {
        GifFileType* gif;
        ~Close()
        {
            int e = 0;
            DGifCloseFile(gif, &e);
        }
    } close{gif};
    if (DGifSlurp(gif) != GIF_OK)
        throw std::runtime_error(std::string("giflib: ") + GifErrorString(gif->Error));
    ComposedAnimation out;
    out.width = gif->SWidth;
    out.height = gif->SHeight;
    // giflib keeps extensions that follow the last image here, apart from those saved with a
    // frame.
    for (int i = 0; i < gif->ExtensionBlockCount; ++i) {
        const ExtensionBlock& b = gif->ExtensionBlocks[i];
        // The length is checked before the bytes are compared, and a following block must exist
        // because the loop count sits there.
        if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
            std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0 && i + 1 < gif->ExtensionBlockCount) {
            const ExtensionBlock& data = gif->ExtensionBlocks[i + 1];
            // The data block holds 1 and then the count with the low byte first, so 1, 0x2C, 0x01
            // means 300.
            if (data.ByteCount == 3 && data.Bytes[0] == 1)
                out.loopCount = data.Bytes[1] | data.Bytes[2] << 8;
        }
    }
    // Three bytes per pixel, starting black, so places no frame covers stay black.
    std::vector<std::uint8_t> canvas(std::size_t(out.width) * std::size_t(out.height) * 3, 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        // The loop block comes before the first frame and so is saved with it.
        for (int k = 0; k + 1 < image.ExtensionBlockCount; ++k) {
            const ExtensionBlock& b = image.ExtensionBlocks[k];
            if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
                std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0) {
                const ExtensionBlock& data = image.ExtensionBlocks[k + 1];
                if (data.ByteCount == 3 && data.Bytes[0] == 1)
                    out.loopCount = data.Bytes[1] | data.Bytes[2] << 8;
            }
        }
        GraphicsControlBlock gcb{};
        // These defaults stand for a frame without a graphics control block: no index is
        // transparent, disposal is -1 and the delay is 0.
        int transparent = NO_TRANSPARENT_COLOR;
        int disposal = -1, delay = 0;
        if (DGifSavedExtensionToGCB(gif, i, &gcb) == GIF_OK) {
            for (int k = 0; k < image.ExtensionBlockCount; ++k)
                if (image.ExtensionBlocks[k].Function == GRAPHICS_EXT_FUNC_CODE) {
                    transparent = gcb.TransparentColor;
                    disposal = gcb.DisposalMode;
                    delay = gcb.DelayTime;
                }
        }
        // A frame's own table takes precedence over the global one. With neither, map is null,
        // which matters only once a visible pixel has to be drawn.
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        const GifImageDesc& d = image.ImageDesc;
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                const int index = image.RasterBits[std::size_t(y) * std::size_t(d.Width) + std::size_t(x)];
                const int cx = d.Left + x, cy = d.Top + y;
                // Transparent pixels leave the canvas alone, and parts of a frame outside the
                // screen are cut off. This comes before the table check, so a transparent index
                // may lie beyond the table.
                if (index == transparent || cx >= out.width || cy >= out.height)
                    continue;
                if (!map || index >= map->ColorCount)
                    throw std::runtime_error("index outside the colour table");
                std::uint8_t* px =
                    canvas.data() + (std::size_t(cy) * std::size_t(out.width) + std::size_t(cx)) * 3;
                px[0] = map->Colors[index].Red;
                px[1] = map->Colors[index].Green;
                px[2] = map->Colors[index].Blue;
            }
        // push_back copies the canvas, so later frames do not change this picture.
        out.frames.push_back(canvas);
        out.delays.push_back(delay);
        out.disposals.push_back(disposal);
        // These are the frame's own dimensions, which may be smaller than the canvas.
        out.widths.push_back(d.Width);
        out.heights.push_back(d.Height);
    }
    return out;
}

// Lets Pillow compose the frames and reads them back as RGB. The script prints the size and loop
// count, with -1 if there is none, and then one duration per frame; the pixels go to a .rgb file
// beside the input.
ComposedAnimation composeWithPillow(const std::string& path)
{
    static const char* script = R"(
import sys
from PIL import Image, ImageSequence
im = Image.open(sys.argv[1])
frames = []
out = open(sys.argv[1] + '.rgb', 'wb')
print(im.size[0], im.size[1], im.info.get('loop', -1))
for f in ImageSequence.Iterator(im):
    out.write(f.convert('RGB').tobytes())
    print(f.info.get('duration', 0))
out.close()
)";
    std::string output;
    if (runProgram({"/usr/bin/python3", "-c", script, path}, &output) != 0)
        throw std::runtime_error("Pillow could not decode " + path + ": " + output);
    ComposedAnimation out;
    const char* text = output.c_str();
    int consumed = 0;
    // %n stores how many characters were used, so the next scan can start there. It is not counted
    // in sscanf's result, hence the comparison with 1 below.
    std::sscanf(text, "%d %d %d%n", &out.width, &out.height, &out.loopCount, &consumed);
    text += consumed;
    int duration = 0;
    while (std::sscanf(text, "%d%n", &duration, &consumed) == 1) {
        // Pillow gives milliseconds and GIF counts hundredths of a second. Adding 5 rounds to the
        // nearest, so 48 becomes 5.
        out.delays.push_back((duration + 5) / 10);
        text += consumed;
    }
    const std::vector<std::uint8_t> rgb = readFile(path + ".rgb");
    std::remove((path + ".rgb").c_str());
    const std::size_t size = std::size_t(out.width) * std::size_t(out.height) * 3;
    // Cut the data into whole frames and drop an incomplete tail. Without the test for size, an
    // empty canvas would satisfy the condition for ever.
    for (std::size_t i = 0; size > 0 && (i + 1) * size <= rgb.size(); ++i)
        out.frames.emplace_back(rgb.begin() + std::ptrdiff_t(i * size),
                                rgb.begin() + std::ptrdiff_t((i + 1) * size));
    return out;
}

} // namespace gif_test
