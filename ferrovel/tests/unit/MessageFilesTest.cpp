#include "shell/AppFolders.h"
#include "shell/JXMLDocument.h"
#include "shell/RecorderModelTable.h"
#include "shell/XmlPath.h"

#include <gtest/gtest.h>
#include <regex>

namespace
{
/** The message files shipped beside the program. */
struct MessageFile
{
    explicit MessageFile (const char* name)
        : file (File (getLanguageDataFilePath()).getSiblingFile (name)), document (file) {}

    XmlElement* messages() { return findElementByPath (document.getRootElement(), "Message"); }

    File file;
    JXMLDocument document;
};

/** Every string literal in the application's sources that looks like a message path. */
StringArray messagePathsInSources()
{
    const std::regex literal (R"re("((Area|Other|Lib|Window)/[A-Za-z0-9_/]*[A-Za-z0-9_])")re");
    StringArray paths;

    for (const auto* folder : { "shell", "media", "effects", "upload", "platform" })
    {
        for (const auto& entry : RangedDirectoryIterator (File (FERROVEL_SOURCE_DIR).getChildFile (folder), true, "*.cpp;*.h"))
        {
            const auto text = entry.getFile().loadFileAsString().toStdString();

            for (std::sregex_iterator match (text.begin(), text.end(), literal), end; match != end; ++match)
                paths.addIfNotAlreadyThere ((*match)[1].str());
        }
    }

    return paths;
}

/** The paths of every element below start, each with the text it holds. */
void collectPaths (XmlElement& start, const String& prefix, StringPairArray& paths)
{
    for (auto* child : start.getChildIterator())
    {
        if (child->isTextElement())
            continue;

        const auto path = prefix.isEmpty() ? child->getTagName() : prefix + "/" + child->getTagName();
        paths.set (path, child->getAllSubText().trim());
        collectPaths (*child, path, paths);
    }
}

/** "kind path [count]" lines of the path list. */
std::vector<StringArray> pathList()
{
    StringArray lines;
    File (FERROVEL_TEST_DATA_DIR).getChildFile ("message-paths.txt").readLines (lines);
    std::vector<StringArray> entries;

    for (const auto& line : lines)
        if (line.isNotEmpty() && ! line.startsWith ("#"))
            entries.push_back (StringArray::fromTokens (line, " ", ""));

    return entries;
}
} // namespace

TEST (MessageFiles, LanguageDataNamesBothFiles)
{
    JXMLDocument data { File (getLanguageDataFilePath()) };
    ASSERT_NE (nullptr, data.getRootElement());
    EXPECT_EQ (String ("language_data_en.xml"), getTextByAttributePath ("Language,type=English/MessageFile", data.getRootElement()));
    EXPECT_EQ (String ("language_data_jp.xml"), getTextByAttributePath ("Language,type=Japanese/MessageFile", data.getRootElement()));
}

TEST (MessageFiles, EveryPathTheApplicationLooksUpIsInBothFiles)
{
    auto entries = pathList();
    ASSERT_GT (entries.size(), 100u);

    for (const auto& path : messagePathsInSources())
        entries.push_back (StringArray { "text", path });

    for (const auto* name : { "language_data_en.xml", "language_data_jp.xml" })
    {
        MessageFile messageFile (name);
        auto* messages = messageFile.messages();
        ASSERT_NE (nullptr, messages) << name;
        EXPECT_TRUE (getTextByAttributePath ("BasicFont/Platform,type=Win", messageFile.document.getRootElement()).isNotEmpty()) << name;

        for (const auto& entry : entries)
        {
            const auto* element = findElementByPath (messages, entry[1]);
            EXPECT_NE (nullptr, element) << name << ": " << entry[1];

            if (element == nullptr)
                continue;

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
                const auto path = prefix + String (model.usbProductId);
                const auto address = getTextByPath (path, messageFile.messages()).trim();
                EXPECT_TRUE (address.startsWith ("https://") || address.startsWith ("http://"))
                    << name << ": " << path << " " << address;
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
    englishKeys.sort (false);
    japaneseKeys.sort (false);
    EXPECT_EQ (englishKeys, japaneseKeys);

    for (const auto& path : englishPaths.getAllKeys())
        EXPECT_EQ (englishPaths[path].isEmpty(), japanesePaths[path].isEmpty()) << path;
}

TEST (MessageFiles, TheDocumentationOfEachLanguageIsShipped)
{
    for (const auto* language : { "English", "Japanese" })
        EXPECT_TRUE (File (getApplicationFolderPath()).getChildFile ("Documentation").getChildFile (language)
                         .getChildFile ("Ferrovel_Help.html").existsAsFile()) << language;
}
