#include "app/MovieRuntimeProbe.h"
#include "media/movie/MovaraComponent.h"

namespace MovieRuntimeProbe
{
int getRuntimeVersion (Component& blankContent)
{
    // A temporary movie component, visible but without size; it leaves the content when it goes.
    auto movie = std::make_unique<MovaraComponent>();
    blankContent.addAndMakeVisible (*movie);

    if (! movie->isControlCreated())
        return 0;

    movie->loadMovie (File(), false);
    return movie->getRuntimeVersion();
}
} // namespace MovieRuntimeProbe
