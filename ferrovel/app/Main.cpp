// shell: the application's frame, one concept to a folder: app (application, window, main
// component), modes (areas and modes), settings, l10n (texts and fonts), dialogs, widgets,
// recorder, startup (start-up checks) and util. Start with app/JUCEFerrovelApplication.h.

#include "app/JUCEFerrovelApplication.h"
#include "app/UnsafeLockFolderMessage.h"
#include "app/UserInstanceLock.h"
#include "platform/process/QuitSignals.h"

JUCE_CREATE_APPLICATION_DEFINE (JUCEFerrovelApplication)

// The program's entry point. One copy runs per user: a second start of the same user ends here with
// status 0, before any window (the running copy is left as it is). A start that finds no safe
// place for the lock, or cannot put its lock file in place, says so and ends with status 1 rather
// than running unlocked. The toolkit's own
// lock, shared by every account of the machine, is not taken. Then the toolkit's application runner
// runs the application object until it quits. The command line is not read.
int main (int argc, char* argv[])
{
    // Set first: the toolkit sets up its windows for a standalone application only when it is.
    JUCEApplicationBase::createInstance = &juce_CreateApplication;
    const UserInstanceLock instanceLock;

    if (! instanceLock.hasSafeFolder())
    {
        const ScopedJuceInitialiser_GUI toolkit;
        UnsafeLockFolderMessage::show (UserInstanceLock::getLockFolder());
        return 1;
    }

    if (! instanceLock.hasLockFile())
    {
        const ScopedJuceInitialiser_GUI toolkit;
        UnsafeLockFolderMessage::showLockFile (UserInstanceLock::getLockFile());
        return 1;
    }

    if (! instanceLock.isFirstInstance())
        return 0;

    // From here on Ctrl-C, a plain kill and the end of the session quit as the close button does
    // (settings written, work stopped, temporaries removed); the application listens from its start.
    QuitSignals::install();
    return JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
