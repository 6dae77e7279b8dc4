#pragma once

// media/movie: the movie component every player and movie operation shares. Start here; the file
// operations (export, sound, pictures, names) each have a MovaraComponent*.cpp of their own.

#include <JuceHeader.h>

#include <memory>

#include "platform/movie/ControlHostComponent.h"
#include "platform/movie/MovieControl.h"
#include "platform/movie/RuntimeMovie.h"

/** The one wrapper of the movie runtime that every player and every movie operation shares. It hosts
    the runtime's control (created only while the component is showing), hands movies to it and
    drives the control's movie object. A failure status raised by the control or its movie object is
    caught at each public operation and reported as false or 0. */
class MovaraComponent : public Movara::ControlHostComponent
{
public:
    MovaraComponent();
    ~MovaraComponent() override;

    bool isControlCreated() const;
    void createControlIfNeeded();

    bool loadMovie (const File& file, bool controllerVisible);
    /** Takes over the stream and always deletes it. */
    bool loadMovieFromStream (InputStream* stream, bool controllerVisible);
    void closeMovie();

    File getCurrentMovieFile() const { return movieFile; }
    bool isMovieOpen() const { return loaded; }

    void play();
    /** Plays from the position up to the time in seconds, where the movie stops by itself: the
        picture stays on the frame of that time and no sound from that time on is heard. From a
        position at or past it, the movie does not start. */
    void playUntil (double endSeconds);
    void stop();
    bool isPlaying() const;
    void clearMovieOption();

    double getMovieDuration() const;
    double getPosition() const;
    void setPosition (double seconds);
    void setMovieVolume (float volume);
    float getMovieVolume() const;
    void getMovieNormalSize (int& width, int& height) const;
    void setControllerType (int type);
    double getFrameRate() const;
    bool is640x480() const;
    int getSoundBitsPerSample() const;
    bool canOpenFile (const File& file);
    int getRuntimeVersion() const;

    // Export, sound and frames, one concept to a file: MovaraComponentRangeExport.cpp,
    // MovaraComponentSoundTrack.cpp, MovaraComponentRawSound.cpp, MovaraComponentSoundReplacement.cpp,
    // MovaraComponentJpegFrames.cpp and MovaraComponentUniqueNames.cpp.
    bool exportRange (const String& destinationPath, bool exactRange, double startSeconds, double endSeconds);
    bool saveSoundTrack (const String& moviePath, const File& destination);
    String getSoundExtension (const String& moviePath);
    static bool writeRawSoundTrack (Movara::Movie movie, const char* utf8Path);
    static bool extractSoundToWav (const String& moviePath, const File& wavFile);
    bool replaceSoundTrack (const String& destinationPath, const String& sourceMoviePath, const File& soundFile);
    /** Takes over the stream and always deletes it. */
    bool loadWithNewSound (InputStream* soundStream, const String& sourceMoviePath, const String& destinationPath);
    bool saveFrameAsJpeg (const String& jpegPath, bool atCurrentTime, float fraction, bool naturalSize, int width);
    bool saveThumbnailJpeg (const String& jpegPath, const File& movieFile, int width, float fraction);
    static void makeUniqueName (const String& path, String& result, const String& extension);

    /** The range snapped outward to whole frame groups (the arithmetic of exportRange): frameRate
        in frames per second, soundBits the sound's bits per sample. */
    static void snapRangeToFrameGroups (double frameRate, int soundBits, double& startSeconds, double& endSeconds);

    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void paint (Graphics& g) override;

    /** The name suffixes tried, in order, when a movie is opened from bytes in memory. */
    static const char* const memorySuffixes[4];

    /** Opens a stream as a runtime movie: a file stream by its path, any other stream from its bytes
        read into the given data handle (which then belongs to the caller). Null when it fails. */
    static Movara::Movie openStreamAsMovie (InputStream* stream, Movara::Handle& dataHandle);
    /** The data reference of a movie in a handle, named with the suffix; null when it cannot be made. */
    static Movara::Handle makeHandleDataReference (Movara::Handle dataHandle, const char* suffix);

private:
    /** The control's interface, the control's movie object, and the handle holding the bytes of a
        movie loaded from a stream that is not a file. */
    struct Internal
    {
        Movara::MovieControl::Ptr control;
        Movara::MovieObject::Ptr movieObject;
        Movara::Handle dataHandle = nullptr;
    };

    bool loadFromStream (InputStream* stream);
    void disposeDataHandle();
    Movara::Movie controlMovie() const;

    File movieFile;
    bool loaded = false;
    bool controllerVisible = true;
    std::unique_ptr<Internal> internal;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MovaraComponent)
};

/** An input stream on a regular file; null for a missing file, a folder, a pipe or a device (which
    would block the reader). */
std::unique_ptr<InputStream> openMovieFileStream (const File& file);

/** The extension in the case of the movie path's own extension: lower case when that is lower case. */
String matchExtensionCase (const String& moviePath, const String& extension);
/** The runtime movie of a file (by UTF-8 path), or null. */
Movara::Movie openMovieFile (const char* utf8Path);
/** The first sample description of the movie's first sound track, with media set to that
    track's media; null when the movie has no sound track. */
Movara::SampleDescription firstSoundDescription (Movara::Movie movie, Movara::Media& media);
/** Adds the source movie's first picture track to the movie, with its whole duration. */
bool copyVideoTrack (const String& sourceMoviePath, Movara::Movie movie);

/** The media of the first track of the given type ('vide' or 'soun'), walking tracks from 1 and
    giving up at the first track or media that cannot be had. */
Movara::Media findFirstMediaOfType (Movara::Movie movie, Movara::OSType mediaType);
