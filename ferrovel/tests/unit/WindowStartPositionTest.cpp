/*
 * Checks the two rules for placing the window. A saved corner counts when both coordinates are
 * above zero, and otherwise there is no value; a centred corner keeps its x and has its y raised
 * to at least 20.
 */
#include "app/WindowStartPosition.h"

#include <gtest/gtest.h>

namespace
{
struct SavedCase
{
    int x, y;
    bool used;
};

class SavedCorner : public ::testing::TestWithParam<SavedCase> {};

TEST_P (SavedCorner, UsedOnlyWhenBothAboveZero)
{
    const auto corner = WindowStartPosition::savedCorner (GetParam().x, GetParam().y);
    ASSERT_EQ (GetParam().used, corner.has_value());

    if (corner)
        EXPECT_EQ (Point<int> (GetParam().x, GetParam().y), *corner);
}

INSTANTIATE_TEST_SUITE_P (Positions, SavedCorner, ::testing::Values (
    SavedCase { 100, 200, true },
    SavedCase { 1, 1, true },
    SavedCase { 9000, 9000, true }, // not compared with the screens
    SavedCase { 0, 200, false },
    SavedCase { 200, 0, false },
    SavedCase { -1, -1, false },
    SavedCase { -50, 300, false }));

TEST (CentredCorner, KeepsItsOwnXAndPushesTheTopDownTo20)
{
    // The inputs match an 850-wide window centred on 1600 by 1200: (1200 - 1250) / 2 = -25 and
    // (1200 - 1162) / 2 = 19 are raised, while 20 and 340 stay.
    EXPECT_EQ (Point<int> (375, 20), WindowStartPosition::centredCorner ({ 375, -25, 850, 1250 }));
    EXPECT_EQ (Point<int> (375, 20), WindowStartPosition::centredCorner ({ 375, 19, 850, 1162 }));
    EXPECT_EQ (Point<int> (375, 20), WindowStartPosition::centredCorner ({ 375, 20, 850, 1160 }));
    EXPECT_EQ (Point<int> (375, 340), WindowStartPosition::centredCorner ({ 375, 340, 850, 520 }));
}
} // namespace
