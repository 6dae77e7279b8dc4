#include "shell/Splash.h"

#include <gtest/gtest.h>

namespace
{
TEST (SplashVersionText, FirstFourPartsWithDots)
{
    EXPECT_EQ (String ("1. 0. 0. 3"), Splash::formatVersionText ("1, 0, 0, 3"));
    EXPECT_EQ (String ("4.0.1.0"), Splash::formatVersionText ("4.0.1.0"));
    EXPECT_EQ (String ("1. 2. 3. 4"), Splash::formatVersionText ("1, 2, 3, 4, 5"));
    EXPECT_EQ (String ("1.0..3"), Splash::formatVersionText ("1,0,,3"));
    EXPECT_EQ (String(), Splash::formatVersionText ("1, 0, 3"));
    EXPECT_EQ (String(), Splash::formatVersionText (""));
}

TEST (SplashPicture, Is800By450)
{
    const auto picture = Splash::getPicture();
    ASSERT_TRUE (picture.isValid());
    EXPECT_EQ (800, picture.getWidth());
    EXPECT_EQ (450, picture.getHeight());
}
} // namespace
