/*
 * Checks that the default font name is non-empty and among the installed typefaces.
 */
#include "shell/l10n/DefaultGuiFont.h"

#include <gtest/gtest.h>

TEST (DefaultGuiFont, IsAnInstalledFamily)
{
    const auto name = getDefaultGuiFontName();

    ASSERT_TRUE (name.isNotEmpty());
    EXPECT_TRUE (Font::findAllTypefaceNames().contains (name)) << name;
}
