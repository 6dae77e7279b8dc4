#pragma once

#include <JuceHeader.h>

// The application's folders and files, as full path texts. None of these creates anything, except
// that the temporary folder's private parent is made when the system gives no TMPDIR, and
// getTempFolderPath (true) empties and re-creates the temporary folder itself.

/** The user's documents folder + "JEXA Ferrovel". */
String getUserDataFolderPath();

/** The user data folder + "Setting": the settings file and the error log. */
String getSettingFolderPath();

/** The user data folder + "Media": the application's own movie folder. */
String getMediaFolderPath();

/** The user data folder + "Thumbnail": the root of the thumbnail cache. */
String getThumbnailFolderPath();

/** The thumbnail folder + "Media". */
String getThumbnailMediaFolderPath();

/** The thumbnail folder + "RECORDER". */
String getThumbnailRecorderFolderPath();

/** The folder of the running executable. */
String getApplicationFolderPath();

/** The application folder + "Localize" + "language_data.xml". */
String getLanguageDataFilePath();

/** The application folder + "resources": effect presets and DSP libraries. */
String getResourcesFolderPath();

/** The attached recorder's drive root + "DCIM"; "" when no recorder is attached, so callers must
    not make a folder of it. */
String getRecorderDcimPath();

/** The application's temporary folder "Ferrovel", below TMPDIR when it is set and otherwise below
    a folder of this user's own. With clear true the folder is first deleted with everything in it
    and created again, empty and readable by its owner only. */
String getTempFolderPath (bool clear = false);
