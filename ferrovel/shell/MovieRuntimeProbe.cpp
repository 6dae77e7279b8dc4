#include "shell/MovieRuntimeProbe.h"
#include "shell/SelfUpGrade.h"

namespace MovieRuntimeProbe
{
namespace
{
int reportedVersion = -1;
}

int getRuntimeVersion (Component&)
{
    if (reportedVersion >= 0)
        return reportedVersion;

    // The movie runtime is linked into the program: it is always present and recent enough.
    return SelfUpGrade::minimumMovieRuntimeVersion;
}

void setReportedVersion (int version)
{
    reportedVersion = version;
}
} // namespace MovieRuntimeProbe
