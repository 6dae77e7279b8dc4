/*
 * Opens movies through the platform runtime and drives playback through the movie object of the
 * hosted control. A load clears the previous state, makes the control if the component is showing,
 * turns the stream into a runtime movie and gives it to the control; playback and query methods
 * then work on internal->movieObject. A movie read from memory refers to its bytes through
 * internal->dataHandle, so the control must let go of it before that handle is disposed. A file
 * asked for too early stays in movieFile and is loaded once the control exists.
 */
#include "media/movie/MovaraComponent.h"

#include <cmath>
#include <sys/stat.h>

using namespace Movara;

namespace
{
/** Runs a runtime operation; a failure status raised by the control or its movie object gives the
    fallback result instead of ending the program. */
template <typename Result, typename Operation>
Result guarded (Result fallback, Operation&& operation)
{
    try
    {
        return operation();
    }
    catch (const RuntimeError&)
    {
        return fallback;
    }
}

// For operations without a result: a RuntimeError ends the operation at the call that raised it,
// and the steps before it stay done. Other exception types still reach the caller.
template <typename Operation>
void guarded (Operation&& operation)
{
    try
    {
        operation();
    }
    catch (const RuntimeError&)
    {
    }
}

// Maps the public controller numbers to runtime codes. The 0 for an unlisted number is a marker on
// which setControllerType returns without touching the movie.
OSType controllerCode (int type)
{
    switch (type)
    {
        case 0: return Code::none;
        case 1: return fourCC ("play");
        case 2: return Code::standardController;
        case 3: return fourCC ("tiny");
        case 4: return fourCC ("mkys");
        case 5: return fourCC ("vr  ");
        default: return 0;
    }
}

// The property list points at the two locals, so they must live until newMovieFromProperties
// returns. The data reference stays the caller's: both callers dispose it after this returns,
// whether or not a movie came back.
Movie openMovieFromDataReference (Handle dataRef, OSType dataRefType)
{
    setCurrentDrawingPort (nullptr);

    DataReferenceRecord location { dataRef, dataRefType };
    const uint8_t yes = 1;
    MovieProperty properties[4];
    properties[0] = { Code::dataLocationClass, Code::dataLocationDataRef, sizeof (location), &location };
    properties[1] = { Code::movieInstantiationClass, Code::dontAskUnresolved, 1, &yes };
    properties[2] = { Code::movieInstantiationClass, Code::asyncOK, 1, &yes };
    properties[3] = { Code::newMoviePropertyClass, Code::active, 1, &yes };

    Movie movie = nullptr;
    if (newMovieFromProperties (4, properties, movie) != noErr)
        return nullptr;
    return movie;
}

// Opens the movie by the stream's path; the stream's bytes and read position play no part. The
// text and the data reference are needed only for the opening and are released on success and
// failure alike.
Movie openFileStream (FileInputStream& stream)
{
    const String path = stream.getFile().getFullPathName();
    const auto utf16 = path.toUTF16();
    RuntimeString text = newStringFromUtf16 (reinterpret_cast<const char16_t*> (utf16.getAddress()),
                                             CharPointer_UTF16 (utf16).length());
    if (text == nullptr)
        return nullptr;

    Handle dataRef = nullptr;
    OSType dataRefType = 0;
    Movie movie = nullptr;
    if (newDataReferenceFromFullPath (text, nativePathStyle, 0, dataRef, dataRefType) == noErr)
        movie = openMovieFromDataReference (dataRef, dataRefType);
    disposeHandle (dataRef);
    releaseString (text);
    return movie;
}

/** All of the stream's bytes in a new handle; the length may be unknown. Null when the stream is
    empty or cannot be read whole. */
Handle readWholeStream (InputStream& stream)
{
    const int64 total = stream.getTotalLength();
    if (total >= 0)
    {
        Handle h = newHandle (total);
        uint8_t* bytes = lockHandle (h);
        int64 done = 0;
        while (bytes != nullptr && done < total)
        {
            // The stream's read takes an int count, so long streams go in pieces of at most
            // 16,777,216 bytes: 40,000,000 bytes are read as two full pieces and one of 6,445,568.
            const int chunk = (int) jmin<int64> (total - done, 1 << 24);
            const int got = stream.read (bytes + done, chunk);
            if (got <= 0)
                break;
            done += got;
        }
        unlockHandle (h);
        // A stream that ends before its stated length is refused whole, so a caller never gets a
        // handle with an unfilled tail.
        if (h == nullptr || total == 0 || done != total)
        {
            disposeHandle (h);
            return nullptr;
        }
        return h;
    }

    MemoryBlock block;
    MemoryOutputStream out (block, false);
    out.writeFromInputStream (stream, -1);
    // The flush trims the block to the bytes written; without it, getSize() could include spare
    // capacity, and the empty check and the copy below would both use the wrong size.
    out.flush();
    if (block.getSize() == 0)
        return nullptr;
    return newHandleFromBytes (block.getData(), (int64_t) block.getSize());
}
} // namespace

// Each entry must be exactly four characters, dot included, or makeHandleDataReference refuses it.
// The order matters, as the first name under which the bytes open wins.
const char* const MovaraComponent::memorySuffixes[4] = { ".mov", ".mp3", ".avi", ".m4a" };

MovaraComponent::MovaraComponent() : internal (std::make_unique<Internal>())
{
    setMouseEventsAllowed (false);
}

// closeMovie still needs the control to detach the movie, so it runs first. The interface pointer
// is then dropped before the control it came from is deleted, and the shared state goes last.
MovaraComponent::~MovaraComponent()
{
    closeMovie();
    internal->control = nullptr;
    deleteControl();
    internal.reset();
}

bool MovaraComponent::isControlCreated() const
{
    return isControlOpen();
}

// Safe to repeat: once the control is open this returns at once, which also stops the load started
// at the end from coming back in here.
void MovaraComponent::createControlIfNeeded()
{
    // The control is made on the message thread only; a worker's instance uses the one it has.
    if (isControlOpen() || ! MessageManager::existsAndIsCurrentThread() || ! isShowing())
        return;
    if (! createControl (controlClassId))
        return;
    internal->control = queryInterface (controlInterfaceId);
    if (internal->control == nullptr)
        return;

    const bool ready = guarded (false, [this]
    {
        internal->control->initialise();
        internal->control->setSizingOption (1);
        return true;
    });
    repaint();
    // movieFile is set here when loadMovie was called before there was a control: that load failed
    // but left the file's name behind. controllerVisible still holds the choice made with it.
    if (ready && movieFile != File())
        loadMovie (movieFile, controllerVisible);
}

void MovaraComponent::disposeDataHandle()
{
    disposeHandle (internal->dataHandle);
    internal->dataHandle = nullptr;
}

// Builds the reference from four pieces in a fixed order: the value of the handle, a length byte,
// the four suffix characters and the 12-byte extension. Only the handle itself is stored, not the
// bytes it leads to, so dataHandle must outlive a movie opened through the result. The suffix
// check keeps the length byte true.
Handle MovaraComponent::makeHandleDataReference (Handle dataHandle, const char* suffix)
{
    if (suffix == nullptr || std::strlen (suffix) != 4)
        return nullptr;
    Handle ref = newHandleFromBytes (&dataHandle, sizeof (dataHandle));
    const uint8_t nameLength = 4;
    const uint8_t extension[12] = { 0, 0, 0, 12, 'f', 't', 'y', 'p', 'M', 'o', 'o', 'V' };
    if (ref == nullptr || appendBytesToHandle (&nameLength, 1, ref) != noErr
        || appendBytesToHandle (suffix, 4, ref) != noErr || appendBytesToHandle (extension, 12, ref) != noErr)
    {
        disposeHandle (ref);
        return nullptr;
    }
    return ref;
}

// dataHandle is overwritten without being disposed, so callers empty it first. It can be left
// filled even when null is returned, after all suffixes failed, and the caller must then dispose
// it. For a file stream it is not touched.
Movie MovaraComponent::openStreamAsMovie (InputStream* stream, Handle& dataHandle)
{
    if (stream == nullptr)
        return nullptr;
    if (auto* fileStream = dynamic_cast<FileInputStream*> (stream))
        return openFileStream (*fileStream);

    dataHandle = readWholeStream (*stream);
    if (dataHandle == nullptr)
        return nullptr;

    for (const char* suffix : memorySuffixes)
    {
        Handle ref = makeHandleDataReference (dataHandle, suffix);
        if (ref == nullptr)
            continue;
        Movie movie = openMovieFromDataReference (ref, Code::handleDataRef);
        disposeHandle (ref);
        if (movie != nullptr)
            return movie;
    }
    return nullptr;
}

bool MovaraComponent::loadMovie (const File& file, bool visibleController)
{
    const File target (file);   // the argument may be our own movie file, which the load forgets
    // The stream is released because loadMovieFromStream takes ownership of the raw pointer; a
    // file that cannot be opened arrives there as null and ends as a failed load. movieFile is set
    // afterwards, even on failure, since the load clears it and createControlIfNeeded may need it
    // later.
    const bool ok = loadMovieFromStream (openMovieFileStream (target).release(), visibleController);
    movieFile = target;
    return ok;
}

bool MovaraComponent::loadMovieFromStream (InputStream* stream, bool visibleController)
{
    std::unique_ptr<InputStream> owned (stream);
    controllerVisible = visibleController;
    // Cleared before loadFromStream calls createControlIfNeeded, which would otherwise start a
    // nested load of the previous file as soon as it had made the control.
    movieFile = File();
    loaded = false;
    internal->movieObject = nullptr;

    guarded ([this, &owned] { loadFromStream (owned.get()); });
    // The movie object decides, not the result of loadFromStream: if choosing the controller
    // raises a failure after the object was obtained, the movie still counts as loaded.
    loaded = internal->movieObject != nullptr;
    return loaded;
}

bool MovaraComponent::loadFromStream (InputStream* stream)
{
    createControlIfNeeded();
    MovieControl* control = internal->control.get();
    if (! isControlOpen() || control == nullptr)
        return false;

    // The old movie may still refer to the bytes in dataHandle, so the control gives it up before
    // the handle is disposed and refilled.
    control->setMovie (nullptr);
    disposeDataHandle();
    Movie movie = openStreamAsMovie (stream, internal->dataHandle);
    if (movie == nullptr)
    {
        disposeDataHandle();
        return false;
    }

    control->setMovie (movie);
    internal->movieObject = control->getMovieObject();
    internal->movieObject->setControllerType (controllerVisible ? Code::standardController : Code::none);
    return true;
}

// The order is fixed: stop needs the movie object, the control must release the movie before its
// bytes are freed, and the handle goes last. Calling it with nothing open is fine, as each step on
// the movie or control checks for null.
void MovaraComponent::closeMovie()
{
    stop();
    movieFile = File();
    loaded = false;
    internal->movieObject = nullptr;
    if (internal->control != nullptr)
        guarded ([this] { internal->control->setMovie (nullptr); });
    disposeDataHandle();
}

void MovaraComponent::play()
{
    if (auto m = internal->movieObject)
        guarded ([&m] { m->play(); });
}

void MovaraComponent::playUntil (double endSeconds)
{
    if (auto m = internal->movieObject)
        guarded ([&m, endSeconds] { m->playUntil (endSeconds); });
}

void MovaraComponent::stop()
{
    if (auto m = internal->movieObject)
        guarded ([&m] { m->stop(); });
}

bool MovaraComponent::isPlaying() const
{
    auto m = internal->movieObject;
    return m != nullptr && guarded (false, [&m] { return m->getRate() != 0.0f; });
}

void MovaraComponent::clearMovieOption()
{
    if (auto m = internal->movieObject)
        guarded ([&m] { m->setPlayEveryFrame (false); });
}

// Seconds are the movie's time units divided by its units per second: 1800 units at a scale of 600
// give 3.0.
double MovaraComponent::getMovieDuration() const
{
    auto m = internal->movieObject;
    if (m == nullptr)
        return 0.0;
    return guarded (0.0, [&m] { return (double) m->getDuration() / (double) m->getTimeScale(); });
}

double MovaraComponent::getPosition() const
{
    auto m = internal->movieObject;
    if (m == nullptr)
        return 0.0;
    return guarded (0.0, [&m] { return (double) m->getCurrentTime() / (double) m->getTimeScale(); });
}

void MovaraComponent::setPosition (double seconds)
{
    if (auto m = internal->movieObject)
        guarded ([&m, seconds]
        {
            // Times beyond what a time value holds are pinned to its ends (the movie clamps them).
            const double units = std::trunc (seconds * m->getTimeScale());
            // NaN and infinity leave the position alone. The limits of 9.0e18 lie inside the
            // signed 64-bit range, whose end is about 9.22e18.
            if (std::isfinite (units))
                m->setCurrentTime ((TimeValue) jlimit (-9.0e18, 9.0e18, units));
        });
}

// A volume of 0 or below also mutes the movie, and one above 0 lifts the mute again.
void MovaraComponent::setMovieVolume (float volume)
{
    if (auto m = internal->movieObject)
        guarded ([&m, volume]
        {
            m->setVolume (volume);
            m->setMuted (volume <= 0.0f);
        });
}

float MovaraComponent::getMovieVolume() const
{
    auto m = internal->movieObject;
    return m != nullptr ? guarded (0.0f, [&m] { return m->getVolume(); }) : 0.0f;
}

void MovaraComponent::getMovieNormalSize (int& width, int& height) const
{
    // Zeroed first, so that 0 by 0 means no movie or a failed query; saveFrameAsJpeg relies on
    // this to refuse a movie without a picture.
    width = height = 0;
    if (auto m = internal->movieObject)
        guarded ([&]
        {
            int left = 0, top = 0, right = 0, bottom = 0;
            m->getNaturalBounds (left, top, right, bottom);
            width = right - left;
            height = bottom - top;
        });
}

// Lasts only for the current movie object: the next load picks the controller from
// controllerVisible again.
void MovaraComponent::setControllerType (int type)
{
    const OSType code = controllerCode (type);
    if (code == 0)
        return;
    if (auto m = internal->movieObject)
        guarded ([&m, code] { m->setControllerType (code); });
}

// The result is borrowed from the control; callers must not dispose it.
Movie MovaraComponent::controlMovie() const
{
    if (! isControlOpen() || internal->control == nullptr || internal->movieObject == nullptr)
        return nullptr;
    return guarded<Movie> (nullptr, [this] { return internal->control->getMovie(); });
}

std::unique_ptr<InputStream> openMovieFileStream (const File& file)
{
    // The type is checked before opening. stat follows symbolic links, so a link to a regular file
    // is accepted.
    struct stat info;
    if (file == File() || ::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return nullptr;
    return file.createInputStream();
}

Media findFirstMediaOfType (Movie movie, OSType mediaType)
{
    const int32_t count = getMovieTrackCount (movie);
    for (int32_t i = 1; i <= count; ++i)
    {
        Track track = getMovieIndTrack (movie, i);
        Media media = getTrackMedia (track);
        if (track == nullptr || media == nullptr)
            return nullptr;
        if (getMediaHandlerType (media) == mediaType)
            return media;
    }
    return nullptr;
}

// The file reference is needed only while the movie is made and is closed on success and failure
// alike. The caller owns the returned movie and disposes it.
Movie openMovieFile (const char* utf8Path)
{
    FileSpec fileSpec;
    int16_t refNum = 0;
    Movie movie = nullptr;
    if (makeFileSpecFromPath (utf8Path, fileSpec) != noErr || openMovieFile (fileSpec, refNum) != noErr)
        return nullptr;
    if (newMovieFromFile (movie, refNum) != noErr)
        movie = nullptr;
    closeMovieFile (refNum);
    return movie;
}

SampleDescription firstSoundDescription (Movie movie, Media& media)
{
    media = getTrackMedia (getMovieIndTrackType (movie, 1, Code::sound));
    return getMediaSampleDescription (media, 1);
}

// An average over the whole video media: 300 samples at a time scale of 600 lasting 6000 units
// give 300 * 600 / 6000 = 30 frames per second. The 0 for an unknown rate makes
// snapRangeToFrameGroups leave a range unchanged.
double MovaraComponent::getFrameRate() const
{
    Media media = findFirstMediaOfType (controlMovie(), Code::video);
    if (media == nullptr)
        return 0.0;
    const double duration = (double) getMediaDuration (media);
    if (duration <= 0.0)
        return 0.0;
    return (double) getMediaSampleCount (media) * (double) getMediaTimeScale (media) / duration;
}

bool MovaraComponent::is640x480() const
{
    int width = 0, height = 0;
    getMovieNormalSize (width, height);
    return width == 640 && height == 480;
}

// Goes through each sample description and keeps the last value, so 16 followed by 24 gives 24.
// One unreadable description makes the whole answer 0.
int MovaraComponent::getSoundBitsPerSample() const
{
    Media media = findFirstMediaOfType (controlMovie(), Code::sound);
    if (media == nullptr)
        return 0;

    int bits = 0;
    const int32_t count = getMediaSampleDescriptionCount (media);
    for (int32_t i = 1; i <= count; ++i)
    {
        AudioStreamBasicDescription description;
        if (getSampleDescriptionProperty (getMediaSampleDescription (media, i), Code::sampleDescriptionClass,
                                          Code::audioStreamDescription, sizeof (description), &description, nullptr) != noErr)
            return 0;
        bits = (int) description.bitsPerChannel;
    }
    return bits;
}

// A trial opening that costs the current movie: it is closed as soon as the stream is found good,
// and nothing is loaded on return. When the file cannot be opened as a stream, the current movie
// stays.
bool MovaraComponent::canOpenFile (const File& file)
{
    std::unique_ptr<InputStream> stream (openMovieFileStream (file));
    if (stream == nullptr)
        return false;

    closeMovie();
    controllerVisible = true;
    createControlIfNeeded();
    bool opened = false;
    if (isControlOpen() && internal->control != nullptr)
    {
        guarded ([this, &stream, &opened]
        {
            internal->control->setMovie (nullptr);
            disposeDataHandle();
            Movie movie = openStreamAsMovie (stream.get(), internal->dataHandle);
            opened = movie != nullptr;
            // The trial movie was never given to the control, so it has to be disposed here.
            disposeMovie (movie);
        });
    }
    stream.reset();
    closeMovie();
    disposeDataHandle();
    return opened;
}

int MovaraComponent::getRuntimeVersion() const
{
    if (! isControlOpen() || internal->control == nullptr)
        return 0;
    return guarded (0, [this] { return (int) internal->control->getVersion(); });
}

void MovaraComponent::visibilityChanged()
{
    createControlIfNeeded();
}

// Showing depends on the parents as well as on the component's own visibility, so both callbacks
// try to make the control.
void MovaraComponent::parentHierarchyChanged()
{
    createControlIfNeeded();
}

void MovaraComponent::paint (Graphics& g)
{
    if (! isControlOpen())
        g.fillAll (Colour (0xFF000000));
}
