// SPDX-License-Identifier: GPL-3.0-or-later
// fotomarco-encode run as a user runs it: outputs decoded by giflib, exit statuses and
// messages for bad arguments, unreadable input and encoder failures.

#include "gif/GIFImage.h"
#include "imageio/ImageConversion.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Starts the encoder as a child process and judges it by its exit status, its messages and the
// files it leaves. encode() does the running; the fixture gives each test a folder of its own, and
// the helpers make input pictures from fixed seeds or damage them on purpose. Results are checked
// by decoding with giflib or by comparing bytes with what the library writes directly. Status 2
// stands for refused arguments or input, 1 for a failure while encoding or writing the output.
struct ToolRun {
    int status = -1;
    std::string output; // standard output and error
};

// fileSizeLimit: bytes a file may grow to in the tool (a full disk without filling one).
ToolRun encode(const std::vector<std::string>& args, rlim_t fileSizeLimit = RLIM_INFINITY)
{
    // Without the variable, "bin" is taken relative to the working directory of the tests.
    const char* dir = std::getenv("FOTOMARCO_BIN_DIR");
    std::vector<std::string> argv{std::string(dir ? dir : "bin") + "/fotomarco-encode"};
    argv.insert(argv.end(), args.begin(), args.end());
    int pipeEnds[2];
    // With no pipe the result keeps status -1, which no test expects.
    if (pipe(pipeEnds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        // Set in the child, so the limit survives execv() and holds for the tool, while the test's
        // own files stay unlimited.
        if (fileSizeLimit != RLIM_INFINITY) {
            // By default this signal kills the process that exceeds the limit. Ignored, which also
            // survives execv(), it lets the write fail with the error "File too large" that the
            // tool can report.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        // Both streams share one pipe, so a message is found whichever stream the tool uses.
        dup2(pipeEnds[1], 1);
        dup2(pipeEnds[1], 2);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        // execv() wants a null-terminated array of pointers; these point into the strings of argv,
        // which must stay unchanged until the call.
        std::vector<char*> raw;
        for (auto& a : argv)
            raw.push_back(a.data());
        raw.push_back(nullptr);
        execv(raw[0], raw.data());
        // Reached when execv() fails. _exit() skips the exit handlers and stream buffers the child
        // inherited from the test program, which would otherwise run or be written twice.
        _exit(127);
    }
    // The parent's copy of the write end must go, or read() below would wait for ever instead of
    // seeing the end of the output.
    close(pipeEnds[1]);
    ToolRun run;
    char buffer[4096];
    ssize_t n;
    // The pipe is drained before waitpid(): a tool blocked on a full pipe would not end, and the
    // two would wait for each other.
    while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        run.output.append(buffer, std::size_t(n));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A tool killed by a signal gives -1, so a crash cannot pass for an exit status.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class FotomarcoEncode : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process number keeps test programs that run at the same time out of each other's
        // folders.
        dir_ = fs::temp_directory_path() / ("fotomarco-encode-test-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

// An image of random colours drawn from `colours` distinct ones.
QImage randomImage(int width, int height, int colours, unsigned seed)
{
    // The fixed seed gives the same picture on each run, so a failure can be repeated.
    std::mt19937 random(seed);
    std::vector<QRgb> palette;
    // Two draws may give the same colour, so `colours` is an upper limit.
    for (int i = 0; i < colours; ++i)
        palette.push_back(qRgb(int(random() % 256), int(random() % 256), int(random() % 256)));
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, palette[random() % palette.size()]);
    return image;
}

// Each pixel's colour as giflib decodes the file.
std::vector<QRgb> decodedColours(const std::string& path, int* width = nullptr)
{
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    EXPECT_NE(gif, nullptr) << GifErrorString(error);
    if (!gif)
        return {};
    // Stays empty when decoding fails or the file does not hold exactly one image, so the caller's
    // comparison fails.
    std::vector<QRgb> out;
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount == 1) {
        const SavedImage& image = gif->SavedImages[0];
        // An image's own colour table takes precedence over the file's shared one.
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        const int count = image.ImageDesc.Width * image.ImageDesc.Height;
        for (int i = 0; i < count; ++i) {
            const GifColorType& c = map->Colors[image.RasterBits[i]];
            out.push_back(qRgb(c.Red, c.Green, c.Blue));
        }
        if (width)
            *width = image.ImageDesc.Width;
    }
    DGifCloseFile(gif, &error);
    return out;
}

std::vector<QRgb> pixelsOf(const QImage& image)
{
    // Row by row with the alpha byte set to 255, as qRgb() does in decodedColours(), so the two
    // lists compare directly.
    std::vector<QRgb> out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            out.push_back(image.pixel(x, y) | 0xFF000000u);
    return out;
}

Bytes readBytes(const std::string& path)
{
    // A file that cannot be opened gives an empty result.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t crc32Of(const std::uint8_t* data, std::size_t size)
{
    // The CRC-32 that PNG chunks carry, worked out bit by bit. `0u - (crc & 1u)` is all ones when
    // the lowest bit is set and zero otherwise, so the polynomial is applied just in the first
    // case.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A small PNG whose header declares width x height pixels.
Bytes pngDeclaring(std::uint32_t width, std::uint32_t height)
{
    // Starts from a valid 1 x 1 picture, so the declared size is the one thing that does not fit
    // the data.
    QImage tiny(1, 1, QImage::Format_RGB32);
    tiny.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    tiny.save(&buffer, "PNG");
    Bytes bytes(png.begin(), png.end());
    // IHDR: length at 8, type at 12, width at 16, height at 20, CRC over type and data at 29.
    for (int i = 0; i < 4; ++i) {
        // PNG numbers have the high byte first: 30000 is 0x7530, stored as 00 00 75 30.
        bytes[16 + i] = std::uint8_t(width >> (24 - 8 * i));
        bytes[20 + i] = std::uint8_t(height >> (24 - 8 * i));
    }
    // 17 bytes are the 4 of the type and the 13 of the header data. Without a matching CRC the
    // file could be refused for its checksum before its size is looked at.
    const std::uint32_t crc = crc32Of(bytes.data() + 12, 17);
    for (int i = 0; i < 4; ++i)
        bytes[29 + i] = std::uint8_t(crc >> (24 - 8 * i));
    return bytes;
}

void writeBytes(const std::string& path, const Bytes& bytes)
{
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // tool opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace

TEST_F(FotomarcoEncode, HostileInputIsRefusedInOneLine)
{
    const QImage image = randomImage(64, 64, 200, 5);
    for (const char* format : {"bmp", "jpg"}) {
        const std::string whole = path(std::string("whole.") + format);
        ASSERT_TRUE(image.save(QString::fromStdString(whole), format));
        Bytes bytes = readBytes(whole);
        // Keeps six tenths of the file: the BMP header still promises all the rows, but the data
        // ends early.
        bytes.resize(bytes.size() * 6 / 10);
        writeBytes(path(std::string("cut.") + format), bytes);
    }
    // 900 and 144 megapixels exceed the limit of 100. The third picture has just 0.7 megapixels
    // and is refused for its width alone.
    writeBytes(path("huge.png"), pngDeclaring(30000, 30000));
    writeBytes(path("big.png"), pngDeclaring(12000, 12000));
    writeBytes(path("wide.png"), pngDeclaring(70000, 10));
    fs::create_directory(path("folder.png"));

    const struct {
        std::string input, output, reason;
    } cases[] = {
        {path("cut.bmp"), "o.bmp", "truncated BMP file"},
        {path("cut.jpg"), "o.gif", "truncated JPEG file"},
        {path("huge.png"), "o.gif", "image too large: 30000x30000"},
        {path("big.png"), "o.bmp", "image too large: 12000x12000 pixels, more than 100 megapixels"},
        {path("wide.png"), "o.gif", "image too large: 70000x10 pixels, the output holds at most 65535"},
        {path("folder.png"), "o.gif", "Is a directory"},
        {path("missing.png"), "o.jpg", "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const ToolRun run = encode({c.input, path(c.output)});
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_NE(run.output.find(c.reason), std::string::npos) << run.output;
        // The first line break must be the last character, which means exactly one line. The check
        // for the reason above has already failed on an empty output.
        EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << "one line: " << run.output;
        EXPECT_FALSE(fs::exists(path(c.output)));
    }

    // Every mode --help offers works; 9 is not offered.
    const std::string input = path("whole.bmp");
    // The picture has at most 200 colours, so even mode 0, which does not reduce them, can store
    // it. Mode 10 is run in GivesTheBytesOfTheCapturePath.
    for (int mode = 0; mode <= 8; ++mode) {
        const ToolRun run = encode({"--mode", std::to_string(mode), input, path("m.gif")});
        EXPECT_EQ(run.status, 0) << mode << ": " << run.output;
        EXPECT_EQ(decodedColours(path("m.gif")).size(), 64u * 64u) << mode;
    }
    EXPECT_EQ(encode({"--mode", "9", input, path("m.gif")}).status, 2);
    EXPECT_NE(encode({"--help"}).output.find("--mode N         colour reduction, 0-8"), std::string::npos);
}

TEST_F(FotomarcoEncode, FullDiskNamesTheReasonAndKeepsTheLinkAndItsFile)
{
    // Noise of this size takes far more than the 2000 bytes allowed below in each of the three
    // formats.
    const std::string input = path("in.png");
    ASSERT_TRUE(randomImage(300, 300, 4000, 6).save(QString::fromStdString(input)));
    for (const char* name : {"old.gif", "old.jpg", "old.bmp"}) {
        SCOPED_TRACE(name);
        const std::string target = path(name);
        const std::string link = path(std::string("link-") + name);
        std::ofstream(target) << "earlier";
        // The link holds a bare name, which is resolved in the link's own folder.
        fs::create_symlink(name, link);
        const ToolRun run = encode({input, link}, 2000);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("File too large"), std::string::npos) << run.output;
        EXPECT_TRUE(fs::is_symlink(link));
        // The old content must survive the failed write, so the tool may not empty the target
        // before the new picture is complete.
        EXPECT_EQ(readBytes(target), (Bytes{'e', 'a', 'r', 'l', 'i', 'e', 'r'}));

        // With room, the link's file gets the picture and the link stays.
        EXPECT_EQ(encode({input, link}).status, 0);
        EXPECT_TRUE(fs::is_symlink(link));
        // The old text had 7 bytes, so this size shows that the picture went through the link into
        // its target.
        EXPECT_GT(fs::file_size(target), 1000u);
    }
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_))
        ++entries;
    // The input, plus a target and a link for each of the three formats: 1 + 3 * 2 = 7.
    EXPECT_EQ(entries, 7u) << "no temporary file left";
}

TEST_F(FotomarcoEncode, KeepsTheColoursOfEachInputFormat)
{
    // Mode 0 keeps up to 256 colours exactly, so the decoded picture equals the input.
    const QImage image = randomImage(61, 37, 150, 1);
    for (const char* format : {"png", "bmp", "ppm"}) {
        const std::string input = path(std::string("in.") + format), output = path("out.gif");
        ASSERT_TRUE(image.save(QString::fromStdString(input), format));
        const ToolRun run = encode({"--mode", "0", input, output});
        ASSERT_EQ(run.status, 0) << format << ": " << run.output;
        int width = 0;
        EXPECT_EQ(decodedColours(output, &width), pixelsOf(image)) << format;
        // The pixel list alone does not tell the row length: 61 x 37 and 37 x 61 both have 2257
        // pixels.
        EXPECT_EQ(width, 61);
    }
}

TEST_F(FotomarcoEncode, GivesTheBytesOfTheCapturePath)
{
    // What the tool writes is what the library writes for the same screen-copy bitmap,
    // at each display depth and with the reduction options passed on.
    const QImage image = randomImage(300, 200, 4000, 2);
    // PNG is lossless, so the tool reads the same pixels that the library gets from `image` below.
    const std::string input = path("in.png");
    ASSERT_TRUE(image.save(QString::fromStdString(input)));
    // The numbers repeat in the library's terms what the options ask of the tool. The first case
    // passes no options and so fixes the defaults: depth 32, mode 8, no dither value other than 0,
    // 8 colour bits.
    struct Case {
        std::vector<std::string> options;
        int depth, mode, dither, bits;
    };
    const Case cases[] = {{{}, 32, 8, 0, 8},
                          {{"--depth", "16", "--mode", "2"}, 16, 2, 0, 8},
                          {{"--mode", "7", "--colour-bits", "3", "--dither", "1"}, 32, 7, 1, 3},
                          {{"--mode", "10"}, 32, 10, 0, 8},
                          {{"--mode", "10", "--dither", "2", "--depth", "16"}, 16, 10, 2, 8}};
    for (const auto& c : cases) {
        auto args = c.options;
        args.push_back(input);
        args.push_back(path("out.gif"));
        const ToolRun run = encode(args);
        ASSERT_EQ(run.status, 0) << run.output;

        // The same steps through the library: cut the picture to the display depth, set the
        // reduction options, assign the bitmap and save to memory.
        graphics::Bitmap bitmap;
        imageio::imageToDeviceBitmap(image, c.depth, bitmap);
        gif::TGIFImage expected;
        expected.setReductionMode(gif::ColourReductionMode(c.mode));
        expected.setDitherChoice(gif::DitherKind(c.dither));
        expected.setColourBits(unsigned(c.bits));
        expected.assign(&bitmap);
        graphics::MemoryStream stream;
        expected.saveToStream(stream);
        // Comparing whole files also catches a changed palette order or compression that decoded
        // pixels would hide.
        EXPECT_EQ(readBytes(path("out.gif")), stream.bytes()) << c.depth << " " << c.mode;
    }
}

TEST_F(FotomarcoEncode, BadArgumentsAndUnreadableInputExitWith2)
{
    const QImage image = randomImage(4, 4, 3, 3);
    const std::string input = path("in.png");
    ASSERT_TRUE(image.save(QString::fromStdString(input)));
    const std::vector<std::string> cases[] = {
        {},
        {input},
        {"--mode", "11", input, path("a.gif")},
        {"--dither", "x", input, path("a.gif")},
        {"--depth", "24", input, path("a.gif")},
        {"--colour-bits"},
        {"--frobnicate", input, path("a.gif")},
        {input, path("a.tiff")},
        {path("missing.png"), path("a.gif")},
        {path("in.png") + ".broken", path("a.gif")},
    };
    // The list above holds just the path; the file has to exist before the loop runs, or this case
    // would repeat the one for a missing file.
    std::ofstream(path("in.png.broken")) << "not an image";
    for (const auto& args : cases) {
        const ToolRun run = encode(args);
        EXPECT_EQ(run.status, 2) << run.output;
        // An empty output would pass the next check: find() gives npos, and size() - 1 wraps round
        // to the same value.
        ASSERT_FALSE(run.output.empty());
        EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << "one line: " << run.output;
        // rfind() with position 0 looks at the start alone, so this asks whether the message
        // begins with the tool's name.
        EXPECT_EQ(run.output.rfind("fotomarco-encode: ", 0), 0u) << run.output;
    }
    EXPECT_FALSE(fs::exists(path("a.gif")));
}

TEST_F(FotomarcoEncode, EncoderFailuresExitWith1AndLeaveNoFile)
{
    const std::string input = path("in.png");
    // 1600 pixels drawn from about 1000 colours hold far more than the 256 a GIF colour table can
    // take, and mode 0 does not reduce them.
    ASSERT_TRUE(randomImage(40, 40, 1000, 4).save(QString::fromStdString(input)));
    ToolRun run = encode({"--mode", "0", input, path("out.gif")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "fotomarco-encode: Color table overflow\n");
    EXPECT_FALSE(fs::exists(path("out.gif")));

    // A missing output folder is a failure to write, status 1, unlike a missing input, which gives
    // 2.
    run = encode({input, path("no/such/folder/out.gif")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("out.gif"), std::string::npos) << run.output;
}

TEST_F(FotomarcoEncode, HelpDescribesTheOptions)
{
    const ToolRun run = encode({"--help"});
    EXPECT_EQ(run.status, 0);
    for (const char* word :
         {"--mode", "--dither", "--colour-bits", "--depth", "OUTPUT.gif", "Exit status", "10 high quality"})
        EXPECT_NE(run.output.find(word), std::string::npos) << word;
}
