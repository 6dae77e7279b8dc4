#pragma once

#include "platform/movie/DataReference.h"
#include "platform/movie/VideoFrameReader.h"

namespace Movara
{
/** A graphics exporter component: a picture in, a data reference out ('grex' of subtype 'JPEG'). */
struct GraphicsExporterRecord
{
    OSType subType = 0;
    Picture picture;
    bool hasPicture = false;
    std::string outputPath;
};
using GraphicsExporter = GraphicsExporterRecord*;

namespace Code
{
constexpr OSType graphicsExporter = fourCC ("grex");
constexpr OSType jpeg = fourCC ("JPEG");
} // namespace Code

Status openGraphicsExporter (OSType type, OSType subType, GraphicsExporter& exporter);
Status graphicsExportSetInputPicture (GraphicsExporter exporter, const Picture& picture);
/** Only file data references ('alis'). */
Status graphicsExportSetOutputDataReference (GraphicsExporter exporter, Handle dataRef, OSType dataRefType);
/** Writes the picture; the file appears whole or not at all. */
Status graphicsExportDoExport (GraphicsExporter exporter, uint64_t* bytesWritten);
void closeGraphicsExporter (GraphicsExporter exporter);
} // namespace Movara
