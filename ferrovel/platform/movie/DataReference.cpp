/*
 * Packs a file path into a handle and turns data references back into a path or shared bytes.
 * resolveDataReference clears its result, then branches on the type; handle references go on to a
 * parser that checks each length against the bytes present. After a failure the result may be
 * partly filled, so callers must go by the status.
 */
#include "platform/movie/DataReference.h"

#include <cstring>

namespace Movara
{
Status newDataReferenceFromFullPath (RuntimeString fullPath, PathStyle style, uint32_t,
                                     Handle& dataRef, OSType& dataRefType)
{
    dataRef = nullptr;
    dataRefType = 0;
    if (fullPath == nullptr || fullPath->utf8.empty() || style != nativePathStyle)
        return paramErr;

    // The path is stored as bare bytes without a terminator; the handle's size gives its length.
    dataRef = newHandleFromBytes (fullPath->utf8.data(), int64_t (fullPath->utf8.size()));
    if (dataRef == nullptr)
        return memFullErr;
    dataRefType = Code::aliasDataRef;
    return noErr;
}

namespace
{
// With 8-byte handles, the name ".mov" puts length 4 at offset 8, the characters at 9 to 12 and
// the first extension record at 13.
Status resolveHandleReference (const std::vector<uint8_t>& ref, ResolvedDataReference& out)
{
    constexpr size_t slot = sizeof (Handle);
    if (ref.size() < slot + 1)
        return invalidDataRef;

    Handle target = nullptr;
    std::memcpy (&target, ref.data(), slot);
    out.bytes = shareHandleBytes (target);
    if (out.bytes == nullptr)
        return invalidDataRef;

    const size_t nameLength = ref[slot];
    if (slot + 1 + nameLength > ref.size())
        return invalidDataRef;
    out.nameHint.assign (reinterpret_cast<const char*> (ref.data() + slot + 1), nameLength);

    // Extension records after the name must be well formed; their content is only a hint.
    size_t at = slot + 1 + nameLength;
    while (at < ref.size())
    {
        if (ref.size() - at < 8)
            return invalidDataRef;
        const uint32_t size = (uint32_t (ref[at]) << 24) | (uint32_t (ref[at + 1]) << 16)
                            | (uint32_t (ref[at + 2]) << 8) | uint32_t (ref[at + 3]);
        // The size counts its own 8-byte header, so 12 means 4 bytes of data. Anything under 8 is
        // refused, as 0 would never advance the loop; comparing with the bytes left avoids an
        // overflowing sum.
        if (size < 8 || size > ref.size() - at)
            return invalidDataRef;
        at += size;
    }
    return noErr;
}
} // namespace

Status resolveDataReference (Handle dataRef, OSType dataRefType, ResolvedDataReference& out)
{
    out = {};
    auto bytes = shareHandleBytes (dataRef);
    if (bytes == nullptr)
        return invalidDataRef;

    if (dataRefType == Code::aliasDataRef)
    {
        out.path.assign (reinterpret_cast<const char*> (bytes->data()), bytes->size());
        return out.path.empty() ? invalidDataRef : noErr;
    }
    if (dataRefType == Code::handleDataRef)
        return resolveHandleReference (*bytes, out);
    return couldNotResolveDataRef;
}
} // namespace Movara
