#include "platform/files/FileTransfer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace FileTransferSystem
{
enum class RenameOutcome { renamed, otherFileSystem, refused };
RenameOutcome renamePathWithoutReplacing (const char* from, const char* to);

/** Bytes asked of one copy call: large, so that a copy runs at disk speed, and one progress report each. */
constexpr size_t chunkSize = 8 * 1024 * 1024;

/** The temporaries of copies and saves: hidden, and an extension no recording or sound has. */
constexpr const char* temporaryPrefix = ".fvcopy-";
constexpr const char* savePrefix = ".fvsave-";
constexpr const char* temporarySuffix = ".part";
/** Between prefix and suffix: a random 32-bit number in eight lower-case hexadecimal digits. */
constexpr size_t temporaryDigits = 8;
constexpr int temporaryNameAttempts = 100;

/** Whether name is exactly what createTemporary makes with prefix: nothing else is ever taken
    for a temporary of this program, however alike. */
bool isTemporaryName (const char* name, const char* prefix)
{
    const auto prefixLength = std::strlen (prefix);

    if (std::strlen (name) != prefixLength + temporaryDigits + std::strlen (temporarySuffix)
        || std::strncmp (name, prefix, prefixLength) != 0
        || std::strcmp (name + prefixLength + temporaryDigits, temporarySuffix) != 0)
        return false;

    const auto* digits = name + prefixLength;
    return std::all_of (digits, digits + temporaryDigits, [] (char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool isTemporaryName (const char* name)
{
    return isTemporaryName (name, temporaryPrefix) || isTemporaryName (name, savePrefix);
}

bool isSameFile (const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/** Closes a descriptor when it goes out of scope. */
struct Descriptor
{
    explicit Descriptor (int descriptor) : fd (descriptor) {}
    ~Descriptor() { if (fd >= 0) ::close (fd); }
    Descriptor (const Descriptor&) = delete;
    Descriptor& operator= (const Descriptor&) = delete;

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

/** How the bytes are moved, best first; a file pair that refuses one falls back to the next. */
enum class Method { kernelCopy, sendFile, readWrite };

bool isRefusedBetweenTheseFiles (int error)
{
    return error == EXDEV || error == ENOSYS || error == EINVAL || error == EOPNOTSUPP || error == EBADF;
}

/** One chunk from the current offset of in to that of out: its size, 0 at the end, -1 on failure. */
ssize_t copyChunk (int in, int out, Method& method, std::vector<char>& buffer)
{
    for (;;)
    {
        ssize_t done;

        if (method == Method::kernelCopy)
            done = ::copy_file_range (in, nullptr, out, nullptr, chunkSize, 0);
        else if (method == Method::sendFile)
            done = ::sendfile (out, in, nullptr, chunkSize);
        else
        {
            buffer.resize (chunkSize);
            done = ::read (in, buffer.data(), buffer.size());

            if (done > 0 && ! writeAll (out, buffer.data(), done))
                return -1;
        }

        if (done >= 0)
            return done;

        if (errno == EINTR)
            continue;

        // A failed call moved no offset, so the next method goes on from where this one stood.
        if (method == Method::readWrite || ! isRefusedBetweenTheseFiles (errno))
            return -1;

        method = method == Method::kernelCopy ? Method::sendFile : Method::readWrite;
    }
}

/** Copies every byte of in to out in chunks, reporting each; false on failure or when stopped. */
bool copyContents (int in, int out, const FileTransfer::ChunkProgress& progress)
{
    Method method = Method::kernelCopy;
    std::vector<char> buffer;
    int64 copied = 0;

    for (;;)
    {
        const auto done = copyChunk (in, out, method, buffer);

        if (done < 0)
            return false;

        if (done == 0)
            return true;

        // Written back while the next chunk is copied, so the flush at the end has little left
        // to wait for (a hint: a file system that ignores it is flushed at the end all the same).
        ::sync_file_range (out, copied, done, SYNC_FILE_RANGE_WRITE);
        copied += done;

        if (progress && ! progress (copied))
            return false;
    }
}

/** Locks a temporary just created as fd under path. False when another program's clean-up took
    it for abandoned in the moment between its creation and the lock (that clean-up holds or has
    removed it): the caller then takes another name. Never waits for the lock. */
bool lockAsOwn (int fd, const std::string& path)
{
    struct stat opened {}, named {};
    return ::flock (fd, LOCK_EX | LOCK_NB) == 0 && ::fstat (fd, &opened) == 0
           && ::lstat (path.c_str(), &named) == 0 && isSameFile (opened, named);
}

/** A new temporary in folder, created exclusively and locked for as long as the copy holds it
    open (the lock tells a running copy from one that ended part-way). A name already taken by
    anything (a FIFO, a link, another program's file) is never opened, only passed over for
    another. The owner may always write it, so that the clean-up can try its lock without opening
    it for reading; the mode is set when the copy is named. */
int createTemporary (const std::string& folder, mode_t mode, std::string& path, const char* prefix = temporaryPrefix)
{
    std::random_device entropy;

    for (int attempt = 0; attempt < temporaryNameAttempts; ++attempt)
    {
        char name[32];
        std::snprintf (name, sizeof (name), "%s%08x%s", prefix, (unsigned) entropy(), temporarySuffix);
        path = folder + "/" + name;
        const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, mode | S_IWUSR);

        if (fd >= 0 && lockAsOwn (fd, path))
            return fd;

        if (fd >= 0)
            ::close (fd);
        else if (errno != EEXIST)
            return -1;
    }

    return -1;
}

/** Removes the entry name of the folder open as folderFd when it is a temporary that no running
    copy or save holds. Never blocks and never follows the name: it is looked at with lstat, and
    only a regular file is opened, without waiting and for writing only, to try the lock that its
    copy or save holds while it runs (this process's own too: a lock belongs to one opening). */
void removeIfAbandoned (int folderFd, const char* name)
{
    struct stat named {};

    if (! isTemporaryName (name) || ::fstatat (folderFd, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || ! S_ISREG (named.st_mode))
        return;

    Descriptor probe (::openat (folderFd, name, O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    struct stat opened {};

    // Checked again on what was opened: the name may have been replaced since it was looked at.
    if (probe.fd < 0 || ::fstat (probe.fd, &opened) != 0 || ! S_ISREG (opened.st_mode) || ! isSameFile (named, opened))
        return;

    if (::flock (probe.fd, LOCK_EX | LOCK_NB) == 0)
        ::unlinkat (folderFd, name, 0);
}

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
void readAhead (const File& file)
{
    struct stat status {};
    const auto* path = file.getFullPathName().toRawUTF8();

    if (::lstat (path, &status) != 0 || ! S_ISREG (status.st_mode))
        return;

    const int fd = ::open (path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);

    if (fd < 0)
        return;

    ::posix_fadvise (fd, 0, 0, POSIX_FADV_WILLNEED);
    ::close (fd);
}

UnnamedCopy::UnnamedCopy (int descriptor, std::string temporaryPath, const File& destinationFile, const struct timespec times[2],
                          mode_t mode)
    : fd (descriptor), temporary (std::move (temporaryPath)), destination (destinationFile), sourceTimes { times[0], times[1] },
      sourceMode (mode)
{
}

UnnamedCopy::~UnnamedCopy()
{
    if (! named && ! temporary.empty())
        ::unlink (temporary.c_str());

    ::close (fd);   // only now: the lock held the temporary against other copies' clean-up
}

bool UnnamedCopy::name()
{
    using namespace FileTransferSystem;
    ::fchmod (fd, sourceMode);
    ::futimens (fd, sourceTimes);

    // On the disk before it has its name: a crash after the rename finds the whole file.
    named = ::fdatasync (fd) == 0
            && renamePathWithoutReplacing (temporary.c_str(), destination.getFullPathName().toRawUTF8()) == RenameOutcome::renamed;

    if (! named)
    {
        ::unlink (temporary.c_str());
        temporary.clear();   // gone: the name may be another copy's by the time this one is destroyed
    }

    return named;
}

std::unique_ptr<UnnamedCopy> copyToTemporary (const File& source, const File& destination, const ChunkProgress& progress)
{
    using namespace FileTransferSystem;
    // Not waiting at the opening: a FIFO or a device under a recording's name is refused, not waited on.
    Descriptor in (::open (source.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};

    if (in.fd < 0 || ::fstat (in.fd, &status) != 0 || ! S_ISREG (status.st_mode))
        return {};

    const auto folder = destination.getParentDirectory();
    removeAbandonedCopies (folder);
    struct stat existing {};

    if (::lstat (destination.getFullPathName().toRawUTF8(), &existing) == 0)
        return {};   // never replaced: no need to copy a byte

    std::string temporary;
    const int out = createTemporary (folder.getFullPathName().toStdString(), status.st_mode & 0666, temporary);

    if (out < 0)
        return {};

    const struct timespec times[2] = { status.st_atim, status.st_mtim };
    std::unique_ptr<UnnamedCopy> copy (new UnnamedCopy (out, std::move (temporary), destination, times, status.st_mode & 0666));

    if (! copyContents (in.fd, out, progress))
        return {};   // the copy's destructor removes the temporary

    return copy;
}

BackgroundNaming::BackgroundNaming (std::unique_ptr<UnnamedCopy> copy)
    : destination (copy != nullptr ? copy->getDestination() : File()), done (copy == nullptr)
{
    if (copy != nullptr)
        outcome = std::async (std::launch::async, [c = std::move (copy)] { return c->name(); });
}

BackgroundNaming::BackgroundNaming (BackgroundNaming&& other) noexcept
{
    *this = std::move (other);
}

BackgroundNaming& BackgroundNaming::operator= (BackgroundNaming&& other)
{
    wait();
    outcome = std::move (other.outcome);
    destination = other.destination;
    done = std::exchange (other.done, true);
    named = std::exchange (other.named, true);
    other.destination = File();
    return *this;
}

BackgroundNaming::~BackgroundNaming()
{
    wait();
}

bool BackgroundNaming::wait()
{
    if (! done)
    {
        named = outcome.get();
        done = true;
        destination = File();
    }

    return named;
}

bool copyFileExclusive (const File& source, const File& destination, const ChunkProgress& progress)
{
    const auto copy = copyToTemporary (source, destination, progress);
    return copy != nullptr && copy->name();
}

bool isCopyTemporary (const File& file)
{
    return FileTransferSystem::isTemporaryName (file.getFileName().toRawUTF8(), FileTransferSystem::temporaryPrefix);
}

bool isSaveTemporary (const File& file)
{
    return FileTransferSystem::isTemporaryName (file.getFileName().toRawUTF8(), FileTransferSystem::savePrefix);
}

bool isTransferTemporary (const File& file)
{
    struct stat status {};
    return (isCopyTemporary (file) || isSaveTemporary (file)) && ::lstat (file.getFullPathName().toRawUTF8(), &status) == 0
           && S_ISREG (status.st_mode);
}

void removeAbandonedCopies (const File& folder)
{
    using namespace FileTransferSystem;
    const int folderFd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);

    if (folderFd < 0)
        return;

    // One listing for both kinds of temporary: this runs before every copy and save into the folder.
    const std::unique_ptr<DIR, int (*) (DIR*)> listing (::fdopendir (folderFd), ::closedir);

    if (listing == nullptr)
    {
        ::close (folderFd);
        return;
    }

    while (const auto* entry = ::readdir (listing.get()))
        removeIfAbandoned (folderFd, entry->d_name);
}

SaveTemporary::SaveTemporary (const File& destinationFile) : destination (destinationFile)
{
    const auto folder = destination.getParentDirectory();
    removeAbandonedCopies (folder);
    std::string path;
    fd = FileTransferSystem::createTemporary (folder.getFullPathName().toStdString(), 0666, path, FileTransferSystem::savePrefix);

    if (fd >= 0)
        file = File (String::fromUTF8 (path.c_str()));
}

SaveTemporary::~SaveTemporary()
{
    if (fd >= 0 && ! replaced)
        ::unlink (file.getFullPathName().toRawUTF8());

    if (fd >= 0)
        ::close (fd);   // only now: the lock held the temporary against other saves' clean-up
}

bool SaveTemporary::replaceDestination()
{
    // Not flushed first, unlike a copy: a save is made again from a source it leaves untouched, and
    // waiting for the disk would cost the save as long again as its writing (a rename over an
    // existing file is committed by ext4 and its kind only after the new bytes are written).
    replaced = fd >= 0 && ::rename (file.getFullPathName().toRawUTF8(), destination.getFullPathName().toRawUTF8()) == 0;
    return replaced;
}

bool moveReplacing (const File& finished, const File& destination)
{
    using namespace FileTransferSystem;
    const auto* from = finished.getFullPathName().toRawUTF8();

    if (::rename (from, destination.getFullPathName().toRawUTF8()) == 0)
        return true;

    if (errno != EXDEV)
        return false;

    Descriptor in (::open (from, O_RDONLY | O_CLOEXEC));
    SaveTemporary beside (destination);

    if (in.fd < 0 || ! beside.isValid() || ! copyContents (in.fd, beside.getDescriptor(), {}) || ! beside.replaceDestination())
        return false;

    ::unlink (from);
    return true;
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
