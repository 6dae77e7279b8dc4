/*
 * Plays one movie by tying a clock, a picture presenter and a sound source together. The clock
 * holds the time and rate; after changing it, the playback methods call clockChanged() so that
 * picture and sound follow. The presenter is made when the control asks for pictures, the sound
 * when playback first finds an open device. The public calls on the movie first go through
 * checkedMovie(), which throws once detach() has cleared the pointer. The presenter pointer has a
 * lock of its own because the viewer's thread fetches it too.
 */
#include "platform/movie/MovieObject.h"

#include "platform/movie/MovieEditing.h"
#include "platform/movie/MovieSound.h"
#include "platform/movie/MovieWriter.h"
#include "platform/movie/SoundOutput.h"
#include "platform/movie/VideoPresenter.h"

namespace Movara
{
// A null movie still gets a clock, of scale 600 and length 0, so that the clock pointer is set
// from the start.
MovieObject::MovieObject (Movie m)
    : movie (m), clock (std::make_shared<PlaybackClock> (m != nullptr ? m->timeScale : 600, m != nullptr ? m->duration : 0))
{
}

MovieObject::~MovieObject()
{
    detach();
}

// Ends playback and lets go of the movie, which is not disposed here. It can run twice, once from
// the control and again from the destructor: by then the sound, presenter and movie are null.
void MovieObject::detach()
{
    if (clock != nullptr)
        clock->setRate (0);
    stopSound();
    std::shared_ptr<VideoPresenter> old;
    {
        std::lock_guard<std::mutex> g (presenterLock);
        // Swapped out under the lock but released after it, so a viewer calling getPresenter()
        // does not wait while the presenter shuts down.
        old.swap (presenter);
    }
    old.reset();   // stops its thread, unless the viewer still holds it for a moment
    movie = nullptr;
}

Movie MovieObject::checkedMovie() const
{
    if (movie == nullptr)
        throw RuntimeError (noMovieErr);
    return movie;
}

void MovieObject::clockChanged()
{
    if (presenter != nullptr)
    {
        presenter->setHeld (false);   // a held picture follows the clock again
        presenter->clockChanged();
    }
    if (sound != nullptr)
        sound->clockChanged();
}

TimeValue MovieObject::getDuration() const { return checkedMovie()->duration; }
TimeScale MovieObject::getTimeScale() const { return checkedMovie()->timeScale; }

TimeValue MovieObject::getCurrentTime() const
{
    checkedMovie();
    return clock->getTime();
}

void MovieObject::setCurrentTime (TimeValue time)
{
    checkedMovie();
    clock->setTime (time);
    clockChanged();
}

float MovieObject::getRate() const
{
    checkedMovie();
    return clock->getRate();
}

void MovieObject::play()
{
    checkedMovie();
    start ((double) clock->getDuration());
}

void MovieObject::playUntil (double endSeconds)
{
    checkedMovie();
    // The clock counts in movie units: 2.5 seconds at a scale of 600 end at 1500.
    start (endSeconds * clock->getTimeScale());
}

// The sound is set up before the clock runs, so that it is already attached when time starts to
// move. clockChanged() comes last, to make picture and sound look at the new rate.
void MovieObject::start (double endUnits)
{
    startSoundIfPossible();
    if (sound != nullptr)
        if (SoundOutput* output = SoundOutput::getIfOpen())
            output->soundStarts();
    clock->setRate (1.0f, endUnits);
    clockChanged();
}

void MovieObject::stop()
{
    checkedMovie();
    clock->setRate (0);
    clockChanged();
}

float MovieObject::getVolume() const
{
    checkedMovie();
    return volume;
}

void MovieObject::setVolume (float v)
{
    checkedMovie();
    volume = v;
    applyGain();
}

bool MovieObject::isMuted() const
{
    checkedMovie();
    return muted;
}

void MovieObject::setMuted (bool m)
{
    checkedMovie();
    muted = m;
    applyGain();
}

void MovieObject::applyGain()
{
    // Muting leaves the volume itself untouched, so unmuting brings it back. A negative volume can
    // be set and read back but plays as silence.
    if (sound != nullptr)
        sound->setGain (muted ? 0.0f : jmax (0.0f, volume));
}

void MovieObject::getNaturalBounds (int& left, int& top, int& right, int& bottom) const
{
    const Rect& r = checkedMovie()->naturalBounds;
    left = r.left;
    top = r.top;
    right = r.right;
    bottom = r.bottom;
}

OSType MovieObject::getControllerType() const
{
    checkedMovie();
    return controllerType;
}

void MovieObject::setControllerType (OSType type)
{
    checkedMovie();
    controllerType = type;
}

bool MovieObject::getPlayEveryFrame() const
{
    checkedMovie();
    return everyFrame;
}

void MovieObject::setPlayEveryFrame (bool value)
{
    checkedMovie();
    // Kept here as well, for a presenter made later by showPictures().
    everyFrame = value;
    if (presenter != nullptr)
        presenter->setPlayEveryFrame (value);
}

void MovieObject::setSelection (int32_t start, int32_t duration)
{
    checkedMovie();
    selectionStart = start;
    selectionDuration = duration;
}

void MovieObject::getSelection (int32_t& start, int32_t& duration) const
{
    checkedMovie();
    start = selectionStart;
    duration = selectionDuration;
}

void MovieObject::trimToSelection()
{
    const Movie m = checkedMovie();
    clock->setRate (0);
    // A selection that cannot be cut throws here, before the sound, clock or presenter is
    // replaced; the old clock is left stopped.
    raiseOnFailure (trimMovie (m, selectionStart, selectionDuration));

    // Picture and sound follow a clock of the new length; sound restarts when played. The picture
    // of the cut movie waits until the save that follows a cut is done (or the clock changes): the
    // save runs on the viewer's thread, which cannot draw it before, and decoding it meanwhile
    // would only take processor time from the save.
    stopSound();
    clock = std::make_shared<PlaybackClock> (m->timeScale, m->duration);
    if (presenter != nullptr)
        if (const Track track = getMovieIndTrackType (m, 1, Code::video))
        {
            presenter->setHeld (true);
            // trimMovie has moved the track's start within its stream, so the presenter needs the
            // new start as well as the new clock.
            presenter->retarget (clock, track->source.start);
        }
}

void MovieObject::saveToPath (const std::string& path, bool selfContained)
{
    const Movie m = checkedMovie();
    // Releases the picture held by trimToSelection() on each way out, including the throws below.
    struct LetPictureGo
    {
        ~LetPictureGo() { if (held != nullptr) held->setHeld (false); }
        VideoPresenter* held;
    } letGo { presenter.get() };
    if (! selfContained)
        throw RuntimeError (paramErr);   // references to other files are not written
    raiseOnFailure (writeMovieFile (m, path));
}

void MovieObject::showPictures (std::function<void()> onFrame)
{
    const Movie m = checkedMovie();
    const Track track = getMovieIndTrackType (m, 1, Code::video);
    // Does nothing for a movie without video, or when a presenter exists already; the callback
    // passed in is then dropped.
    if (track == nullptr || presenter != nullptr)
        return;
    if (track->source.streamIndex < 0)
        return;
    auto made = std::make_shared<VideoPresenter> (clock, track->source,
                                                  m->naturalBounds.right - m->naturalBounds.left,
                                                  m->naturalBounds.bottom - m->naturalBounds.top);
    // Set up completely before it is published under the lock, so the viewer cannot pick up a
    // presenter without its settings.
    made->setPlayEveryFrame (everyFrame);
    made->setFrameCallback (std::move (onFrame));
    std::lock_guard<std::mutex> g (presenterLock);
    presenter = std::move (made);
}

std::shared_ptr<VideoPresenter> MovieObject::getPresenter() const
{
    std::lock_guard<std::mutex> g (presenterLock);
    return presenter;
}

void MovieObject::setOutputSize (int width, int height)
{
    // Works on its own shared reference, so a detach() meanwhile cannot destroy the presenter
    // during the call. Without a presenter the size is not remembered here.
    if (const auto p = getPresenter())
        p->setOutputSize (width, height);
}

void MovieObject::startSoundIfPossible()
{
    // Tried at each start, so a device opened after a silent play is picked up by the next one.
    if (sound != nullptr)
        return;
    const Track track = getMovieIndTrackType (movie, 1, Code::sound);
    SoundOutput* output = track != nullptr ? SoundOutput::getIfOpen() : nullptr;
    if (output == nullptr)
        return;   // no device: the movie plays silently on its clock
    if (track->source.streamIndex < 0)
        return;
    sound = std::make_unique<MovieSound> (clock, track->source, output->getSampleRate());
    // The gain is set before the output gets the source, so a muted movie is not heard at the
    // first block.
    applyGain();
    output->addSource (sound.get());
}

void MovieObject::stopSound()
{
    if (sound == nullptr)
        return;
    // The output was given a bare pointer, so the source is taken out before it is destroyed. The
    // output is not created just for this.
    if (SoundOutput* output = SoundOutput::getInstanceWithoutCreating())
        output->removeSource (sound.get());
    sound.reset();
}
} // namespace Movara
