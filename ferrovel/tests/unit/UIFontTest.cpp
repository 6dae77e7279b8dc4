/*
 * Tests that interface text takes its font from the message file when the system's language is
 * supported, and falls back to one default face when it is not. Menus, combo boxes and tooltips
 * then borrow the face of "Main" but set their own heights. Results depend on the locale of the
 * run, so the first test asks the localize manager which branch applies.
 */
#include "shell/l10n/DefaultGuiFont.h"
#include "shell/widgets/FVLookAndFeel.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/l10n/UIFont.h"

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

    // Only a run that sets the variable checks the locale itself; any value but "1" demands an
    // unsupported one.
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
            // The fallback is the same for each path: the default face, 12 high and plain.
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

TEST (UIFont, TooltipsAreSizedForTheirTextAndWrapWithin400Pixels)
{
    FVLookAndFeel look ({});
    const Rectangle<int> screen (0, 0, 4000, 3000);
    const Point<int> pointer (100, 100);

    const auto shortTip = look.getTooltipBounds ("Play", pointer, screen);
    const auto mainFont = LocalizeManager::getInstance()->getFont ("Main").withHeight (12.0f);
    // 16 pixels of the width are padding; the 2 more in the upper bound leave room for rounding.
    EXPECT_GE (shortTip.getWidth(), (int) mainFont.getStringWidthFloat ("Play") + 16);
    EXPECT_LE (shortTip.getWidth(), (int) mainFont.getStringWidthFloat ("Play") + 18);
    // The tip is offset from the pointer by 24 and 6; the screen is large enough that no edge gets
    // in the way.
    EXPECT_EQ (Point<int> (124, 106), shortTip.getPosition());

    const auto longTip = look.getTooltipBounds (String::repeatedString ("recording ", 80), pointer, screen);
    // 400 pixels for the text plus the same 16 of padding, so these 800 characters must wrap to
    // several lines.
    EXPECT_LE (longTip.getWidth(), 416);
    EXPECT_GT (longTip.getHeight(), 4 * shortTip.getHeight() - 32);
}
