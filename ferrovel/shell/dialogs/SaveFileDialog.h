#pragma once

#include <JuceHeader.h>

/** Asks for the name of a file to save, of the type extension ("jpg"). The extension is added to a
    name typed without it before anything else, so a file that exists under the final name is never
    replaced without asking (Cancel there asks for another name). A name in a folder that does not
    exist is refused with a message, and a folder's name opens that folder; both ask again. True
    when a name was chosen, with chosenPath set; false when the user cancelled, with chosenPath
    untouched. */
bool showSaveFileDialog (String& chosenPath, const String& initialPath, const String& extension, Component* owner);

/** The system's save dialog itself, starting in the folder of initialPath with its file name,
    listing the files that match filterPattern. True with chosenPath set when a name was chosen;
    false after Cancel or a close request (the window manager's, Alt+F4), however early it comes. */
bool runSaveFileDialog (Component* owner, String& chosenPath, const String& title, const String& initialPath,
                        const String& filterPattern);

/** path, with "." + extension appended unless it already ends in exactly that extension. */
String withSaveExtension (const String& path, const String& extension);

/** Stands in for the system's dialog while set (tests): given the title, the starting file and the
    pattern, sets the chosen file and says whether one was chosen. Null restores the real dialog. */
using SaveFileChooser = std::function<bool (const String& title, const File& initialFile, const String& filterPattern, File& chosen)>;
void setSaveFileChooser (SaveFileChooser chooser);
