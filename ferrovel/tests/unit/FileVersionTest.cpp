#include "shell/settings/FileVersion.h"

#include <gtest/gtest.h>

TEST (FileVersion, IsFourNumbersSeparatedByCommaAndBlank)
{
    const auto text = getFileVersionText();
    const auto parts = StringArray::fromTokens (text, ",", "");

    ASSERT_EQ (4, parts.size()) << text;
    EXPECT_EQ (String (FERROVEL_VERSION_MAJOR) + ", " + String (FERROVEL_VERSION_MINOR) + ", "
                   + String (FERROVEL_VERSION_PATCH) + ", " + String (FERROVEL_VERSION_BUILD),
               text);

    // The splash and the version box show it with "." in place of ",".
    EXPECT_EQ (4, StringArray::fromTokens (text.replaceCharacter (',', '.'), ".", "").size());
}
