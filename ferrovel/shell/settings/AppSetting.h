#pragma once

// shell/settings: what the application keeps and where. AppSetting is the settings file,
// ApplicationState the state shared while it runs (current folder, file, mode); AppFolders names
// the folders, PrivateFolder makes them private; ErrorLog and the program's FileVersion.

#include <JuceHeader.h>

/** The settings kept from one run to the next in "FerrovelSetting.xml" in the setting folder.
    The values are public and read and written directly on the message thread; the main window loads
    them once at start-up and saves them once when it goes. */
class AppSetting
{
public:
    virtual ~AppSetting();

    static inline int windowX = -1;
    static inline int windowY = -1;
    static inline int windowW = 850;
    static inline int windowH = 520;
    static inline bool showSysVerupDialog = true;
    static inline bool showFirmVerupDialog = true;
    static inline bool showTrimConfirmDialog = false;
    static inline float movieVolume = 1.0f;
    static inline bool memorizeUsernameAndPassword = false;
    static inline String systemPrm1;
    static inline String systemPrm2;
    static inline bool fullScreenWindow = false;
    static inline int windowXBeforeFullScreen = -1;
    static inline int windowYBeforeFullScreen = -1;
    static inline int windowWBeforeFullScreen = 850;
    static inline int windowHBeforeFullScreen = 520;

    /** Reads the settings file when it exists. A file that is not well-formed is logged and the
        current values stay. */
    static void load();

    /** Writes the settings file; it is replaced whole, so a failed write leaves the old one. */
    static void save();

    /** Reads every key from the children of root; a missing key gives its read default.
        False only when root is null. */
    static bool readFromXml (const XmlElement* root);

    /** Appends the sixteen key elements to root. False only when root is null. */
    static bool writeToXml (XmlElement* root);

private:
    AppSetting() = default;

    static File getSettingFile();
};
