#include "shell/DefaultGuiFont.h"
#include "shell/FVLookAndFeel.h"
#include "shell/LocalizeManager.h"
#include "shell/UIFont.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
/** Whether the locale this run was started with (uifont.cmake) is one the message files cover:
    "1" or "0"; unset when the program runs in whatever locale it was given. */
const char* expectedSupport() { return std::getenv ("EXPECTED_SUPPORTED"); }

const char* const paths[] = { "Main", "Window/TitleName", "Area/Work/Thumbnail/Guide", "" };
} // namespace

TEST (UIFont, ComesFromTheMessageFileOnASupportedSystemElseIsTheDefaultInterfaceFace)
{
    auto* localize = LocalizeManager::getInstance();
    ASSERT_NE (nullptr, localize);

    if (const char* expected = expectedSupport())
        ASSERT_EQ (String (expected) == "1", localize->isSupportedLocale()) << "language " << localize->getLanguage();

    for (auto* path : paths)
    {
        const auto font = getUIFont (path);

        if (localize->isSupportedLocale())
        {
            EXPECT_EQ (localize->getFont (path), font) << path;
        }
        else
        {
            EXPECT_EQ (getDefaultGuiFontName(), font.getTypefaceName()) << path;
            EXPECT_EQ (12.0f, font.getHeight()) << path;
            EXPECT_EQ ((int) Font::plain, font.getStyleFlags()) << path;
        }
    }
}

TEST (UIFont, MenusAndComboBoxesAreDrawnInTheMainFontOfTheInterfaceLanguage)
{
    const auto main = LocalizeManager::getInstance()->getFont ("Main");
    FVLookAndFeel look ({});
    ComboBox box;

    const auto menu = look.getPopupMenuFont();
    EXPECT_EQ (main.getTypefaceName(), menu.getTypefaceName());
    EXPECT_EQ (14.0f, menu.getHeight());
    EXPECT_EQ ((int) Font::plain, menu.getStyleFlags());

    const auto combo = look.getComboBoxFont (box);
    EXPECT_EQ (main.getTypefaceName(), combo.getTypefaceName());
    EXPECT_EQ (12.0f, combo.getHeight());
}
