/*
 * Writes a picture as a JPEG file through a small record that gathers the settings. Open the
 * record, set picture and output in either order, export, then close it. Export refuses to run
 * until both are set, and it leaves the record unchanged, so it can be repeated.
 */
#include "platform/movie/GraphicsExporter.h"

#include <JuceHeader.h>

namespace Movara
{
Status openGraphicsExporter (OSType type, OSType subType, GraphicsExporter& exporter)
{
    exporter = nullptr;
    if (type != Code::graphicsExporter || subType != Code::jpeg)
        return cantFindHandler;
    exporter = new GraphicsExporterRecord();
    exporter->subType = subType;
    return noErr;
}

Status graphicsExportSetInputPicture (GraphicsExporter exporter, const Picture& picture)
{
    // Pixels must be exactly 4 bytes each with no row padding: 2 x 2 needs 16 bytes.
    if (exporter == nullptr || picture.width <= 0 || picture.height <= 0
        || picture.pixels.size() != size_t (picture.width) * size_t (picture.height) * 4)
        return paramErr;
    exporter->picture = picture;
    exporter->hasPicture = true;
    return noErr;
}

Status graphicsExportSetOutputDataReference (GraphicsExporter exporter, Handle dataRef, OSType dataRefType)
{
    if (exporter == nullptr)
        return paramErr;
    ResolvedDataReference resolved;
    if (Status s = resolveDataReference (dataRef, dataRefType, resolved); s != noErr)
        return s;
    // A handle reference resolves to bytes and no path, so it is refused here; an output path set
    // earlier then stays in force.
    if (resolved.path.empty())
        return invalidDataRef;
    exporter->outputPath = resolved.path;
    return noErr;
}

Status graphicsExportDoExport (GraphicsExporter exporter, uint64_t* bytesWritten)
{
    if (bytesWritten != nullptr)
        *bytesWritten = 0;
    if (exporter == nullptr || ! exporter->hasPicture || exporter->outputPath.empty())
        return paramErr;

    const Picture& p = exporter->picture;
    juce::Image image (juce::Image::RGB, p.width, p.height, false);
    {
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < p.height; ++y)
        {
            const uint8_t* row = p.pixels.data() + size_t (y) * size_t (p.width) * 4;
            // Source bytes run blue, green, red, and the fourth is ignored: pixel 1 takes red from
            // byte 6, green from 5 and blue from 4.
            for (int x = 0; x < p.width; ++x)
                pixels.setPixelColour (x, y, juce::Colour (row[x * 4 + 2], row[x * 4 + 1], row[x * 4]));
        }
    }

    const juce::File target (juce::String::fromUTF8 (exporter->outputPath.c_str()));
    // Written beside the target and moved over it at the end, so an early return leaves the target
    // untouched.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temporary.getFile());
        juce::JPEGImageFormat jpeg;
        if (! out.openedOk() || ! jpeg.writeImageToStream (image, out))
            return ioErr;
        // Flushing first makes a late write error show in the status before the target is
        // replaced.
        out.flush();
        if (out.getStatus().failed())
            return ioErr;
    }
    // Measured before the move, after which the temporary file is gone.
    const auto size = temporary.getFile().getSize();
    if (! temporary.overwriteTargetFileWithTemporary())
        return ioErr;
    if (bytesWritten != nullptr)
        *bytesWritten = uint64_t (size);
    return noErr;
}

void closeGraphicsExporter (GraphicsExporter exporter)
{
    delete exporter;
}
} // namespace Movara
