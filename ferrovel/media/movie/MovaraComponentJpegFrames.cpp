/*
 * Renders one picture of a movie and writes it as a JPEG through a graphics exporter. Both member
 * functions set the movie's box to the wanted size, take the picture at a time and pass it to
 * exportJpeg. One uses the movie already open and puts its box back afterwards; the other closes
 * that movie, opens the given file for the picture alone and closes it again.
 */
#include "media/movie/MovaraComponent.h"

#include "platform/movie/GraphicsExporter.h"

using namespace Movara;

// JPEG frames: a picture of the open movie, or the thumbnail picture of a movie file, saved as a
// JPEG file.

namespace
{
Handle fileDataReference (const String& path, OSType& type)
{
    RuntimeString text = newStringFromUtf8 (path.toRawUTF8());
    Handle ref = nullptr;
    // A failed call leaves null, so the caller has a single value to test.
    if (newDataReferenceFromFullPath (text, nativePathStyle, 0, ref, type) != noErr)
        ref = nullptr;
    releaseString (text);
    return ref;
}

bool exportJpeg (const Picture& picture, const String& jpegPath)
{
    GraphicsExporter exporter = nullptr;
    if (openGraphicsExporter (Code::graphicsExporter, Code::jpeg, exporter) != noErr)
        return false;
    OSType type = 0;
    Handle ref = fileDataReference (File (jpegPath).getFullPathName(), type);
    // The chain stops at the first failing step, so no export starts without both a picture and a
    // destination. The handle and the exporter are released below on either outcome.
    const bool ok = ref != nullptr && graphicsExportSetInputPicture (exporter, picture) == noErr
                    && graphicsExportSetOutputDataReference (exporter, ref, type) == noErr
                    && graphicsExportDoExport (exporter, nullptr) == noErr;
    disposeHandle (ref);
    closeGraphicsExporter (exporter);
    return ok;
}
} // namespace

bool MovaraComponent::saveFrameAsJpeg (const String& jpegPath, bool atCurrentTime, float fraction, bool naturalSize, int width)
{
    fraction = jlimit (0.0f, 1.0f, fraction);
    auto m = internal->movieObject;
    Movie movie = controlMovie();
    if (m == nullptr || movie == nullptr)
        return false;

    int naturalWidth = 0, naturalHeight = 0;
    getMovieNormalSize (naturalWidth, naturalHeight);
    if (naturalWidth <= 0 || naturalHeight <= 0)
        return false;   // no picture to save

    bool ok = false;
    Rect saved;
    getMovieBox (movie, saved);
    try
    {
        // The fraction counts from the movie's start: 0.25 of 6000 time units asks for the picture
        // at 1500.
        const TimeValue time = atCurrentTime ? m->getCurrentTime() : (TimeValue) ((double) m->getDuration() * fraction);
        int w = naturalWidth, h = naturalHeight;
        // A width of 0 means the natural size as well.
        if (! naturalSize && width != 0)
        {
            w = width;
            // The height keeps the proportions: 640x480 at width 320 gives 480 * 320 / 640 = 240.
            h = (int16_t) (int) ((double) naturalHeight * width / naturalWidth);
        }
        Rect box;
        box.right = (int16_t) w;
        box.bottom = (int16_t) h;
        setMovieBox (movie, box);
        Picture picture;
        ok = getMoviePicture (movie, time, picture) == noErr && exportJpeg (picture, jpegPath);
    }
    catch (const RuntimeError&)
    {
        ok = false;
    }
    // Also reached after a caught RuntimeError, so the open movie gets its box back when the
    // export fails.
    setMovieBox (movie, saved);
    return ok;
}

bool MovaraComponent::saveThumbnailJpeg (const String& jpegPath, const File& movieFileToShow, int width, float fraction)
{
    // Opened before anything is closed: a file that gives no stream leaves the current movie open.
    std::unique_ptr<InputStream> stream (openMovieFileStream (movieFileToShow));
    if (stream == nullptr)
        return false;

    closeMovie();
    controllerVisible = true;
    createControlIfNeeded();
    bool ok = false;
    // Declared outside the try so that the clean-up at the end can dispose of it after an
    // exception.
    Movie movie = nullptr;
    if (isControlOpen() && internal->control != nullptr)
    {
        try
        {
            internal->control->setMovie (nullptr);
            disposeDataHandle();
            movie = openStreamAsMovie (stream.get(), internal->dataHandle);
            Rect box;
            getMovieBox (movie, box);
            const int boxWidth = box.right - box.left, boxHeight = box.bottom - box.top;
            // boxWidth is the divisor below, so a movie without a picture area must not get past
            // this test.
            if (movie != nullptr && boxWidth > 0 && width > 0)
            {
                Rect scaled;
                scaled.right = (int16_t) width;
                scaled.bottom = (int16_t) (int) ((double) boxHeight * width / boxWidth);
                setMovieBox (movie, scaled);
                Picture picture;
                ok = getMoviePicture (movie, (TimeValue) ((double) Movara::getMovieDuration (movie) * fraction), picture) == noErr
                     && exportJpeg (picture, jpegPath);
            }
        }
        catch (const RuntimeError&)
        {
            ok = false;
        }
    }
    stream.reset();
    closeMovie();
    disposeMovie (movie);
    disposeDataHandle();
    return ok;
}
