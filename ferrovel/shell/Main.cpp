// shell: the application's frame, one concept to a folder: app (application, window, main
// component), modes (areas and modes), settings, l10n (texts and fonts), dialogs, widgets,
// recorder, startup (start-up checks) and util. Start with app/JUCEFerrovelApplication.h.

#include "shell/app/JUCEFerrovelApplication.h"

// The program's entry point: the toolkit's application runner takes the single-instance lock, then
// runs the application object until it quits. The command line is not read.
START_JUCE_APPLICATION (JUCEFerrovelApplication)
