#include "media/movie/MovaraComponent.h"

using namespace Movara;

// Sound track saving: an MP3 sound track is copied out as it is, under a name no file has yet;
// any other sound is extracted to a WAV file.

namespace
{
constexpr OSType msMp3Format = 0x6D730055;   // "ms" followed by the wave format number 0x0055

bool isMp3Format (OSType format)
{
    return format == Code::mp3Format || format == msMp3Format;
}
} // namespace

String MovaraComponent::getSoundExtension (const String& moviePath)
{
    Movie movie = openMovieFile (moviePath.toRawUTF8());
    Media media = nullptr;
    SampleDescription description = firstSoundDescription (movie, media);
    String extension;
    if (description != nullptr)
        extension = isMp3Format (description->format) ? "mp3" : "wav";
    disposeMovie (movie);
    return extension;
}

bool MovaraComponent::saveSoundTrack (const String& moviePath, const File& destination)
{
    Movie movie = openMovieFile (moviePath.toRawUTF8());
    if (movie == nullptr)
        return false;

    Media media = nullptr;
    SampleDescription description = firstSoundDescription (movie, media);
    bool result = false;
    if (description != nullptr && isMp3Format (description->format))
    {
        const String extension = matchExtensionCase (moviePath, ".mp3");
        const String name = destination.getSiblingFile (destination.getFileNameWithoutExtension() + extension).getFullPathName();
        String unique;
        makeUniqueName (name, unique, extension);
        if (unique.isNotEmpty())
            result = writeRawSoundTrack (movie, unique.toRawUTF8());
    }
    else if (description != nullptr)
    {
        result = extractSoundToWav (moviePath, destination);
    }
    disposeMovie (movie);
    return result;
}
