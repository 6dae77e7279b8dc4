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
    setViewSize (viewWidth, viewHeight);
}

void MovieControl::setMovie (Movie newMovie)
{
    requireInitialised();
    if (movieObject != nullptr)
        movieObject->detach();   // holders of the old movie object now get noMovieErr
    movieObject = nullptr;
    if (newMovie != movie)
        disposeMovie (movie);
    movie = newMovie;

    if (movie != nullptr)
    {
        movieObject = new MovieObject (movie);
        movieObject->showPictures ([this]
        {
            std::lock_guard<std::mutex> g (callbackLock);
            if (frameCallback)
                frameCallback();
        });
        setViewSize (viewWidth, viewHeight);
    }
    std::lock_guard<std::mutex> g (callbackLock);
    if (frameCallback)
        frameCallback();
}

Movie MovieControl::getMovie() const
{
    requireInitialised();
    return movie;
}

MovieObject::Ptr MovieControl::getMovieObject() const
{
    requireInitialised();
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

void MovieControl::setViewSize (int width, int height)
{
    viewWidth = width;
    viewHeight = height;
    if (movieObject != nullptr)
    {
        if (sizing == 1)
            movieObject->setOutputSize (width, height);
        else
            movieObject->setOutputSize (0, 0);
    }
}
} // namespace Movara
