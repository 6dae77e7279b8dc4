/*
 * Checks the splash's version text, the size of its picture, and its painting. The painting test
 * draws into an image in memory and compares it pixel by pixel with the bare picture.
 */
#include "app/Splash.h"

#include <gtest/gtest.h>

namespace
{
TEST (SplashVersionText, FirstFourPartsWithDots)
{
    // Commas turn into dots while the blanks after them stay. An empty part still counts as one,
    // but fewer than four parts give an empty text.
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
/** The splash shows its picture unscaled and writes the version only in the strip along its bottom. */
TEST (SplashPaint, PictureWithTheVersionInTheBottomStrip)
{
    Splash splash;
    ASSERT_TRUE (splash.getVersionText().isNotEmpty());
    splash.setSize (800, 450);

    Image painted (Image::RGB, 800, 450, true);
    {
        // The inner block ends the drawing before the pixels are read.
        Graphics g (painted);
        splash.paint (g);
    }

    // Brought to the format of the painted image, so that equal colours compare as equal.
    const Image picture = Splash::getPicture().convertedToFormat (Image::RGB);
    // Covers x from 20 to 799 and y from 426 to 445.
    const Rectangle<int> textBox (20, 450 - 24, 800 - 20, 20);
    int changedInBox = 0, changedOutside = 0;

    for (int y = 0; y < 450; ++y)
        for (int x = 0; x < 800; ++x)
            if (painted.getPixelAt (x, y) != picture.getPixelAt (x, y))
                ++(textBox.contains (x, y) ? changedInBox : changedOutside);

    EXPECT_EQ (0, changedOutside);
    EXPECT_GT (changedInBox, 40) << "no version text drawn";
}
} // namespace

