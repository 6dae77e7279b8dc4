/*
 * Gets a movie's time scale and duration straight from its bytes, in a file or in memory. findBox
 * steps from box to box by their sizes, first through the whole location for 'moov', then through
 * that payload for 'mvhd', and the fields are read at offsets that depend on the header's version.
 * Each read goes through ByteSource, which refuses ranges outside the data, so cut-off data ends
 * in false.
 */
#include "platform/movie/MovieHeaderReader.h"

#include <cstdio>
#include <cstring>

namespace Movara
{
namespace
{
/** Random access to the location's bytes, file or memory. */
class ByteSource
{
public:
    explicit ByteSource (const MediaLocation& location)
    {
        if (location.isInMemory())
        {
            // Borrowed, not copied: the location's bytes must outlive this object.
            bytes = location.bytes.get();
            size = int64_t (bytes->size());
        }
        else if ((file = std::fopen (location.path.c_str(), "rb")) != nullptr)
        {
            if (std::fseek (file, 0, SEEK_END) == 0)
                size = std::ftell (file);
        }
    }

    ~ByteSource()
    {
        if (file != nullptr)
            std::fclose (file);
    }

    int64_t getSize() const { return size; }

    bool read (int64_t at, void* out, size_t n)
    {
        // The last test subtracts rather than adding at + n, which could overflow for a huge
        // offset.
        if (at < 0 || n > size_t (size) || at > size - int64_t (n))
            return false;
        if (bytes != nullptr)
        {
            std::memcpy (out, bytes->data() + at, n);
            return true;
        }
        return file != nullptr && std::fseek (file, long (at), SEEK_SET) == 0 && std::fread (out, 1, n, file) == n;
    }

private:
    const std::vector<uint8_t>* bytes = nullptr;
    std::FILE* file = nullptr;
    int64_t size = 0;
};

// Joins n bytes, most significant first: 00 00 02 58 gives 600. At most 8 bytes fit the result.
uint64_t bigEndian (const uint8_t* p, int n)
{
    uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}

/** Finds the box of the given type among the boxes in [begin, end); gives its payload range. */
bool findBox (ByteSource& source, int64_t begin, int64_t end, const char* type, int64_t& payload, int64_t& payloadEnd)
{
    int64_t at = begin;
    while (at + 8 <= end)
    {
        uint8_t head[16];
        if (! source.read (at, head, 8))
            return false;
        uint64_t size = bigEndian (head, 4);
        int64_t headerSize = 8;
        // A size of 1 says that the real size follows as 64 bits, making the header 16 bytes long;
        // 0 says that the box runs to the end of the range.
        if (size == 1)
        {
            if (! source.read (at + 8, head + 8, 8))
                return false;
            size = bigEndian (head + 8, 8);
            headerSize = 16;
        }
        else if (size == 0)
        {
            size = uint64_t (end - at);
        }
        // A size below the header's could keep the walk from advancing; one beyond the range would
        // lead outside the enclosing box.
        if (size < uint64_t (headerSize) || size > uint64_t (end - at))
            return false;
        if (std::memcmp (head + 4, type, 4) == 0)
        {
            payload = at + headerSize;
            payloadEnd = at + int64_t (size);
            return true;
        }
        // Goes to the next box without reading this one's content, so large media data costs
        // nothing to pass.
        at += int64_t (size);
    }
    return false;
}
} // namespace

bool readMovieHeader (const MediaLocation& location, MovieHeader& header)
{
    ByteSource source (location);
    int64_t moov = 0, moovEnd = 0, mvhd = 0, mvhdEnd = 0;
    if (! findBox (source, 0, source.getSize(), "moov", moov, moovEnd)
        || ! findBox (source, moov, moovEnd, "mvhd", mvhd, mvhdEnd))
        return false;

    uint8_t body[32];
    if (! source.read (mvhd, body, 4))
        return false;
    const int version = body[0];
    // Version 1 takes 4 + 8 + 8 + 4 + 8 = 32 bytes up to the end of the duration, version 0 takes
    // 4 + 4 + 4 + 4 + 4 = 20.
    const size_t need = version == 1 ? 32 : 20;
    if (mvhdEnd - mvhd < int64_t (need) || ! source.read (mvhd, body, need))
        return false;

    // version 1: 64-bit creation and modification times; version 0: 32-bit ones.
    const uint64_t scale = version == 1 ? bigEndian (body + 20, 4) : bigEndian (body + 12, 4);
    const uint64_t duration = version == 1 ? bigEndian (body + 24, 8) : bigEndian (body + 16, 4);
    // Both values must fit the signed types they are stored in, and a zero scale would give no
    // usable time. The caller's header is written only after this check.
    if (scale == 0 || scale > 0x7FFFFFFF || duration > uint64_t (INT64_MAX))
        return false;
    header.timeScale = TimeScale (scale);
    header.duration = TimeValue (duration);
    return true;
}
} // namespace Movara
