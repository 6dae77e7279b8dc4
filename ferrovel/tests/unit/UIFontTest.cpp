#include "shell/DefaultGuiFont.h"
#include "shell/LocalizeManager.h"
#include "shell/UIFont.h"

#include <gtest/gtest.h>

TEST (UIFont, ComesFromTheMessageFileOnASupportedSystemElseIsTheDefaultInterfaceFace)
{
    auto* localize = LocalizeManager::getInstance();

    for (auto* path : { "Main", "Window/TitleName", "Area/Work/Thumbnail/Guide", "" })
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
