/*
 * Holds one movie together with the movie object that plays it, and replaces both when another
 * movie is handed in. The movie is owned here, but its object is shared with outside holders, so
 * the object is detached before the movie under it is disposed. initialise() has to succeed before
 * a movie or sizing option is accepted. stateLock guards the movie, its object and the view size;
 * callbackLock guards the viewer's callback.
 */
#include "platform/movie/MovieControl.h"

#include "platform/movie/RuntimeVersion.h"

namespace Movara
{
MovieControl::MovieControl() = default;

MovieControl::~MovieControl()
{
    if (movieObject != nullptr)
        movieObject->detach();
    movieObject = nullptr;
    disposeMovie (movie);
}

void MovieControl::requireInitialised() const
{
    if (! initialised)
        throw RuntimeError (componentNotInitialised);
}

void MovieControl::initialise()
{
    if (! isRuntimeInstalled())
        throw RuntimeError (componentNotInitialised);
    initialised = true;
}

void MovieControl::setSizingOption (int option)
{
    requireInitialised();
    if (option != 0 && option != 1)
        throw RuntimeError (paramErr);
    sizing = option;
    applyViewSize();
}

void MovieControl::setMovie (Movie newMovie)
{
    requireInitialised();
    MovieObject::Ptr old;
    Movie oldMovie = nullptr;
    {
        std::lock_guard<std::mutex> g (stateLock);
        old = movieObject;
        movieObject = nullptr;
        // Handing in the movie already held must not dispose it: it is kept and gets a fresh movie
        // object.
        oldMovie = movie != newMovie ? movie : nullptr;
        movie = nullptr;
    }
    if (old != nullptr)
        old->detach();   // holders of the old movie object now get noMovieErr
    old = nullptr;
    disposeMovie (oldMovie);

    if (newMovie != nullptr)
    {
        MovieObject::Ptr made (new MovieObject (newMovie));
        made->showPictures ([this]
        {
            std::lock_guard<std::mutex> g (callbackLock);
            if (frameCallback)
                frameCallback();
        });
        std::lock_guard<std::mutex> g (stateLock);
        movie = newMovie;
        movieObject = made;
    }
    // The new movie object has not been told a size yet, so the remembered one is sent again.
    applyViewSize();
    std::lock_guard<std::mutex> g (callbackLock);
    if (frameCallback)
        frameCallback();
}

Movie MovieControl::getMovie() const
{
    requireInitialised();
    std::lock_guard<std::mutex> g (stateLock);
    return movie;
}

MovieObject::Ptr MovieControl::getMovieObject() const
{
    requireInitialised();
    std::lock_guard<std::mutex> g (stateLock);
    return movieObject;
}

int32_t MovieControl::getVersion() const
{
    return getRuntimeVersion();
}

void MovieControl::setFrameCallback (std::function<void()> callback)
{
    std::lock_guard<std::mutex> g (callbackLock);
    frameCallback = std::move (callback);
}

void MovieControl::applyViewSize()
{
    int width = 0, height = 0;
    {
        // Copied out and unlocked first, because setViewSize takes the same non-recursive lock.
        std::lock_guard<std::mutex> g (stateLock);
        width = viewWidth;
        height = viewHeight;
    }
    setViewSize (width, height);
}

void MovieControl::setViewSize (int width, int height)
{
    MovieObject::Ptr object;
    {
        std::lock_guard<std::mutex> g (stateLock);
        viewWidth = width;
        viewHeight = height;
        object = movieObject;
    }
    // With option 0 the object gets 0 x 0 whatever the view measures, so a resize does not scale
    // the picture.
    if (object != nullptr)
        object->setOutputSize (sizing == 1 ? width : 0, sizing == 1 ? height : 0);
}
} // namespace Movara
