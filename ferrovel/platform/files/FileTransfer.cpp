#include "platform/files/FileTransfer.h"

#include <cerrno>
#include <cstdio>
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

/** A new temporary in folder, created exclusively and locked for as long as the copy holds it
    open (the lock tells a running copy from one that ended part-way). */
int createTemporary (const std::string& folder, mode_t mode, std::string& path, const char* prefix = temporaryPrefix)
{
    std::random_device entropy;

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        char name[32];
        std::snprintf (name, sizeof (name), "%s%08x%s", prefix, (unsigned) entropy(), temporarySuffix);
        path = folder + "/" + name;
        const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);

        if (fd >= 0)
        {
            ::flock (fd, LOCK_EX);
            return fd;
        }

        if (errno != EEXIST)
            return -1;
    }

    return -1;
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
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);

    if (fd < 0)
        return;

    ::posix_fadvise (fd, 0, 0, POSIX_FADV_WILLNEED);
    ::close (fd);
}

UnnamedCopy::UnnamedCopy (int descriptor, std::string temporaryPath, const File& destinationFile, const struct timespec times[2])
    : fd (descriptor), temporary (std::move (temporaryPath)), destination (destinationFile), sourceTimes { times[0], times[1] }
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
    Descriptor in (::open (source.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC));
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
    std::unique_ptr<UnnamedCopy> copy (new UnnamedCopy (out, std::move (temporary), destination, times));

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
    const auto name = file.getFileName();
    return name.startsWith (FileTransferSystem::temporaryPrefix) && name.endsWith (FileTransferSystem::temporarySuffix);
}

bool isSaveTemporary (const File& file)
{
    const auto name = file.getFileName();
    return name.startsWith (FileTransferSystem::savePrefix) && name.endsWith (FileTransferSystem::temporarySuffix);
}

void removeAbandonedCopies (const File& folder)
{
    // One listing for both kinds of temporary: this runs before every copy and save into the folder.
    for (const auto& entry : RangedDirectoryIterator (folder, false, String ("*") + FileTransferSystem::temporarySuffix, File::findFiles))
    {
        const auto& file = entry.getFile();
        if (! isCopyTemporary (file) && ! isSaveTemporary (file))
            continue;

        const auto path = file.getFullPathName();
        FileTransferSystem::Descriptor held (::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));

        // A copy or save under way holds its lock; one that was killed holds none.
        if (held.fd >= 0 && ::flock (held.fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink (path.toRawUTF8());
    }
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
