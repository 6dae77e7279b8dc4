#include "shell/app/JUCEFerrovelApplication.h"

// The program's entry point: the toolkit's application runner takes the single-instance lock, then
// runs the application object until it quits. The command line is not read.
START_JUCE_APPLICATION (JUCEFerrovelApplication)
