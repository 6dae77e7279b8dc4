#pragma once

#include <JuceHeader.h>

/** The run-time state the whole application shares and that is not kept across runs: the current
    folder and file, the mode the work area shows, the players' volume and mute switch, and the last
    file that the edit or effect mode saved. One instance, reached through static accessors; used on
    the message thread only. */
class ApplicationState
{
public:
    virtual ~ApplicationState();

    static const File& getCurrentFolder();
    static void setCurrentFolder (const File& folder);

    static const String& getCurrentFileName();
    static void setCurrentFileName (const String& name);

    /** True when a file is current and exists inside the current folder. */
    static bool currentFileExists();

    static const int& getCurrentMode();
    static void setCurrentMode (const int& mode);

    static float getMovieVolume();
    static void setMovieVolume (float volume);

    static bool isMuted();
    static void setMuted (bool muted);

    static bool isCurrentFileInTempFolder();
    static void clearCurrentFileInTempFolder();

    static void setPlayerFilePath (const String& path);

    static bool shouldSelectFolderInTree();
    static void setSelectFolderInTree (bool select);

    static const File& getLastSavedFolder();
    static void setLastSavedFolder (const File& folder);

    static const String& getLastSavedFileName();
    static void setLastSavedFileName (const String& name);

    /** The last saved file name up to its first "."; empty when the name has no ".". */
    static String getLastSavedFileBaseName();

    /** Every value back to what a program start has: no folder, file or mode, full volume, not
        muted, the media folder as the last saved folder (named from the environment now). Lets a
        program that runs several sessions in one process (the test programs) start each afresh. */
    static void reset();

private:
    ApplicationState();
    static ApplicationState& get();
    void restoreStartValues();

    File currentFolder;
    String currentFileName;
    int currentMode;
    float movieVolume;
    bool currentFileInTempFolder;
    bool muted;
    String playerFilePath;
    bool selectFolderInTree;
    File lastSavedFolder;
    String lastSavedFileName;

    JUCE_DECLARE_NON_COPYABLE (ApplicationState)
};
