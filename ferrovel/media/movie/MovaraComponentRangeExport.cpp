#include "media/movie/MovaraComponent.h"

#include <cmath>

using namespace Movara;

// Range export: a part of the open movie saved as a movie of its own, its ends snapped outward to
// whole frame groups unless the exact range is asked for.

namespace
{
/** A time truncated to a 32-bit value; out-of-range times are pinned to the range's ends. */
int32_t toTimeValue32 (double units)
{
    if (! std::isfinite (units))
        return units > 0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
    return (int32_t) jlimit (-2147483648.0, 2147483647.0, std::trunc (units));
}

/** s rounded up to the next 1/100 s, computed exactly from frame / (hundredthsRate / 100). */
double framesToRoundedSeconds (int64 frame, int64 hundredthsRate)
{
    const int64 numerator = frame * 10000;
    int64 hundredths = numerator / hundredthsRate;
    if (numerator % hundredthsRate > 0)
        ++hundredths;
    return (double) hundredths / 100.0;
}
} // namespace

void MovaraComponent::snapRangeToFrameGroups (double frameRate, int soundBits, double& startSeconds, double& endSeconds)
{
    const int64 hundredthsRate = (int64) (frameRate * 100.0);   // the rate truncated to 1/100
    const bool deepSound = soundBits == 24;
    int64 group = 0;
    if (hundredthsRate >= 5000)
        group = deepSound ? 64 : 60;
    else if (hundredthsRate >= 2500)
        group = deepSound ? 32 : 30;
    if (group == 0)
        return;

    const int64 first = (int64) (startSeconds * (double) hundredthsRate / 100.0);
    const int64 last = (int64) (endSeconds * (double) hundredthsRate / 100.0);
    if (first % group != 0)
        startSeconds = framesToRoundedSeconds ((first / group) * group, hundredthsRate);
    const int64 endFrame = last % group != 0 ? group * (last / group + 1) - 1 : last - 1;
    endSeconds = framesToRoundedSeconds (endFrame, hundredthsRate);
}

bool MovaraComponent::exportRange (const String& destinationPath, bool exactRange, double startSeconds, double endSeconds)
{
    if (! is640x480() && ! exactRange)
        snapRangeToFrameGroups (getFrameRate(), getSoundBitsPerSample(), startSeconds, endSeconds);

    auto m = internal->movieObject;
    if (m == nullptr)
        return false;
    try
    {
        const double scale = m->getTimeScale();
        m->setSelection (toTimeValue32 (scale * startSeconds), toTimeValue32 (scale * (endSeconds - startSeconds)));
        m->trimToSelection();
        setControllerType (2);
        m->saveToPath (File (destinationPath).getFullPathName().toStdString(), true);
        return true;
    }
    catch (const RuntimeError&)
    {
        return false;
    }
}
