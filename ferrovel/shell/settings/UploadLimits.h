#pragma once

#include <JuceHeader.h>

/** The video service's limits on an uploaded movie. The modes check a movie against them before
    they offer the upload mode; the uploader reports them as the service's own. */
namespace UploadLimits
{
constexpr int maxDurationSeconds = 900;
constexpr int64 maxFileSize = 2000000000LL;
} // namespace UploadLimits
