/*
 * Tests two widgets by direct calls: the selection band, which turns a fixed start point and a
 * moving end point into a rectangle and remembers the indexes it swept, and the animation, which
 * steps through a ring of images. Each test builds its own objects, so no state passes between
 * them.
 */
#include "shell/widgets/Anime.h"
#include "shell/widgets/DragRangeSelector.h"

#include <gtest/gtest.h>

TEST (DragRangeSelector, SpansStartAndEndInEveryDirection)
{
    const struct { int x, y; Rectangle<int> bounds; } cases[] = {
        { 150, 130, { 100, 100, 50, 30 } },   // down right
        { 60, 130, { 60, 100, 40, 30 } },     // down left
        { 150, 70, { 100, 70, 50, 30 } },     // up right
        { 40, 20, { 40, 20, 60, 80 } },       // up left: top-left at the current point
    };
    for (const auto& c : cases)
    {
        DragRangeSelector band (100, 100, false, false);
        band.setEndPoint (c.x, c.y);
        EXPECT_EQ (c.bounds, band.getBounds()) << c.x << "," << c.y;
    }
}

TEST (DragRangeSelector, TouchingEdgesIntersect)
{
    DragRangeSelector band (100, 100, true, false);
    band.setEndPoint (200, 150);
    EXPECT_TRUE (band.isCtrlDown());
    EXPECT_FALSE (band.isShiftDown());
    // Edges count as part of both rectangles, so sharing one coordinate is enough. The band spans
    // x 100 to 200 and y 100 to 150: a tile starting at x 201 misses by one, and a tile ending at
    // y 40 + 59 = 99 misses from above.
    const struct { Rectangle<int> tile; bool meets; } cases[] = {
        { { 50, 50, 50, 50 }, true },     // corner touches (100, 100)
        { { 200, 120, 10, 10 }, true },   // left edge on the right edge
        { { 120, 150, 10, 10 }, true },   // top edge on the bottom edge
        { { 201, 120, 10, 10 }, false },
        { { 120, 40, 10, 59 }, false },
        { { 120, 120, 10, 10 }, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.meets, band.intersects (c.tile.getX(), c.tile.getY(), c.tile.getWidth(), c.tile.getHeight()))
            << c.tile.toString();
}

TEST (DragRangeSelector, SweptIndexesHaveNoDuplicates)
{
    DragRangeSelector band (0, 0, false, false);
    band.addIndex (3);
    band.addIndex (3);
    EXPECT_TRUE (band.containsIndex (3));
    // One removal is enough although the index was added twice.
    band.removeIndex (3);
    EXPECT_FALSE (band.containsIndex (3));
}

TEST (Anime, FramesWrapAndStopDrawsNothing)
{
    // The images are passed by address, so they are declared first and outlive the animation.
    Image a (Image::ARGB, 4, 4, true), b (Image::ARGB, 4, 4, true), c (Image::ARGB, 4, 4, true);
    Anime anime ("AnimeTest", { &a, &b, &c });
    // -1 means that no frame is showing, both before the first step and after stop.
    EXPECT_EQ (-1, anime.getFrameIndex());
    std::vector<int> shown;
    for (int i = 0; i < 5; ++i)
    {
        anime.showNextFrame();
        shown.push_back (anime.getFrameIndex());
    }
    EXPECT_EQ ((std::vector<int> { 0, 1, 2, 0, 1 }), shown);
    anime.stop();
    EXPECT_EQ (-1, anime.getFrameIndex());
}

TEST (Anime, StartRightAfterStopRunsAgain)
{
    Image a (Image::ARGB, 4, 4, true);
    Anime anime ("AnimeRestart", { &a });
    anime.start (5);
    anime.stop();
    anime.start (5);
    EXPECT_TRUE (anime.isRunning());
    anime.stop();
}
