#pragma once

#include <string>

#include "platform/movie/MovieRuntimeTypes.h"
#include "platform/movie/RuntimeHandle.h"
#include "platform/movie/RuntimeString.h"

namespace Movara
{
enum PathStyle
{
    nativePathStyle = 0
};

/** A data reference names where a movie's bytes are. Type 'alis': a file, by full path.
    Type 'hndl': a handle of this runtime, laid out as the handle's pointer-sized value, the name
    as a length-prefixed string (whose extension hints the format) and optional extension records
    (32-bit big-endian size, four-character type, data). */
Status newDataReferenceFromFullPath (RuntimeString fullPath, PathStyle style, uint32_t flags,
                                     Handle& dataRef, OSType& dataRefType);

/** What a data reference resolves to. */
struct ResolvedDataReference
{
    std::string path;                                    // file data references
    std::shared_ptr<const std::vector<uint8_t>> bytes;   // handle data references
    std::string nameHint;                                // the handle's name (".mov", ...)
};

Status resolveDataReference (Handle dataRef, OSType dataRefType, ResolvedDataReference& out);
} // namespace Movara
