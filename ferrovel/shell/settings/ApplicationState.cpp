/*
 * Holds the shared state in one function-local object that every static accessor reaches through
 * get(). The first accessor called builds it, and its constructor and reset() both take their
 * values from restoreStartValues(). There is no lock, and setters store what they are given
 * without checking it or telling anyone, so a reader sees a change only when it asks again.
 */
#include "shell/settings/ApplicationState.h"

#include "shell/settings/AppFolders.h"

ApplicationState::ApplicationState()
{
    // The number and flag members have no initialisers in the class, so this call is what gives
    // them defined first values.
    restoreStartValues();
}

// Works on the members directly: calling a static accessor here would re-enter get() while the
// object is still being constructed. A member left out here would keep its value across reset().
void ApplicationState::restoreStartValues()
{
    currentFolder = File();
    currentFileName = {};
    currentMode = 0;
    movieVolume = 1.0f;
    currentFileInTempFolder = false;
    muted = false;
    playerFilePath = {};
    selectFolderInTree = false;
    // Only names the folder; nothing is created on disk.
    lastSavedFolder = File (getMediaFolderPath());
    lastSavedFileName = {};
}

void ApplicationState::reset()
{
    get().restoreStartValues();
}

ApplicationState::~ApplicationState() = default;

// Built on first use, so that the media folder is named from the environment the program runs in.
ApplicationState& ApplicationState::get()
{
    static ApplicationState state;
    return state;
}

// The reference is to the member itself, so it shows later changes: copy it to keep the old folder
// across setCurrentFolder() or reset().
const File& ApplicationState::getCurrentFolder()                { return get().currentFolder; }
void ApplicationState::setCurrentFolder (const File& folder)    { get().currentFolder = folder; }

const String& ApplicationState::getCurrentFileName()            { return get().currentFileName; }
void ApplicationState::setCurrentFileName (const String& name)  { get().currentFileName = name; }

bool ApplicationState::currentFileExists()
{
    auto& state = get();

    // With no current file the folder alone must not count as an existing file.
    if (state.currentFileName.isEmpty())
        return false;

    // exists() is true for directories as well as for files.
    return state.currentFolder.getChildFile (state.currentFileName).exists();
}

const int& ApplicationState::getCurrentMode()                   { return get().currentMode; }
void ApplicationState::setCurrentMode (const int& mode)         { get().currentMode = mode; }

// Not limited to a range here, unlike AppSetting, which clamps the volume it reads to 0 to 1.
float ApplicationState::getMovieVolume()                        { return get().movieVolume; }
void ApplicationState::setMovieVolume (float volume)            { get().movieVolume = volume; }

bool ApplicationState::isMuted()                                { return get().muted; }
void ApplicationState::setMuted (bool shouldBeMuted)            { get().muted = shouldBeMuted; }

bool ApplicationState::isCurrentFileInTempFolder()              { return get().currentFileInTempFolder; }
void ApplicationState::clearCurrentFileInTempFolder()           { get().currentFileInTempFolder = false; }

void ApplicationState::setPlayerFilePath (const String& path)   { get().playerFilePath = path; }

bool ApplicationState::shouldSelectFolderInTree()               { return get().selectFolderInTree; }
void ApplicationState::setSelectFolderInTree (bool select)      { get().selectFolderInTree = select; }

const File& ApplicationState::getLastSavedFolder()              { return get().lastSavedFolder; }
void ApplicationState::setLastSavedFolder (const File& folder)  { get().lastSavedFolder = folder; }

const String& ApplicationState::getLastSavedFileName()          { return get().lastSavedFileName; }
void ApplicationState::setLastSavedFileName (const String& name) { get().lastSavedFileName = name; }

String ApplicationState::getLastSavedFileBaseName()
{
    const auto& name = get().lastSavedFileName;
    const int dot = name.indexOfChar ('.');
    // "clip.edit.mp4" gives "clip", ".mp4" gives an empty text because its dot is at 0, and "clip"
    // gives one because indexOfChar returns -1.
    return dot < 0 ? String() : name.substring (0, dot);
}
