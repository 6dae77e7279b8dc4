// The process-wide transform cache, alone in its process so that its contents are known.
#include "geometry/color.h"

#include <gtest/gtest.h>

namespace {

TEST(ColorTransformCache, KeepsTheLastThreeDestinations)
{
    DRColorSpaceRef spaces[4] = {
        TN::get_standard_color_space(TN::kStandardDeviceGray),
        TN::get_standard_color_space(TN::kStandardGenericGray),
        TN::get_standard_color_space(TN::kStandardGenericRGB),
        TN::get_standard_color_space(TN::kStandardSRGB),
    };
    // The references held here keep every transform alive, so a new one never reuses an old address.
    DRColorTransformRef first[4];
    for (int i = 0; i < 4; ++i) {
        first[i] = TN::copy_color_transform(spaces[i]);
        ASSERT_NE(first[i], nullptr) << i;
        EXPECT_EQ(DRColorTransformGetColorSpace(first[i]), spaces[i]);
    }

    // The fourth dropped the first; hits do not move their entries.
    DRColorTransformRef again[4];
    again[3] = TN::copy_color_transform(spaces[3]);
    again[2] = TN::copy_color_transform(spaces[2]);
    EXPECT_EQ(again[3], first[3]);
    EXPECT_EQ(again[2], first[2]);
    again[0] = TN::copy_color_transform(spaces[0]);
    EXPECT_NE(again[0], first[0]);
    // Asking for the first again dropped the second, the oldest then.
    again[1] = TN::copy_color_transform(spaces[1]);
    EXPECT_NE(again[1], first[1]);

    // An equal space is a hit: device RGB is the same space as sRGB.
    DRColorSpaceRef rgb = DRColorSpaceCreateDeviceRGB();
    DRColorTransformRef equal = TN::copy_color_transform(rgb);
    DRColorTransformRef srgb = TN::copy_color_transform(spaces[3]);
    EXPECT_EQ(equal, srgb);
    DRColorSpaceRelease(rgb);

    EXPECT_EQ(TN::copy_color_transform(nullptr), nullptr);
    for (DRColorTransformRef t : {equal, srgb, again[0], again[1], again[2], again[3], first[0], first[1], first[2],
                                  first[3]})
        DRColorTransformRelease(t);
}

} // namespace
