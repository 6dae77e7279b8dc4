#include "platform/files/FileTransfer.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace FileTransferSystem
{
/** Bytes asked of one copy call or one block read: large, so that a copy runs at disk speed. */
constexpr size_t blockSize = 8 * 1024 * 1024;

/** Closes a descriptor when it goes out of scope. */
struct Descriptor
{
    explicit Descriptor (int descriptor) : fd (descriptor) {}
    ~Descriptor() { if (fd >= 0) ::close (fd); }
    Descriptor (const Descriptor&) = delete;
    Descriptor& operator= (const Descriptor&) = delete;

    /** Closes now and tells whether the last writes were accepted. */
    bool closeChecked()
    {
        const int result = ::close (fd);
        fd = -1;
        return result == 0;
    }

    int fd;
};

bool writeAll (int fd, const char* data, ssize_t size)
{
    while (size > 0)
    {
        const auto written = ::write (fd, data, (size_t) size);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
            return false;

        data += written;
        size -= written;
    }

    return true;
}

/** Copies in large blocks through a buffer, for file systems the kernel cannot copy between. */
bool copyByBlocks (int in, int out, off_t alreadyCopied)
{
    if (::lseek (in, alreadyCopied, SEEK_SET) < 0 || ::lseek (out, alreadyCopied, SEEK_SET) < 0)
        return false;

    std::vector<char> buffer (blockSize);

    for (;;)
    {
        const auto got = ::read (in, buffer.data(), buffer.size());

        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0)
            return false;

        if (got == 0)
            return true;

        if (! writeAll (out, buffer.data(), got))
            return false;
    }
}

/** Copies every byte of in to out: in the kernel while it can, the rest by blocks. */
bool copyContents (int in, int out)
{
    off_t copied = 0;

    for (;;)
    {
        const auto done = ::copy_file_range (in, nullptr, out, nullptr, blockSize, 0);

        if (done > 0)
        {
            copied += done;
            continue;
        }

        if (done == 0)
            return true;

        if (errno == EINTR)
            continue;

        // Not offered between these two files (another file system kind, an old kernel): the
        // copy goes on by blocks from where it stands.
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EBADF)
            return copyByBlocks (in, out, copied);

        return false;
    }
}

bool copyOpened (int in, const struct stat& status, const char* destinationPath)
{
    Descriptor out (::open (destinationPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, status.st_mode & 0666));

    if (out.fd < 0)
        return false;

    bool ok = copyContents (in, out.fd);

    if (ok)
    {
        const struct timespec times[2] = { status.st_atim, status.st_mtim };
        ::futimens (out.fd, times);
    }

    ok = out.closeChecked() && ok;

    if (! ok)
        ::unlink (destinationPath);

    return ok;
}

enum class RenameOutcome { renamed, otherFileSystem, refused };

/** Renames from to to unless something lies at to. */
RenameOutcome renamePathWithoutReplacing (const char* from, const char* to)
{
    if (::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return RenameOutcome::renamed;

    if (errno == EXDEV)
        return RenameOutcome::otherFileSystem;

    if (errno != EINVAL && errno != ENOSYS)
        return RenameOutcome::refused;

    // A file system that cannot be told not to replace: a hard link refuses an existing name.
    if (::link (from, to) == 0)
    {
        if (::unlink (from) == 0)
            return RenameOutcome::renamed;

        ::unlink (to);
        return RenameOutcome::refused;
    }

    if (errno == EXDEV)
        return RenameOutcome::otherFileSystem;

    // No links either (a FAT card): look, then rename.
    struct stat existing {};
    if (errno == EEXIST || ::lstat (to, &existing) == 0 || errno != ENOENT)
        return RenameOutcome::refused;

    if (::rename (from, to) == 0)
        return RenameOutcome::renamed;

    return errno == EXDEV ? RenameOutcome::otherFileSystem : RenameOutcome::refused;
}
} // namespace FileTransferSystem

namespace FileTransfer
{
bool copyFileExclusive (const File& source, const File& destination)
{
    using namespace FileTransferSystem;
    Descriptor in (::open (source.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC));
    struct stat status {};

    if (in.fd < 0 || ::fstat (in.fd, &status) != 0 || ! S_ISREG (status.st_mode))
        return false;

    return copyOpened (in.fd, status, destination.getFullPathName().toRawUTF8());
}

MoveResult moveFileNoReplace (const File& source, const File& destination)
{
    using namespace FileTransferSystem;
    const auto* from = source.getFullPathName().toRawUTF8();
    const auto* to = destination.getFullPathName().toRawUTF8();
    const auto outcome = renamePathWithoutReplacing (from, to);

    if (outcome == RenameOutcome::renamed)
        return MoveResult::renamed;

    if (outcome == RenameOutcome::refused || ! copyFileExclusive (source, destination))
        return MoveResult::failed;

    if (! source.deleteFile())
    {
        destination.deleteFile();
        return MoveResult::failed;
    }

    return MoveResult::copied;
}

bool renameWithoutReplacing (const File& source, const File& destination)
{
    using namespace FileTransferSystem;
    return renamePathWithoutReplacing (source.getFullPathName().toRawUTF8(), destination.getFullPathName().toRawUTF8())
           == RenameOutcome::renamed;
}
} // namespace FileTransfer
