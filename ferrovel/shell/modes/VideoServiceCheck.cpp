#include "shell/modes/VideoServiceCheck.h"

#include "shell/dialogs/FVProgressWindow.h"
#include "shell/l10n/LocalizeManager.h"

namespace
{
/** The check as the waiting panel watches it. Its bar has no real progress to show: it is full at
    once and its tiles scroll while the check runs. */
class ServiceCheckWait final : public FVProgressWindowListener
{
public:
    explicit ServiceCheckWait (const VideoServiceCheck::Starter& start)
    {
        check = start ([this] (bool serviceAnswered) {
            answered = serviceAnswered;
            reported = true;
        });
    }

    bool hasStarted() const { return check != nullptr; }

    VideoServiceCheck::Outcome getOutcome() const
    {
        if (cancelled)
            return VideoServiceCheck::Outcome::cancelled;
        return answered ? VideoServiceCheck::Outcome::answered : VideoServiceCheck::Outcome::noAnswer;
    }

    float getProgressStep() override { return 1.0f; }
    float getProgress() override { return 1.0f; }
    bool isFinished() override { return reported || cancelled; }

    void cancel() override
    {
        // A report that came first stands: the check had ended before the user asked.
        if (reported)
            return;
        cancelled = true;
        check.reset();
    }

private:
    std::unique_ptr<PendingServiceCheck> check;
    bool answered = false;
    bool reported = false;
    bool cancelled = false;
};

/** With no screen to show the panel on, the check is waited for in a plain message loop; a quit
    asked for meanwhile counts as Cancel. */
void waitWithoutPanel (ServiceCheckWait& wait)
{
    auto* messages = MessageManager::getInstance();
    while (! wait.isFinished())
    {
        if (messages->hasStopMessageBeenSent())
        {
            wait.cancel();
            break;
        }
        messages->runDispatchLoopUntil (20);
    }
}
} // namespace

VideoServiceCheck::Outcome VideoServiceCheck::waitForAnswer (const Starter& start)
{
    if (start == nullptr)
        return Outcome::noAnswer;

    ServiceCheckWait wait (start);
    if (! wait.hasStarted())
        return Outcome::noAnswer;

    if (Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
        runProgressWindow (&wait, false, LocalizeManager::getInstance()->getMessage ("Other/Dialog/CheckingInternet"),
                           {}, {}, false);
    else
        waitWithoutPanel (wait);

    return wait.getOutcome();
}
