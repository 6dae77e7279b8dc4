/*
 * Checks that the message manager picks the message file and typefaces that fit the locale of the
 * process. What to expect comes in through environment variables, so the same tests serve each
 * locale.
 */
#include "shell/l10n/LocalizeManager.h"

#include <gtest/gtest.h>
#include <cstdlib>

// Run once per locale (see l10n.cmake): the manager reads the locale once, when it is made.
TEST (LocaleChoice, TheUsersLocalePicksTheShippedMessageFile)
{
    // The language is the manager's own code, such as "jp", which also completes the file name:
    // language_data_jp.xml. For the second variable only "1" means supported.
    const String expectedLanguage (std::getenv ("EXPECTED_LANGUAGE"));
    const bool expectedSupported = String (std::getenv ("EXPECTED_SUPPORTED")) == "1";

    auto* manager = LocalizeManager::getInstance();
    ASSERT_NE (nullptr, manager);
    EXPECT_EQ (expectedLanguage, manager->getLanguage());
    EXPECT_EQ (expectedSupported, manager->isSupportedLocale());
    EXPECT_TRUE (manager->getMessageFilePath().endsWith ("language_data_" + expectedLanguage + ".xml"));
    EXPECT_TRUE (manager->getMessage ("Other/Dialog/BtnCaptionCancel").isNotEmpty());
    // The Japanese text is spelled as UTF-8 bytes, so the comparison does not depend on the
    // encoding of this source file.
    EXPECT_EQ (manager->getLanguage() == "jp" ? String (CharPointer_UTF8 ("\xe3\x82\xad\xe3\x83\xa3\xe3\x83\xb3\xe3\x82\xbb\xe3\x83\xab")) : String ("Cancel"),
               manager->getMessage ("Other/Dialog/BtnCaptionCancel"));
}

TEST (LocaleChoice, JapaneseTextsAreInTheJapaneseFaceAndAddressesInTheLatinOne)
{
    auto* manager = LocalizeManager::getInstance();
    ASSERT_NE (nullptr, manager);

    const auto expectedBase = manager->getLanguage() == "jp" ? String ("IPAPGothic") : String ("Arial");
    EXPECT_EQ (expectedBase, manager->getTypefaceName ("Other/Dialog/Title"));
    EXPECT_EQ (String ("Arial"), manager->getTypefaceName ("Lib/SelfUpGrade/FerrovelHyperLinkUrl"));
    // Both faces are installed: the Japanese one under its own name, Arial through its stand-in.
    const auto expectedInstalled = manager->getLanguage() == "jp" ? String ("IPAPGothic") : String ("Liberation Sans");
    // The typeface name above is the one asked for; the font's is the one found, so "Arial" turns
    // into "Liberation Sans" here.
    EXPECT_EQ (expectedInstalled, manager->getFont ("Other/Dialog/Title").getTypefaceName());
    EXPECT_TRUE (Font::findAllTypefaceNames().contains (manager->getFont ("Other/Dialog/Title").getTypefaceName()));
}
