#pragma once

#include <JuceHeader.h>

#include <functional>
#include <memory>
#include <mutex>

#include "platform/movie/PlaybackClock.h"
#include "platform/movie/RuntimeMovie.h"

namespace Movara
{
class VideoPresenter;
class MovieSound;

/** The control's movie object: playback, time, volume and the movie's settings, over the runtime
    movie that the control owns. Reference-counted; every failure status is raised as RuntimeError,
    and a movie object whose movie has been taken out of the control raises noMovieErr. */
class MovieObject : public ReferenceCountedObject
{
public:
    using Ptr = ReferenceCountedObjectPtr<MovieObject>;

    explicit MovieObject (Movie movie);
    ~MovieObject() override;

    TimeValue getDuration() const;
    TimeScale getTimeScale() const;
    TimeValue getCurrentTime() const;
    void setCurrentTime (TimeValue time);
    /** 0 while stopped. */
    float getRate() const;
    /** Plays at the default rate 1. */
    void play();
    /** Plays at rate 1 up to the time in seconds, where picture and sound stop by themselves (no
        sound from that time on reaches the output); from a time at or past it, does not start. */
    void playUntil (double endSeconds);
    void stop();

    float getVolume() const;
    void setVolume (float volume);
    bool isMuted() const;
    void setMuted (bool muted);

    void getNaturalBounds (int& left, int& top, int& right, int& bottom) const;
    OSType getControllerType() const;
    void setControllerType (OSType type);

    /** When set (after every load), every frame is shown even when late; when cleared, late frames
        are skipped so the picture keeps up with the clock. */
    bool getPlayEveryFrame() const;
    void setPlayEveryFrame (bool value);

    void setSelection (int32_t start, int32_t duration);
    void getSelection (int32_t& start, int32_t& duration) const;
    /** Cuts the movie down to the selection; the time goes to the start. The picture of the cut
        movie is shown once the next save is done or the clock changes. */
    void trimToSelection();
    /** Saves the movie to the path; selfContained must be true (the file holds all its media). */
    void saveToPath (const std::string& path, bool selfContained);

    // For the control.
    Movie getMovie() const { return movie; }
    void detach();
    void showPictures (std::function<void()> onFrame);
    /** The picture presenter, or null; safe to call from the viewer's thread. */
    std::shared_ptr<VideoPresenter> getPresenter() const;
    void setOutputSize (int width, int height);

private:
    Movie checkedMovie() const;
    void clockChanged();
    void applyGain();
    void startSoundIfPossible();
    void stopSound();
    void start (double endUnits);

    Movie movie;
    std::shared_ptr<PlaybackClock> clock;
    mutable std::mutex presenterLock;
    std::shared_ptr<VideoPresenter> presenter;
    std::unique_ptr<MovieSound> sound;
    float volume = 1.0f;
    bool muted = false, everyFrame = true;
    OSType controllerType = Code::none;
    int32_t selectionStart = 0, selectionDuration = 0;
};
} // namespace Movara
