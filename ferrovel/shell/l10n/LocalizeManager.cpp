/*
 * Builds the one shared manager under a lock and answers text and typeface look-ups from the
 * message file it loaded. The constructor depends on its order: the locale picks a language type,
 * the language data names the message file and documentation folder, and the message file then
 * supplies the texts, the base font and the help file name. Look-ups only read what construction
 * stored and take no lock.
 */
#include "shell/l10n/LocalizeManager.h"

#include "platform/fonts/TextFont.h"
#include "platform/fonts/TypefaceNames.h"
#include "platform/locale/UserLocale.h"
#include "shell/settings/AppFolders.h"
#include "shell/settings/ErrorLog.h"
#include "shell/l10n/JXMLDocument.h"
#include "shell/l10n/XmlPath.h"

#include <atomic>

namespace
{
std::atomic<LocalizeManager*> instance { nullptr };
bool instanceBeingMade = false;  // guarded by instanceLock

CriticalSection& instanceLock()
{
    static CriticalSection lock;
    return lock;
}

// Windows identifiers whose low ten bits are 9, the code for English: 1033 is 1024 + 9 and 11273
// is 11 * 1024 + 9.
constexpr int32 englishLocaleIds[] { 1033, 2057, 3081, 4105, 5129, 6153, 7177, 8201, 9225, 10249, 11273 };
constexpr int32 japaneseLocaleId = 1041;

/** Joins the non-empty pieces of a relative path with "/". */
String joinPath (const StringArray& pieces)
{
    // Dropping empty pieces avoids stray slashes: "Documentation" and "" give "Documentation", not
    // "Documentation/".
    StringArray kept;

    for (const auto& piece : pieces)
        if (piece.isNotEmpty())
            kept.add (piece);

    return kept.joinIntoString ("/");
}
} // namespace

LocalizeManager* LocalizeManager::getInstance()
{
    if (auto* existing = instance.load (std::memory_order_acquire))
        return existing;

    const ScopedLock lock (instanceLock());

    if (auto* existing = instance.load (std::memory_order_acquire))
        return existing;

    // A look-up made by the constructor itself (same thread, the lock is re-entrant) gets nothing
    // rather than a second manager.
    if (instanceBeingMade)
        return nullptr;

    instanceBeingMade = true;
    auto* made = new LocalizeManager (getUserDefaultLCID(), File (getLanguageDataFilePath()));
    instanceBeingMade = false;

    // The release store pairs with the acquire load at the top of getInstance: a thread that sees
    // the pointer also sees the finished object.
    instance.store (made, std::memory_order_release);
    return made;
}

LocalizeManager* LocalizeManager::exchangeInstanceForTesting (LocalizeManager* manager)
{
    const ScopedLock lock (instanceLock());
    return instance.exchange (manager, std::memory_order_acq_rel);
}

LocalizeManager::LocalizeManager (int32 localeId, const File& languageDataFile)
{
    String languageType ("English");

    if (localeId == japaneseLocaleId)
    {
        languageType = "Japanese";
        languageId = "jp";
        supportedLocale = true;
    }
    else
    {
        // Any other locale still gets the English texts but stays unsupported, which makes
        // getUIFont choose the system's face.
        supportedLocale = std::find (std::begin (englishLocaleIds), std::end (englishLocaleIds), localeId)
                          != std::end (englishLocaleIds);
    }

    String messageFileName;
    readLanguageData (languageDataFile, languageType, messageFileName);

    // Empty when the language data could not be parsed or names no file for this type.
    if (messageFileName.isEmpty())
    {
        writeErrorLog ("Localize file has not been parsed correctly.");
        messageFileName = "language_data_en.xml";
    }

    readMessageFile (languageDataFile.getParentDirectory().getChildFile (messageFileName));

    if (messageRoot == nullptr || messageElement == nullptr)
        writeErrorLog ("Message file has not been parsed correctly.");

    // Has to follow readMessageFile, since the help file name is itself a message.
    documentationPath = joinPath ({ documentationPath, getMessage ("Other/HelpFileName") });
}

LocalizeManager::~LocalizeManager()
{
    // A copy, because a failed exchange overwrites it. The pointer is cleared only if it still
    // names this manager, so deleting one already swapped out leaves its replacement in place.
    LocalizeManager* self = this;
    instance.compare_exchange_strong (self, nullptr);
}

void LocalizeManager::readLanguageData (const File& languageDataFile, const String& languageType,
                                        String& messageFileName)
{
    JXMLDocument document (languageDataFile, JXMLDocument::dataFileLimit);
    auto root = document.getDocumentElement();

    if (root == nullptr)
        return;

    const auto language = "Language,type=" + languageType;
    messageFileName = getTextByAttributePath (language + "/MessageFile", root.get()).trim();
    documentationPath = joinPath ({ "Documentation",
                                    getTextByAttributePath (language + "/DocumentPath", root.get()).trim() });
}

void LocalizeManager::readMessageFile (const File& messageFile)
{
    // Set before parsing, so the path tried is known even when reading fails.
    messageFilePath = messageFile.getFullPathName();

    // Some elements of a message file are named by number, such as the firmware addresses under
    // "Lib/SelfUpGrade/TargetVersion/" followed by a product id ("<3137>"). XML does not allow such
    // names, but the toolkit's parser reads them, and so does the check that JXMLDocument makes.
    JXMLDocument document (messageFile, JXMLDocument::dataFileLimit);
    messageRoot = document.getDocumentElement();

    if (messageRoot == nullptr)
        return;

    baseFontName = getTextByAttributePath ("BasicFont/Platform,type=Win", messageRoot.get()).trim();
    // Points into the tree that messageRoot owns, so it must not outlive that tree.
    messageElement = findElementByPath (messageRoot.get(), "Message");
}

String LocalizeManager::getMessage (const String& path) const
{
    return getTextByPath (path, messageElement);
}

String LocalizeManager::getTypefaceName (const String& path) const
{
    // Arial here even if a base font was read from a file that has no "Message" element.
    if (messageElement == nullptr)
        return "Arial";

    if (const auto* element = findElementByPath (messageElement, path))
    {
        const auto face = element->getStringAttribute ("font");

        if (face.isNotEmpty())
            return face;
    }

    return baseFontName.isNotEmpty() ? baseFontName : String ("Arial");
}

Font LocalizeManager::getFont (const String& path) const
{
    return fontForText (Font (resolveTypefaceName (getTypefaceName (path)), 12.0f, Font::plain), getMessage (path));
}
