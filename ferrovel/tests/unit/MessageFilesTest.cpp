/*
 * Checks the shipped message XML files against what the application asks of them, and against each
 * other. Two sources supply the paths to check: a hand-kept list and a regular-expression scan of
 * the sources, both giving entries of kind, path and an optional count that are then looked up in
 * the English and the Japanese file. Other tests flatten a file's element tree into path and text
 * pairs, to compare the languages or to test each character against the font chosen for its path.
 * The tests read real files from the source, test data and program folders, so several first
 * assert that enough was found to make the check mean something.
 */
#include "shell/settings/AppFolders.h"
#include "shell/l10n/JXMLDocument.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/recorder/RecorderModelTable.h"
#include "shell/l10n/XmlPath.h"

#include <gtest/gtest.h>
#include <regex>
#include <set>

namespace
{
/** The message files shipped beside the program. */
struct MessageFile
{
    explicit MessageFile (const char* name)
        : file (File (getLanguageDataFilePath()).getSiblingFile (name)), document (file, JXMLDocument::dataFileLimit) {}

    // Starts the search at the document's root on each call. The tests compare the result with
    // nullptr before they use it, since every later path is resolved from this element.
    XmlElement* messages() { return findElementByPath (document.getRootElement(), "Message"); }

    // Must stay declared before document: members are constructed in the order of declaration, and
    // document is constructed from this file.
    File file;
    JXMLDocument document;
};

/** Every message path written out in the application's sources, as "kind path" entries of the
    path list: each string literal that looks like a text path, wherever it stands (tables,
    helpers), and the literal first argument of every text or font look-up, whatever it looks like. */
std::vector<StringArray> messagePathsInSources()
{
    // Matches a whole quoted literal. The last character may not be a slash, so a prefix completed
    // at run time, such as "Lib/SelfUpGrade/TargetVersion/", is not taken for a path.
    const std::regex literal (R"re("((Area|Other|Lib|Window)/[A-Za-z0-9_/]*[A-Za-z0-9_])")re");
    // Group 1 is the function and group 2 its path. It finds only a literal that directly follows
    // the opening bracket, but one of any form: getFont ("Main") is seen here and not by the
    // expression above, which needs a slash.
    const std::regex lookUp (R"re(\b(getMessage|message|getFont|getUIFont|getTypefaceName)\s*\(\s*"([^"]+)")re");
    std::vector<StringArray> entries;

    const auto add = [&entries] (const char* kind, const std::string& path)
    {
        StringArray entry { kind, path.c_str() };

        // The same path may stand once as text and once as font, because kind and path are
        // compared together.
        if (std::find (entries.begin(), entries.end(), entry) == entries.end())
            entries.push_back (entry);
    };

    for (const auto* folder : { "shell", "media", "effects", "upload", "platform" })
    {
        for (const auto& entry : RangedDirectoryIterator (File (FERROVEL_SOURCE_DIR).getChildFile (folder), true, "*.cpp;*.h"))
        {
            // Kept in a named string because the iterators and matches below point into it.
            const auto text = entry.getFile().loadFileAsString().toStdString();
            // Filled anew for each source file, as the offsets count from the start of that file's
            // text.
            std::set<std::ptrdiff_t> fontLiterals;   // where a literal is the argument of a font look-up

            for (std::sregex_iterator match (text.begin(), text.end(), lookUp), end; match != end; ++match)
            {
                // Font entries are later checked only for the existence of their element, while
                // text entries must also hold some text.
                const bool isFont = (*match)[1].str().find ("Font") != std::string::npos;
                add (isFont ? "font" : "text", (*match)[2].str());

                // Group 2 begins after the opening quote, whereas a match of the literal
                // expression begins at the quote itself. In getFont ("Area/X") the group is at 10
                // and the quote at 9, so 9 is stored and the second pass skips that literal.
                if (isFont)
                    fontLiterals.insert (match->position (2) - 1);
            }

            // Any other literal that looks like a message path is taken for a text look-up.
            for (std::sregex_iterator match (text.begin(), text.end(), literal), end; match != end; ++match)
                if (fontLiterals.count (match->position (0)) == 0)
                    add ("text", (*match)[1].str());
        }
    }

    return entries;
}

/** The paths of every element below start, each with the text it holds. */
void collectPaths (XmlElement& start, const String& prefix, StringPairArray& paths)
{
    for (auto* child : start.getChildIterator())
    {
        // The toolkit keeps plain text as child elements without a tag name; they have no path of
        // their own.
        if (child->isTextElement())
            continue;

        const auto path = prefix.isEmpty() ? child->getTagName() : prefix + "/" + child->getTagName();
        // The text includes that of all descendants, so an outer element counts as filled when any
        // inner one is. Setting a path again replaces its text: of siblings with the same tag, the
        // last one stays.
        paths.set (path, child->getAllSubText().trim());
        collectPaths (*child, path, paths);
    }
}

/** Whether the face draws the character with a glyph of its own rather than its box for missing
    characters (the toolkit does not fall back to another face). */
bool drawsCharacter (Typeface& face, juce_wchar character)
{
    // Gives the outline as a string so that two glyphs can be compared by shape. Should the face
    // return no glyph at all, glyphs[0] yields 0 rather than reading out of range.
    const auto outlineOf = [&face] (juce_wchar c)
    {
        Array<int> glyphs;
        Array<float> offsets;
        face.getGlyphPositions (String::charToString (c), glyphs, offsets);
        Path outline;
        face.getOutlineForGlyph (glyphs[0], outline);
        return outline.toString();
    };

    // The last private-use code point serves as a character the face is taken to lack, so its
    // outline is that of the missing box. A face with a glyph of its own for it would make this
    // comparison useless.
    return outlineOf (character) != outlineOf ((juce_wchar) 0x10fffd);
}

/** "kind path [count]" lines of the path list. */
std::vector<StringArray> pathList()
{
    StringArray lines;
    File (FERROVEL_TEST_DATA_DIR).getChildFile ("message-paths.txt").readLines (lines);
    std::vector<StringArray> entries;

    // Blank lines and lines starting with # are skipped. A line "items Some/Path 5" becomes three
    // tokens; a doubled space would add an empty token and shift the path out of entry[1].
    for (const auto& line : lines)
        if (line.isNotEmpty() && ! line.startsWith ("#"))
            entries.push_back (StringArray::fromTokens (line, " ", ""));

    return entries;
}
} // namespace

TEST (MessageFiles, LanguageDataNamesBothFiles)
{
    JXMLDocument data { File (getLanguageDataFilePath()), JXMLDocument::dataFileLimit };
    ASSERT_NE (nullptr, data.getRootElement());
    EXPECT_EQ (String ("language_data_en.xml"), getTextByAttributePath ("Language,type=English/MessageFile", data.getRootElement()));
    EXPECT_EQ (String ("language_data_jp.xml"), getTextByAttributePath ("Language,type=Japanese/MessageFile", data.getRootElement()));
}

TEST (MessageFiles, EveryPathTheApplicationLooksUpIsInBothFiles)
{
    auto entries = pathList();
    // An unreadable list gives no lines and would otherwise let the test pass with little checked.
    ASSERT_GT (entries.size(), 100u);

    // The scan must see the look-ups of every kind, or it checks nothing.
    const auto scanned = messagePathsInSources();
    // "Main" and "Other" contain no slash, so they prove that the look-up expression works and not
    // only the one for literals.
    const StringArray known[] = { { "text", "Area/FuncButton/ToolTipView" }, { "text", "Other/Dialog/BtnCaptionCancel" },
                                  { "text", "Other/HelpFileName" }, { "font", "Main" }, { "font", "Other" } };
    for (const auto& entry : known)
        ASSERT_NE (scanned.end(), std::find (scanned.begin(), scanned.end(), entry)) << entry.joinIntoString (" ");

    // A path in both the list and the scan is simply checked twice.
    entries.insert (entries.end(), scanned.begin(), scanned.end());

    for (const auto* name : { "language_data_en.xml", "language_data_jp.xml" })
    {
        MessageFile messageFile (name);
        auto* messages = messageFile.messages();
        ASSERT_NE (nullptr, messages) << name;
        // BasicFont is looked up from the root, as it does not lie below Message.
        EXPECT_TRUE (getTextByAttributePath ("BasicFont/Platform,type=Win", messageFile.document.getRootElement()).isNotEmpty()) << name;

        for (const auto& entry : entries)
        {
            const auto* element = findElementByPath (messages, entry[1]);
            EXPECT_NE (nullptr, element) << name << ": " << entry[1];

            // The missing path is already reported; going on lets one run list all of them.
            if (element == nullptr)
                continue;

            // For "items" the third token is the exact number of direct children. A "font" entry
            // passes once its element exists.
            if (entry[0] == "text")
                EXPECT_TRUE (element->getAllSubText().trim().isNotEmpty()) << name << ": " << entry[1];
            else if (entry[0] == "items")
                EXPECT_EQ (entry[2].getIntValue(), element->getNumChildElements()) << name << ": " << entry[1];
        }
    }
}

TEST (MessageFiles, EveryRecorderModelHasItsFirmwareAddressesUnderItsProductIdInDecimal)
{
    for (const auto* name : { "language_data_en.xml", "language_data_jp.xml" })
    {
        MessageFile messageFile (name);
        ASSERT_NE (nullptr, messageFile.messages()) << name;

        for (const auto& model : recorderModels)
        {
            for (const auto* prefix : { "Lib/SelfUpGrade/TargetVersion/", "Lib/SelfUpGrade/FirmwareUpgradeUrl/" })
            {
                // The number is written in decimal: a product ID of 0x0c53 would be looked up
                // under 3155.
                const auto path = prefix + String (model.usbProductId);
                const auto address = getTextByPath (path, messageFile.messages()).trim();
                EXPECT_TRUE (address.startsWith ("https://") || address.startsWith ("http://"))
                    << name << ": " << path << " " << address;
                // Catches an address entered under the wrong model's ID.
                EXPECT_TRUE (address.contains (model.modelName)) << name << ": " << path << " " << address;
            }
        }
    }
}

TEST (MessageFiles, BothLanguagesHoldTheSameTextsUnderTheSamePaths)
{
    MessageFile english ("language_data_en.xml"), japanese ("language_data_jp.xml");
    ASSERT_NE (nullptr, english.messages());
    ASSERT_NE (nullptr, japanese.messages());

    StringPairArray englishPaths, japanesePaths;
    collectPaths (*english.messages(), {}, englishPaths);
    collectPaths (*japanese.messages(), {}, japanesePaths);

    auto englishKeys = englishPaths.getAllKeys(), japaneseKeys = japanesePaths.getAllKeys();
    // The order of elements may differ between the files, so the copied keys are sorted before
    // they are compared.
    englishKeys.sort (false);
    japaneseKeys.sort (false);
    EXPECT_EQ (englishKeys, japaneseKeys);

    // Only emptiness can be compared across languages. A path absent from the Japanese file reads
    // as empty, so it is reported here too when the English one has text.
    for (const auto& path : englishPaths.getAllKeys())
        EXPECT_EQ (englishPaths[path].isEmpty(), japanesePaths[path].isEmpty()) << path;
}

TEST (MessageFiles, TheDeleteConfirmationSaysTheFilesCannotBeRestored)
{
    // Delete removes the files for good (a folder with everything in it, too): the question must
    // say so and not promise a trash to take them back from.
    struct Case { const char* file; const char* says; const char* neverSays; };
    const Case cases[] {
        { "language_data_en.xml", "cannot be restored", "trash" },
        { "language_data_jp.xml", "元に戻せません", "ごみ箱" },
    };
    const char* const questions[] { "Area/Work/Thumbnail/DeleteDialog/Message", "Other/Dialog/FolderDeleteNotify" };

    for (const auto& c : cases)
    {
        MessageFile messageFile (c.file);
        ASSERT_NE (nullptr, messageFile.messages()) << c.file;
        for (const auto* path : questions)
        {
            // The expected words are UTF-8 bytes, which the toolkit's strings must be told through
            // CharPointer_UTF8. The forbidden word is sought without regard to case, so "Trash"
            // fails as well.
            const auto text = getTextByPath (path, messageFile.messages());
            EXPECT_TRUE (text.contains (CharPointer_UTF8 (c.says))) << c.file << " " << path << ": " << text;
            EXPECT_FALSE (text.containsIgnoreCase (CharPointer_UTF8 (c.neverSays))) << c.file << " " << path << ": " << text;
        }
    }
}

TEST (MessageFiles, TheDocumentationOfEachLanguageIsShipped)
{
    for (const auto* language : { "English", "Japanese" })
        EXPECT_TRUE (File (getApplicationFolderPath()).getChildFile ("Documentation").getChildFile (language)
                         .getChildFile ("Ferrovel_Help.html").existsAsFile()) << language;
}

TEST (MessageFiles, EveryTextIsDrawnWithGlyphsOfTheFaceItIsShownIn)
{
    const std::pair<int32, const char*> languages[] = { { 1033, "language_data_en.xml" }, { 1041, "language_data_jp.xml" } };

    for (const auto& [localeId, name] : languages)
    {
        LocalizeManager manager (localeId, File (getLanguageDataFilePath()));
        // The locale must have selected the same file that is walked below, or paths of one
        // language would be checked against texts of the other.
        ASSERT_TRUE (manager.getMessageFilePath().endsWith (name));
        MessageFile messageFile (name);
        ASSERT_NE (nullptr, messageFile.messages()) << name;

        StringPairArray paths;
        collectPaths (*messageFile.messages(), {}, paths);
        int checked = 0;

        for (const auto& path : paths.getAllKeys())
        {
            // Texts lie in the innermost elements; an outer one only names a font for its part.
            auto* element = findElementByPath (messageFile.messages(), path);

            // An element with any tagged child is not a leaf and is passed over.
            if (std::any_of (element->getChildIterator().begin(), element->getChildIterator().end(),
                             [] (XmlElement* child) { return ! child->isTextElement(); }))
                continue;

            const auto face = manager.getFont (path).getTypefacePtr();
            ASSERT_TRUE (face != nullptr) << name << ": " << path;
            const auto text = manager.getMessage (path);
            String missing;

            // Steps by whole code points. Whitespace is left out because it has no outline to
            // judge by.
            for (auto c = text.getCharPointer(); ! c.isEmpty();)
                if (const auto character = c.getAndAdvance(); ! CharacterFunctions::isWhitespace (character)
                                                              && ! drawsCharacter (*face, character))
                    missing << String::charToString (character);

            // All undrawable characters of a text are collected first, so one failure names them
            // together.
            EXPECT_EQ (String(), missing) << name << ": " << path << " in " << face->getName();

            ++checked;
        }

        // Guards against a walk that skipped nearly everything.
        EXPECT_GT (checked, 100) << name;
    }
}
