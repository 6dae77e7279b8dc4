#include "shell/settings/AppSetting.h"

#include "shell/settings/AppFolders.h"
#include "shell/settings/ErrorLog.h"
#include "shell/l10n/JXMLDocument.h"
#include "shell/l10n/XmlPath.h"

#include <charconv>
#include <fcntl.h>
#include <unistd.h>
#include <cmath>
#include <variant>

namespace
{
/** One key of the settings file: its element, the value it holds, what a missing element reads
    as, and the least value an integer may take after reading. */
struct SettingKey
{
    const char* tag;
    std::variant<int*, bool*, float*, String*> value;
    float readDefault = 0.0f;
    int minimum = std::numeric_limits<int>::min();
};

const std::vector<SettingKey>& settingKeys()
{
    static const std::vector<SettingKey> keys {
        { "WindowX",                     &AppSetting::windowX },
        { "WindowY",                     &AppSetting::windowY },
        { "WindowW",                     &AppSetting::windowW, 0.0f, 850 },
        { "WindowH",                     &AppSetting::windowH, 0.0f, 520 },
        { "ShowSysVerupDialog",          &AppSetting::showSysVerupDialog, 1.0f },
        { "ShowFirmVerupDialog",         &AppSetting::showFirmVerupDialog, 1.0f },
        { "ShowTrimConfirmDialog",       &AppSetting::showTrimConfirmDialog, 1.0f },
        { "MovieVolume",                 &AppSetting::movieVolume, 1.0f },
        { "MemorizeUsernameAndPassword", &AppSetting::memorizeUsernameAndPassword, 1.0f },
        { "SystemPrm1",                  &AppSetting::systemPrm1 },
        { "SystemPrm2",                  &AppSetting::systemPrm2 },
        { "FullScreenWindow",            &AppSetting::fullScreenWindow, 1.0f },
        { "WindowXBeforeFullScreen",     &AppSetting::windowXBeforeFullScreen },
        { "WindowYBeforeFullScreen",     &AppSetting::windowYBeforeFullScreen },
        { "WindowWBeforeFullScreen",     &AppSetting::windowWBeforeFullScreen, 0.0f, 850 },
        { "WindowHBeforeFullScreen",     &AppSetting::windowHBeforeFullScreen, 0.0f, 520 },
    };
    return keys;
}

template <typename... Handlers>
struct Overloaded : Handlers... { using Handlers::operator()...; };
template <typename... Handlers>
Overloaded (Handlers...) -> Overloaded<Handlers...>;

/** The C-locale "%.9g" text of a volume, whatever locale the process runs in. */
String formatVolume (float value)
{
    char text[32];
    const auto end = std::to_chars (text, text + sizeof (text), value, std::chars_format::general, 9).ptr;
    return String (text, (size_t) (end - text));
}

void readKey (const SettingKey& key, XmlElement* root)
{
    std::visit (Overloaded {
        [&] (int* value)    { *value = jmax (getIntByPath (key.tag, root, (int) key.readDefault), key.minimum); },
        [&] (bool* value)   { *value = getIntByPath (key.tag, root, (int) key.readDefault) != 0; },
        // The only number with a fraction is the players' volume: a file edited by hand must not
        // turn it into a gain beyond full or below silence.
        [&] (float* value)  { *value = jlimit (0.0f, 1.0f, getFloatByPath (key.tag, root, key.readDefault)); },
        [&] (String* value) { *value = getTextByPath (key.tag, root); } },
        key.value);
}

String keyText (const SettingKey& key)
{
    return std::visit (Overloaded {
        [] (int* value)    { return String (*value); },
        [] (bool* value)   { return String (*value ? "1" : "0"); },
        [] (float* value)  { return formatVolume (*value); },
        [] (String* value) { return *value; } },
        key.value);
}

/** Creates an empty file that only its owner can read: the settings hold the video service
    account and its password. */
bool createOwnerOnlyFile (const File& file)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    return fd >= 0 && ::close (fd) == 0;
}

/** Replaces file with text (8-bit, CR LF line ends) through a temporary file beside it, so that a
    failed or interrupted write never leaves a truncated file in its place. */
bool replaceFileAtomically (const File& file, const String& text)
{
    file.getParentDirectory().createDirectory();
    TemporaryFile temporary (file, TemporaryFile::useHiddenFile);

    if (! createOwnerOnlyFile (temporary.getFile()))
        return false;

    {
        FileOutputStream out (temporary.getFile());

        if (! out.openedOk() || ! out.writeText (text, false, false, "\r\n"))
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace

AppSetting::~AppSetting() = default;

File AppSetting::getSettingFile()
{
    return File (getSettingFolderPath()).getChildFile ("FerrovelSetting.xml");
}

void AppSetting::load()
{
    const auto file = getSettingFile();

    if (! file.exists())
        return;

    JXMLDocument document (file, JXMLDocument::ownFileLimit);
    auto* root = document.getRootElement();

    if (root == nullptr)
    {
        writeErrorLog ("Failed reading setting file.");
        return;
    }

    readFromXml (root);
}

void AppSetting::save()
{
    XmlElement root ("Setting");
    writeToXml (&root);

    if (! replaceFileAtomically (getSettingFile(), root.toString()))
        writeErrorLog ("Failed writing setting file.");
}

bool AppSetting::readFromXml (const XmlElement* root)
{
    if (root == nullptr)
        return false;

    for (const auto& key : settingKeys())
        readKey (key, const_cast<XmlElement*> (root));

    return true;
}

bool AppSetting::writeToXml (XmlElement* root)
{
    if (root == nullptr)
        return false;

    for (const auto& key : settingKeys())
        addTextElement (root, key.tag, keyText (key));

    return true;
}
