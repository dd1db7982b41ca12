// SPDX-License-Identifier: GPL-3.0-or-later
#include "graphics/AtomicFile.h"

#include "graphics/Exceptions.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace graphics {

namespace {

// Builds new file contents in a temporary file in the target's folder and moves them over the
// target with a rename. The constructor resolves the path and opens a descriptor, write() appends
// to it, and commit() syncs, names the file if it has no name yet, closes it and renames it.
// Devices and pipes skip the naming and the rename. Objects destroyed before a successful commit()
// drop their temporary file. The stream class adds a buffer in front of this, and the stale-file
// sweep recognises leftovers by the same name pattern the temporaries are created with.
std::string folderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    // A slash at position 0 is the root itself: "/b" gives "/", where the substring would be
    // empty. "a/b" gives "a".
    return slash == 0 ? "/" : path.substr(0, slash);
}

[[noreturn]] void cannotCreate(const std::string& path, int error)
{
    throw EFileCreateError("Cannot create file \"" + path + "\". " + std::strerror(error));
}

// The path with every symbolic link along its last component followed.
std::string followLinks(const std::string& path)
{
    std::string current = path;
    // The limit of 40 hops ends a loop of links with ELOOP instead of following it forever.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        // A path that doesn't exist also ends the walk, so a dangling link yields the missing file
        // it points to, which can then be created.
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        // Some file systems report size 0 for a link, hence the 4096-byte fallback. readlink adds
        // no terminator, so its return value sets the final length.
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096), '\0');
        const ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
        if (n < 0)
            cannotCreate(path, errno);
        link.resize(static_cast<std::size_t>(n));
        if (link.empty())
            cannotCreate(path, ENOENT);
        // A relative link counts from the folder holding the link, not from the working directory:
        // "/a/x" pointing to "../b" becomes "/a/../b".
        current = link.front() == '/' ? link : folderOf(current) + "/" + link;
    }
    cannotCreate(path, ELOOP);
}

// A short name: the target's own name may already use all the bytes a name can have.
std::string temporaryName(const std::string& folder, unsigned attempt)
{
    static unsigned counter = 0;
    const auto ticks =
        static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    // Clock, process id, call counter and attempt are mixed so that a retry or another process
    // gets a different name. Uniqueness is not guaranteed here; callers create the name
    // exclusively and try again on EEXIST.
    const unsigned long long mix = ticks ^ (static_cast<unsigned long long>(::getpid()) << 32) ^
                                   (static_cast<unsigned long long>(++counter) << 20) ^ attempt;
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string name = folder + "/.fotomarco-";
    unsigned long long v = mix;
    for (int i = 0; i < 10; ++i, v /= 36)
        name += digits[v % 36];
    return name + ".tmp";
}

// These must agree with the prefix, the ten base-36 digits and the suffix that temporaryName()
// writes, or the sweep no longer finds its files.
constexpr char kTemporaryPrefix[] = ".fotomarco-";
constexpr char kTemporarySuffix[] = ".tmp";
constexpr std::size_t kTemporaryLetters = 10;

bool isTemporaryName(const char* name)
{
    const std::size_t prefix = sizeof kTemporaryPrefix - 1;
    const std::size_t suffix = sizeof kTemporarySuffix - 1;
    if (std::strlen(name) != prefix + kTemporaryLetters + suffix ||
        std::strncmp(name, kTemporaryPrefix, prefix) != 0 ||
        std::strcmp(name + prefix + kTemporaryLetters, kTemporarySuffix) != 0)
        return false;
    // Prefix, length and suffix already match here, so only the ten characters between them are
    // left to test.
    for (std::size_t i = prefix; i < prefix + kTemporaryLetters; ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}

// A file system without unnamed files (or a kernel without them) answers with one of these.
bool noUnnamedFiles(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

} // namespace

AtomicFile::AtomicFile(const std::string& path) : target_(followLinks(path))
{
    struct stat st {};
    const bool exists = ::stat(target_.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        cannotCreate(path, EISDIR);
    // Opening a device or pipe directly means write() reaches it at once, and nothing can be
    // undone later.
    if (exists && !S_ISREG(st.st_mode)) {
        fd_ = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd_ < 0)
            cannotCreate(path, errno);
        inPlace_ = true;
        return;
    }
    // The temporary must share the target's folder because rename() can't move a file between file
    // systems.
    const std::string folder = folderOf(target_);
    // The umask applies as to any new file.
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ >= 0)
        unnamed_ = true;
    else if (noUnnamedFiles(errno))
        openNamedTemporary(path, folder);
    else
        cannotCreate(path, errno);
    if (exists)
        ::fchmod(fd_, st.st_mode & 07777); // the replaced file keeps its permissions
}

// O_EXCL makes creation fail if the name is taken, so an existing file is never opened. temporary_
// is emptied on failure, leaving it set only for a file this object created.
void AtomicFile::openNamedTemporary(const std::string& path, const std::string& folder)
{
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        temporary_ = temporaryName(folder, attempt);
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0)
            return;
        temporary_.clear();
        if (errno != EEXIST)
            cannotCreate(path, errno);
    }
    cannotCreate(path, EEXIST);
}

void AtomicFile::linkUnnamed(int fd)
{
    // linkat through /proc needs no privilege (AT_EMPTY_PATH would).
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const std::string folder = folderOf(target_);
    // linkat() refuses to replace an existing name, so the file first gets a temporary one and
    // commit() renames that over the target.
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string name = temporaryName(folder, attempt);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temporary_ = name;
            return;
        }
        if (errno == EEXIST)
            continue;
        if (errno == ENOENT && ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) {
            temporary_ = name; // no /proc mounted
            return;
        }
        throw EStreamWriteError(std::strerror(errno));
    }
    throw EStreamWriteError(std::strerror(EEXIST));
}

AtomicFile::~AtomicFile()
{
    // After commit() has taken the descriptor fd_ is -1, so it is not closed twice. A commit that
    // failed after naming the file still has its temporary removed below.
    if (fd_ >= 0)
        ::close(fd_);
    if (!committed_ && !temporary_.empty())
        ::unlink(temporary_.c_str());
}

void AtomicFile::write(const void* data, std::size_t size)
{
    if (fd_ < 0)
        throw EStreamWriteError(std::strerror(EBADF));
    const auto* p = static_cast<const std::uint8_t*>(data);
    // The system may accept fewer bytes than asked, so the loop continues from where it stopped; a
    // call interrupted by a signal is repeated.
    while (size > 0) {
        const ssize_t done = ::write(fd_, p, size);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            throw EStreamWriteError(std::strerror(errno));
        }
        p += done;
        size -= static_cast<std::size_t>(done);
    }
}

void AtomicFile::commit()
{
    if (fd_ < 0)
        throw EStreamWriteError(std::strerror(EBADF));
    // Taking the descriptor out of fd_ makes this a one-time call: a later write() or commit()
    // raises EBADF, even if this one fails.
    const int fd = fd_;
    fd_ = -1;
    // Data on disk before the name: a crash leaves the old file or the whole new one.
    const bool synced = inPlace_ || ::fsync(fd) == 0 || errno == EINVAL;
    // Saved now because close() may overwrite errno before the sync error is raised.
    const int syncError = errno;
    if (synced && unnamed_) {
        try {
            linkUnnamed(fd);
        } catch (...) {
            ::close(fd);
            throw;
        }
    }
    if (::close(fd) != 0)
        throw EStreamWriteError(std::strerror(errno));
    if (!synced)
        throw EStreamWriteError(std::strerror(syncError));
    if (inPlace_) {
        committed_ = true;
        return;
    }
    // target_ has its links resolved, so the rename replaces the real file and not the link.
    if (::rename(temporary_.c_str(), target_.c_str()) != 0)
        throw EStreamWriteError(std::strerror(errno));
    committed_ = true;
}

void writeFileAtomically(const std::string& path, const void* data, std::size_t size)
{
    AtomicFile file(path);
    file.write(data, size);
    file.commit();
}

AtomicFileStream::AtomicFileStream(const std::string& path) : file_(path)
{
    // The reserved capacity doubles as the flush threshold. write() never inserts beyond it, so
    // the vector doesn't reallocate.
    buffer_.reserve(64 * 1024);
}

std::size_t AtomicFileStream::write(const void* data, std::size_t size)
{
    // Large blocks bypass the buffer, but what is already buffered must go out first to keep the
    // bytes in order.
    if (size >= buffer_.capacity()) {
        flush();
        file_.write(data, size);
        return size;
    }
    // With a capacity of 65536, 60000 bytes held and 10000 arriving, the 60000 are written first
    // and the 10000 start a new buffer.
    if (buffer_.size() + size > buffer_.capacity())
        flush();
    const auto* p = static_cast<const std::uint8_t*>(data);
    buffer_.insert(buffer_.end(), p, p + size);
    return size;
}

void AtomicFileStream::flush()
{
    if (buffer_.empty())
        return;
    file_.write(buffer_.data(), buffer_.size());
    buffer_.clear();
}

// Without this call the buffered tail is never written and the target stays as it was.
void AtomicFileStream::commit()
{
    flush();
    file_.commit();
}

int removeStaleTemporaries(const std::string& folder, long long maxAgeSeconds)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return 0;
    const int dirFd = ::dirfd(dir);
    const long long now = static_cast<long long>(std::time(nullptr));
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (!isTemporaryName(entry->d_name))
            continue;
        struct stat st {};
        // Links are not followed, so a link with a matching name fails the regular-file test and
        // stays. A modification time in the future gives a negative age, which keeps the file when
        // maxAgeSeconds is not negative.
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid() || now - static_cast<long long>(st.st_mtime) <= maxAgeSeconds)
            continue;
        if (::unlinkat(dirFd, entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

} // namespace graphics
