// URLs: absolute text after resolution against a base; "file:" resources are read whole.

#include "ob-internal.h"
#include "ob-url-parts.h"
#include "ob-utf8.h"

#include <cerrno>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

struct URLBody
{
    OBStringRef string;   // retained
};

URLBody* body(OBTypeRef url)
{
    return OB::body_of<URLBody>(url);
}

bool is_url(OBTypeRef object)
{
    return OB::is_a(object, OB::kURLType);
}

void url_finalize(OBTypeRef object)
{
    OBRelease(body(object)->string);
}

bool url_equal(OBTypeRef a, OBTypeRef b)
{
    return OBEqual(body(a)->string, body(b)->string);
}

// Must hash the same string that url_equal compares, or equal URLs could get different hashes.
OBHashCode url_hash(OBTypeRef object)
{
    return OBHash(body(object)->string);
}

// Returns a reference of its own for the caller to release, unlike OBURLGetString, which hands out
// the stored string without retaining it.
OBStringRef url_description(OBTypeRef object)
{
    return static_cast<OBStringRef>(OBRetain(body(object)->string));
}

OBURLRef create_url(OBAllocatorRef allocator, std::string&& text)
{
    OBStringRef string = OB::create_string_utf8(allocator, std::move(text));
    if (!string)
        return nullptr;
    OBTypeRef object = _OBRuntimeCreateInstance(allocator, OB::kURLType, sizeof(URLBody));
    if (!object)
    {
        // No object took the string over, so its reference is dropped here.
        OBRelease(string);
        return nullptr;
    }
    // From here on the object owns the reference, which url_finalize releases.
    body(object)->string = string;
    return static_cast<OBURLRef>(object);
}

bool acceptable_url_text(std::string_view text)
{
    // The unsigned type is needed: where char is signed, every byte from 0x80 up would be
    // negative, fall below 0x20 and have non-ASCII text refused.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f)
            return false;
    return true;
}

int32_t error_for_errno(int error)
{
    switch (error)
    {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return kOBURLResourceNotFoundError;
    case EACCES:
    case EPERM:
    case EISDIR:
        return kOBURLResourceAccessViolationError;
    default:
        return kOBURLUnknownError;
    }
}

// The file's whole contents; an error code on failure.
int32_t read_file(const std::string& path, std::vector<uint8_t>& contents)
{
    // Non-blocking so that a FIFO without a writer cannot hang the open; only regular files are read.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return error_for_errno(errno);
    struct stat info;
    int error = 0;
    // Examines the open descriptor and not the path, so the file checked is the file read even if
    // the name changes meanwhile.
    if (::fstat(fd, &info) != 0)
        error = errno;
    else if (S_ISDIR(info.st_mode))
        error = EISDIR;
    else if (!S_ISREG(info.st_mode))
        error = EACCES;
    if (error)
    {
        ::close(fd);
        // Uses the saved value because close may overwrite errno.
        return error_for_errno(error);
    }
    // Growing the vector can throw, and the reads can fail midway. The returns inside leave only
    // the lambda, so the descriptor is still closed below.
    int32_t result = OB::guard(kOBURLUnknownError, [&]() -> int32_t {
        // The size is a hint only: the file may change while it is read.
        size_t expected = static_cast<size_t>(info.st_size);
        // The extra byte lets an unchanged file end without growing the buffer: 5 bytes are read
        // into 6, and the next read returns 0. A reported size of 0 starts at 4096, since doubling
        // 0 would never make room.
        contents.resize(expected > 0 ? expected + 1 : 4096);
        size_t used = 0;
        for (;;)
        {
            // There must be free space before each read, because a read of zero bytes returns 0
            // and would pass for the end of the file.
            if (used == contents.size())
                contents.resize(contents.size() * 2);
            ssize_t n = ::read(fd, contents.data() + used, contents.size() - used);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return error_for_errno(errno);
            if (n == 0)
                break;
            used += static_cast<size_t>(n);
        }
        contents.resize(used);
        return 0;
    });
    ::close(fd);
    return result;
}

// The local path a "file:" URL names; an error code when it names none.
int32_t file_path(OBURLRef url, std::string& path)
{
    OB::URLParts parts = OB::URLParts::parse(OB::string_bytes(body(url)->string));
    if (!parts.hasScheme || strcasecmp(parts.scheme.c_str(), "file") != 0)
        return kOBURLUnknownSchemeError;
    if (parts.hasAuthority && !parts.authority.empty() && strcasecmp(parts.authority.c_str(), "localhost") != 0)
        return kOBURLUnknownSchemeError;
    // Decoding comes after the split, so "%3F" can be part of a file name. A decoded "%00" is
    // refused because open would stop at it and use a shorter path.
    if (parts.path.empty() || !OB::percent_decode(parts.path, path) || path.find('\0') != std::string::npos)
        return kOBURLImproperArgumentsError;
    return 0;
}

} // namespace

namespace OB
{

const OBRuntimeClassRecord kURLClass = {0, "OBURL", nullptr, nullptr, url_finalize, url_equal, url_hash, nullptr, url_description};

} // namespace OB

extern "C" {

OBTypeID OBURLGetTypeID(void)
{
    return OB::kURLType;
}

OBURLRef OBURLCreateWithBytes(OBAllocatorRef allocator, const uint8_t* bytes, OBIndex length, OBStringEncoding encoding, OBURLRef baseURL)
{
    if (!bytes || length < 0 || (baseURL && !is_url(baseURL)))
        return nullptr;
    return OB::guard(nullptr, [&]() -> OBURLRef {
        std::string text;
        if (!OB::decode_to_utf8(bytes, static_cast<size_t>(length), encoding, false, text) || !acceptable_url_text(text))
            return nullptr;
        if (!baseURL)
            return text.empty() ? nullptr : create_url(allocator, std::move(text));
        OB::URLParts base = OB::URLParts::parse(OB::string_bytes(body(baseURL)->string));
        OB::URLParts target = OB::resolve_reference(base, OB::URLParts::parse(text));
        return create_url(allocator, target.text());
    });
}

OBURLRef OBURLCreateCopyDeletingLastPathComponent(OBAllocatorRef allocator, OBURLRef url)
{
    if (!is_url(url))
        return nullptr;
    return OB::guard(nullptr, [&] {
        OB::URLParts parts = OB::URLParts::parse(OB::string_bytes(body(url)->string));
        parts.path = parts.hasAuthority && parts.path.empty() ? "/" : OB::path_deleting_last_component(parts.path);
        parts.hasQuery = parts.hasFragment = false;
        return create_url(allocator, parts.text());
    });
}

OBStringRef OBURLGetString(OBURLRef url)
{
    return is_url(url) ? body(url)->string : nullptr;
}

bool OBURLCreateDataAndPropertiesFromResource(OBAllocatorRef allocator, OBURLRef url, OBDataRef* resourceData,
    OBDictionaryRef* properties, OBArrayRef, int32_t* errorCode)
{
    // The outputs are cleared before any check, so a failed call leaves them null.
    if (resourceData)
        *resourceData = nullptr;
    if (properties)
        *properties = nullptr;
    int32_t error = 0;
    // This check must come first, as file_path reads the object's body without testing its type.
    if (!is_url(url))
        error = kOBURLImproperArgumentsError;
    std::string path;
    if (!error)
        error = OB::guard(kOBURLUnknownError, [&] { return file_path(url, path); });
    std::vector<uint8_t> contents;
    if (!error)
        error = read_file(path, contents);
    if (!error && resourceData)
    {
        *resourceData = OB::create_data(allocator, std::move(contents));
        if (!*resourceData)
            error = kOBURLUnknownError;
    }
    if (errorCode)
        *errorCode = error;
    return error == 0;
}

} // extern "C"
