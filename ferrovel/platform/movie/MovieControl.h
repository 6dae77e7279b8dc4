#pragma once

#include <JuceHeader.h>

#include <functional>
#include <mutex>

#include "platform/movie/MovieObject.h"

namespace Movara
{
/** The control's interface: it initialises the runtime, takes runtime movies (and owns them from
    then on), gives their movie object and reports the runtime's version. Reference-counted;
    failure statuses are raised as RuntimeError. Holds no toolkit component: its viewer registers a
    callback for new frames. */
class MovieControl : public ReferenceCountedObject
{
public:
    using Ptr = ReferenceCountedObjectPtr<MovieControl>;

    MovieControl();
    ~MovieControl() override;

    void initialise();
    /** 1: the movie is scaled to the control's bounds; 0: it keeps its natural size. */
    void setSizingOption (int option);
    int getSizingOption() const { return sizing; }

    /** Hands the control a movie (null takes the current one out); the control disposes the
        movie it held. */
    void setMovie (Movie movie);
    Movie getMovie() const;
    MovieObject::Ptr getMovieObject() const;
    int32_t getVersion() const;

    // For the viewer.
    void setFrameCallback (std::function<void()> callback);
    void setViewSize (int width, int height);

private:
    void requireInitialised() const;
    void applyViewSize();

    // The viewer reads the movie object from the message thread while a worker may change the movie.
    mutable std::mutex stateLock;
    bool initialised = false;
    int sizing = 0;
    int viewWidth = 0, viewHeight = 0;
    Movie movie = nullptr;
    MovieObject::Ptr movieObject;
    std::mutex callbackLock;
    std::function<void()> frameCallback;
};
} // namespace Movara
