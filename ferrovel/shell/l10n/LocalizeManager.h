#pragma once

// shell/l10n: the interface texts and fonts of the user's language. Start with LocalizeManager,
// which reads the message files; JXMLDocument and XmlPath find texts by their slash paths, UIFont
// and DefaultGuiFont choose the fonts.

#include <JuceHeader.h>

/** Every text and text font the application shows, looked up by a slash path ("Other/Dialog/Title")
    in the message file of the user's language. The language comes from the user's locale; the
    message file and the documentation folder of each language are named in
    "Localize/language_data.xml" beside the program. Failures are logged and leave texts empty. */
class LocalizeManager : public DeletedAtShutdown
{
public:
    /** The one manager, made on first use from the user's locale and the shipped language data.
        Null only for a call made while the manager is being made. */
    static LocalizeManager* getInstance();

    /** Makes manager the one getInstance returns and gives back the one it replaces (null when none
        was made yet). Ownership does not move: the caller puts the previous one back before it
        deletes its own. For tests that read message files of their own; message thread only. */
    static LocalizeManager* exchangeInstanceForTesting (LocalizeManager* manager);

    /** A manager for the given Windows locale identifier and language data file (the instance is
        made with the user's identifier and getLanguageDataFilePath()). */
    LocalizeManager (int32 localeId, const File& languageDataFile);
    ~LocalizeManager() override;

    /** All text inside the element at path below "Message"; empty when missing. */
    String getMessage (const String& path) const;

    /** A plain font of height 12 in the typeface of getTypefaceName (path), as installed here, or,
        when that face lacks letters of the text at path, in the nearest family that has them
        (fontForText). A caller drawing another text with it passes it through fontForText. */
    Font getFont (const String& path) const;

    /** The typeface the message file gives the text at path: its "font" attribute, else the
        file's basic font, else "Arial". */
    String getTypefaceName (const String& path) const;

    /** Documentation folder, language folder and help file name, relative to the program's folder. */
    String getDocumentationPath() const { return documentationPath; }

    /** "en" or "jp". */
    String getLanguage() const { return languageId; }

    /** True for Japanese and the English locales the message files are written for. */
    bool isSupportedLocale() const { return supportedLocale; }

    String getMessageFilePath() const { return messageFilePath; }

private:
    void readLanguageData (const File& languageDataFile, const String& languageType, String& messageFileName);
    void readMessageFile (const File& messageFile);

    String messageFilePath;
    std::unique_ptr<XmlElement> messageRoot;
    XmlElement* messageElement = nullptr;
    String baseFontName;
    String documentationPath;
    String languageId { "en" };
    bool supportedLocale = false;

    JUCE_DECLARE_NON_COPYABLE (LocalizeManager)
};
