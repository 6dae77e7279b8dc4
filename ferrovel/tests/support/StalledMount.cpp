/*
 * Mounts a FUSE file system whose server end is this process and answers a single request. The
 * constructor optionally leaves the shared mount namespace, opens the device, mounts with that
 * descriptor and completes the FUSE_INIT exchange; a step that fails leaves its reason and ends
 * construction. From then on the device is polled but not read, so later requests stay queued and
 * their callers blocked.
 */
#include "support/StalledMount.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace FerrovelTest
{
namespace
{
// The kernel refuses reads into a buffer smaller than its largest request.
constexpr size_t requestBufferSize = 1 << 17;
constexpr uint32_t largestWrite = 4096;
constexpr int setUpLimitMs = 60000;

/** Whether the device has a request queued within the limit, without taking it. */
bool hasARequest (int device, int limitMs)
{
    // poll also returns 1 when it has only an error or hang-up to report, hence the look at
    // revents.
    pollfd waiting { device, POLLIN, 0 };
    return ::poll (&waiting, 1, limitMs) == 1 && (waiting.revents & POLLIN) != 0;
}
} // namespace

bool enterPrivateMountNamespace (String& whyNot)
{
    // Where mounts are shared, one made in the copy would still spread to the original, so the
    // whole tree is made private first.
    if (::unshare (CLONE_NEWNS) == 0 && ::mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
        return true;

    whyNot = "no mount namespace of its own can be had: " + String (std::strerror (errno));
    return false;
}

StalledMount::StalledMount (const File& mountFolder, Namespace where) : folder (mountFolder)
{
    // Every program that lists the machine's mounts and looks at each would wait on this one too.
    if (where == Namespace::ownCopy && ! enterPrivateMountNamespace (reason))
        return;

    device = ::open ("/dev/fuse", O_RDWR | O_CLOEXEC);

    if (device < 0)
    {
        reason = "/dev/fuse cannot be opened: " + String (std::strerror (errno));
        return;
    }

    // rootmode is octal: 40755 is a directory (40000) with permissions 755.
    const auto options = "fd=" + String (device) + ",rootmode=40755,user_id=" + String ((int) ::getuid())
                         + ",group_id=" + String ((int) ::getgid());

    if (::mount ("stalled", folder.getFullPathName().toRawUTF8(), "fuse.stalled", MS_NOSUID | MS_NODEV, options.toRawUTF8()) != 0)
    {
        reason = "a FUSE file system cannot be mounted here: " + String (std::strerror (errno));
        return;
    }

    // Kept apart from ready: when the set-up fails the mount still exists and the destructor has
    // to remove it.
    mounted = true;
    ready = answerTheSetUp();

    if (! ready)
        reason = "the kernel did not set the FUSE connection up";
}

StalledMount::~StalledMount()
{
    // Cut first: a waiting look fails at once, and the mount can then go.
    if (device >= 0)
        ::close (device);

    // MNT_DETACH takes the mount out of the tree even while it is in use, where a plain unmount
    // would fail as busy.
    if (mounted)
        ::umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);
}

bool StalledMount::answerTheSetUp()
{
    std::vector<char> request (requestBufferSize);

    if (! hasARequest (device, setUpLimitMs))
        return false;

    const auto length = ::read (device, request.data(), request.size());

    // The cast keeps the comparison signed: a failed read gives -1, which as an unsigned number
    // would pass for a long one.
    if (length < (ssize_t) (sizeof (fuse_in_header) + sizeof (fuse_init_in)))
        return false;

    fuse_in_header header;
    fuse_init_in asked;
    std::memcpy (&header, request.data(), sizeof (header));
    std::memcpy (&asked, request.data() + sizeof (header), sizeof (asked));

    if (header.opcode != FUSE_INIT)
        return false;

    // Zeroed, so the header's error field says success and no optional feature is agreed to.
    struct
    {
        fuse_out_header header;
        fuse_init_out init;
    } answer {};

    answer.header.len = sizeof (answer);
    // The kernel matches a reply to its request by this number.
    answer.header.unique = header.unique;
    answer.init.major = FUSE_KERNEL_VERSION;
    answer.init.minor = FUSE_KERNEL_MINOR_VERSION;
    answer.init.max_readahead = asked.max_readahead;
    answer.init.max_write = largestWrite;
    return ::write (device, &answer, sizeof (answer)) == (ssize_t) sizeof (answer);
}

bool StalledMount::waitUntilALookWaits (int limitMs) const
{
    return ready && hasARequest (device, limitMs);
}
} // namespace FerrovelTest
