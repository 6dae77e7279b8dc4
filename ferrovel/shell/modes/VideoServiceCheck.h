#pragma once

#include <JuceHeader.h>

#include <functional>
#include <memory>

/** A check of the video service under way. Destroying it cancels the check promptly; its report is
    then never made. */
class PendingServiceCheck
{
public:
    virtual ~PendingServiceCheck() = default;
};

/** How the modes learn whether the video service answers before the upload mode may show. The
    check runs off the message thread (upload/ knows how, see ModeBase::setVideoServiceCheck);
    the message thread meanwhile runs a modal waiting panel, so the windows keep painting and the
    user can cancel. */
namespace VideoServiceCheck
{
/** Starts a check and returns it; `report` is called once, on the message thread, with whether the
    service answered. A null result means no check could be started (no service answers). */
using Starter = std::function<std::unique_ptr<PendingServiceCheck> (std::function<void (bool answered)> report)>;

enum class Outcome
{
    answered,
    noAnswer,
    cancelled  // the user pressed Cancel (or closed the panel) before the service answered
};

/** Starts the check and shows the waiting panel ("Other/Dialog/CheckingInternet" with Cancel)
    until it reports or is cancelled; the panel is gone when this returns. A null starter is
    noAnswer at once, with no panel; with no screen (no display) the check is waited for without
    the panel. Message thread only; runs a modal loop. */
Outcome waitForAnswer (const Starter& start);
} // namespace VideoServiceCheck
