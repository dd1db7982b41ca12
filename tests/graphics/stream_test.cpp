// SPDX-License-Identifier: GPL-3.0-or-later
#include "graphics/Exceptions.h"
#include "graphics/Picture.h"
#include "graphics/Stream.h"
#include "tests/graphics/PillowOracle.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace graphics;

// Exercises the in-memory stream, the all-or-throw write helper, the file stream and a picture's
// save to a file. Two small classes drive the failure paths: ShortStream accepts half of each
// write, so writeBuffer has to notice the shortfall, and FakePicture can throw after its six bytes
// have gone out, so saveToFile is interrupted midway. The file tests work in a temporary directory
// and judge the result by which files exist and how large they are.
TEST(StreamTest, MemoryStreamWritesReadsAndSeeks)
{
    MemoryStream s;
    s.writeBuffer("abcdef", 6);
    s.writeByte('g');
    EXPECT_EQ(s.position(), 7u);
    EXPECT_EQ(s.seek(2, SeekOrigin::Begin), 2);
    // Position 2 lies inside the seven bytes, so XY replaces c and d without changing the length.
    // The seek from the end then gives 7 - 3 = 4.
    s.writeBuffer("XY", 2);
    EXPECT_EQ(std::string(s.bytes().begin(), s.bytes().end()), "abXYefg");
    EXPECT_EQ(s.seek(-3, SeekOrigin::End), 4);
    char buf[8] = {};
    // Eight bytes are asked for but three remain, so the read is short. The zeroed buffer supplies
    // the terminator that EXPECT_STREQ needs.
    EXPECT_EQ(s.read(buf, 8), 3u);
    EXPECT_STREQ(buf, "efg");
    EXPECT_EQ(s.read(buf, 8), 0u);
    EXPECT_EQ(s.seek(-1, SeekOrigin::Current), 6);
    EXPECT_THROW(s.seek(-1, SeekOrigin::Begin), GraphicsError);

    const std::size_t capacity = s.bytes().capacity();
    s.clear();
    EXPECT_TRUE(s.bytes().empty());
    EXPECT_EQ(s.position(), 0u);
    // Clearing drops the contents but must keep the allocation, so a reused stream does not have
    // to grow again.
    EXPECT_EQ(s.bytes().capacity(), capacity);
}

namespace {

// Takes only part of what it is given.
class ShortStream : public Stream {
public:
    // Four bytes count as two, which writeBuffer must refuse; zero bytes count as zero, which is
    // complete.
    std::size_t write(const void*, std::size_t size) override { return size / 2; }
};

class FakePicture : public Picture {
public:
    bool fail = false;
    void assign(Bitmap*) override { changed(); }
    void saveToStream(Stream& stream) override
    {
        progress(ProgressStage::Starting, 0, "Saving...");
        stream.writeBuffer("GIF87a", 6);
        // Thrown after the six bytes are written and before the Ending report, so the save already
        // has partial output to discard.
        if (fail)
            throw EInvalidGraphic("boom");
        progress(ProgressStage::Ending, 100, "Saving...");
    }
};

} // namespace

TEST(StreamTest, WriteBufferInsistsOnEveryByte)
{
    ShortStream s;
    try {
        s.writeBuffer("abcd", 4);
        FAIL();
    } catch (const EStreamWriteError& e) {
        EXPECT_STREQ(e.what(), "Stream write error");
    }
    EXPECT_NO_THROW(s.writeBuffer("", 0));
    // ShortStream overrides write alone, so this is the base class's read, which throws even for
    // zero bytes.
    EXPECT_THROW(s.read(nullptr, 0), GraphicsError);
}

TEST(StreamTest, SaveToFileWritesOrRemovesThePartialFile)
{
    testsupport::TempDir dir;
    const auto path = dir.path() / "out.gif";
    FakePicture picture;
    int progressCalls = 0, changes = 0;
    picture.setOnProgress([&](Picture&, ProgressStage, int, const std::string& m) {
        EXPECT_EQ(m, "Saving...");
        ++progressCalls;
    });
    picture.setOnChange([&](Picture&) { ++changes; });
    picture.saveToFile(path.string());
    EXPECT_EQ(std::filesystem::file_size(path), 6u);
    EXPECT_EQ(progressCalls, 2);
    picture.assign(nullptr);
    EXPECT_EQ(changes, 1);

    // A failed save leaves the earlier file as it was and nothing beside it.
    picture.fail = true;
    EXPECT_THROW(picture.saveToFile(path.string()), EInvalidGraphic);
    EXPECT_EQ(std::filesystem::file_size(path), 6u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    std::filesystem::remove(path);
    // With no earlier file to keep, the failed save must not leave a new one.
    EXPECT_THROW(picture.saveToFile(path.string()), EInvalidGraphic);
    EXPECT_FALSE(std::filesystem::exists(path));

    EXPECT_THROW(picture.saveToFile((dir.path() / "missing" / "x.gif").string()), EFileCreateError);
}

TEST(StreamTest, FileWriteStreamFlushesOnClose)
{
    testsupport::TempDir dir;
    const auto path = dir.path() / "data.bin";
    {
        FileWriteStream s(path.string());
        s.writeBuffer("hello", 5);
        s.close();
        s.close(); // a second close does nothing
    }
    EXPECT_EQ(std::filesystem::file_size(path), 5u);
    {
        FileWriteStream s(path.string()); // truncates
    }
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    // A full device reports the failure at the latest when the buffer is flushed.
    if (std::filesystem::exists("/dev/full")) {
        FileWriteStream s("/dev/full");
        std::vector<char> big(1 << 16, 'x');
        // The failure may show as a short count here or as the exception from close, and either
        // one passes.
        bool failed = s.write(big.data(), big.size()) != big.size();
        try {
            s.close();
        } catch (const EStreamWriteError&) {
            failed = true;
        }
        EXPECT_TRUE(failed);
    }
}
