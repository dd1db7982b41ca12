// SPDX-License-Identifier: GPL-3.0-or-later
// Files are replaced whole or not at all: a failed write (full disk, encoder error) keeps
// what was there, leaves no partial or temporary file, and a link stays a link; a writer
// killed half way leaves nothing, and what an earlier crash left is cleared.

#include "graphics/AtomicFile.h"
#include "graphics/Exceptions.h"
#include "tests/graphics/PillowOracle.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using graphics::AtomicFile;
using graphics::writeFileAtomically;

namespace {

std::string contentOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void put(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::size_t entries(const fs::path& folder)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
}

// A disk with room for `bytes` per file, as a full disk looks to a writer: writes past it
// fail with EFBIG instead of ENOSPC, the same path through the code.
class FullDisk {
public:
    explicit FullDisk(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FullDisk()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldSignal_);
    }

private:
    rlimit old_{};
    void (*oldSignal_)(int) = nullptr;
};

} // namespace

TEST(AtomicFileTest, FailedWriteKeepsWhatWasThere)
{
    testsupport::TempDir dir;
    const fs::path file = dir.path() / "captura.gif";
    const fs::path link = dir.path() / "enlace.gif";
    const std::string big(64 * 1024, 'n');

    struct Case {
        const char* name;
        bool exists;  // a file was there before
        bool viaLink; // written through a symbolic link to it
        bool fullDisk;
    };
    const Case cases[] = {
        {"new file, full disk", false, false, true},
        {"existing file, full disk", true, false, true},
        {"existing file through a link, full disk", true, true, true},
        {"existing file, writer gives up before the end", true, false, false},
        {"existing file through a link, writer gives up", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(file);
        fs::remove(link);
        if (c.exists)
            put(file, "old");
        if (c.viaLink)
            fs::create_symlink("captura.gif", link);
        const fs::path path = c.viaLink ? link : file;
        const std::size_t before = entries(dir.path());
        if (c.fullDisk) {
            FullDisk disk(1000);
            try {
                writeFileAtomically(path.string(), big.data(), big.size());
                ADD_FAILURE() << "a write past the end of the disk succeeded";
            } catch (const graphics::EStreamWriteError& e) {
                EXPECT_NE(std::string(e.what()).find("File too large"), std::string::npos) << e.what();
            }
        } else {
            AtomicFile partial(path.string());
            partial.write(big.data(), 100);
        }
        EXPECT_EQ(entries(dir.path()), before);
        EXPECT_EQ(fs::exists(file), c.exists);
        if (c.exists) {
            EXPECT_EQ(contentOf(file), "old");
        }
        if (c.viaLink) {
            EXPECT_TRUE(fs::is_symlink(link));
        }
    }
}

TEST(AtomicFileTest, ReplacesTheLinkTargetAndKeepsItsPermissions)
{
    testsupport::TempDir dir;
    fs::create_directory(dir.path() / "real");
    const fs::path target = dir.path() / "real" / "foto.jpg";
    put(target, "old content");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const fs::path link = dir.path() / "foto.jpg";
    fs::create_symlink("real/foto.jpg", link);

    writeFileAtomically(link.string(), "new", 3);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(contentOf(target), "new");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(entries(dir.path() / "real"), 1u);

    // A dangling link gets its file; a directory is refused with the reason.
    fs::remove(target);
    writeFileAtomically(link.string(), "abc", 3);
    EXPECT_EQ(contentOf(target), "abc");
    try {
        writeFileAtomically((dir.path() / "real").string(), "x", 1);
        ADD_FAILURE() << "a directory was written over";
    } catch (const graphics::EFileCreateError& e) {
        EXPECT_NE(std::string(e.what()).find("Is a directory"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(fs::is_directory(dir.path() / "real"));
}

// Where the file system offers unnamed files (ext4, tmpfs, xfs, btrfs), the file being
// written has no name: a process killed in the middle of a write leaves nothing.
TEST(AtomicFileTest, AFileBeingWrittenHasNoNameSoAKilledWriterLeavesNothing)
{
    testsupport::TempDir dir;
    if (const int probe = ::open(dir.path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600); probe >= 0)
        ::close(probe);
    else
        GTEST_SKIP() << "no unnamed files on " << dir.path();
    const fs::path file = dir.path() / "grabacion.gif";
    {
        AtomicFile writing(file.string());
        writing.write("GIF89a", 6);
        EXPECT_EQ(entries(dir.path()), 0u) << "a name is visible while the file is written";
        writing.write("rest", 4);
        writing.commit();
    }
    EXPECT_EQ(contentOf(file), "GIF89arest");
    EXPECT_EQ(entries(dir.path()), 1u);

    // A writer killed with SIGKILL half way through.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        AtomicFile killed((dir.path() / "otra.gif").string());
        const std::string data(100000, 'x');
        killed.write(data.data(), data.size());
        [[maybe_unused]] const auto n = ::write(ready[1], "1", 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    EXPECT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(entries(dir.path()), 1u);
    EXPECT_TRUE(fs::exists(file));
}
// Where a crash did leave a temporary file (a file system without unnamed files), it is
// removed at the next start once it is old; nothing else in the folder is touched.
TEST(AtomicFileTest, OnlyOurOwnStaleTemporaryFilesAreRemoved)
{
    testsupport::TempDir dir;
    const auto aged = [&](const char* name, long long ageSeconds) {
        const fs::path p = dir.path() / name;
        put(p, "x");
        timespec times[2]{};
        times[0].tv_sec = times[1].tv_sec = ::time(nullptr) - ageSeconds;
        ::utimensat(AT_FDCWD, p.c_str(), times, 0);
        return p;
    };
    constexpr long long kDay = 24 * 60 * 60;
    const fs::path stale = aged(".fotomarco-0123456789.tmp", 2 * kDay);
    const fs::path fresh = aged(".fotomarco-abcdefghij.tmp", 60); // a capture being written now
    const fs::path capture = aged("captura.png", 3 * kDay);
    const fs::path otherTool = aged(".otra-0123456789.tmp", 3 * kDay);
    const fs::path wrongShape = aged(".fotomarco-ABCDEFGHIJ.tmp", 3 * kDay);
    const fs::path longer = aged(".fotomarco-0123456789a.tmp", 3 * kDay);
    fs::create_directory(dir.path() / ".fotomarco-aaaaaaaaaa.tmp");
    fs::create_symlink("captura.png", dir.path() / ".fotomarco-bbbbbbbbbb.tmp");
    timespec old[2]{};
    old[0].tv_sec = old[1].tv_sec = ::time(nullptr) - 3 * kDay;
    ::utimensat(AT_FDCWD, (dir.path() / ".fotomarco-bbbbbbbbbb.tmp").c_str(), old, AT_SYMLINK_NOFOLLOW);

    EXPECT_EQ(graphics::removeStaleTemporaries(dir.path().string()), 1);
    EXPECT_FALSE(fs::exists(stale));
    for (const fs::path& kept : {fresh, capture, otherTool, wrongShape, longer})
        EXPECT_TRUE(fs::exists(kept)) << kept;
    EXPECT_TRUE(fs::is_directory(dir.path() / ".fotomarco-aaaaaaaaaa.tmp"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / ".fotomarco-bbbbbbbbbb.tmp"));
    EXPECT_EQ(graphics::removeStaleTemporaries((dir.path() / "no-such-folder").string()), 0);
}
