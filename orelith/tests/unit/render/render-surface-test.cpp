/*
 * Checks the printed form of a Surface and its bookkeeping as a counted texture object. One test
 * drives show() over a table while stderr is captured; the other compares the live object count
 * before, during and after one surface's life.
 */
#include "render/images/surface.h"
#include "render-test-support.h"

#include <Dravia/Dravia.h>
#include <gtest/gtest.h>

#include <string>

using namespace TN::Render;
using RenderTest::StderrCapture;

namespace {

TEST(SurfaceTest, ShowsItsIdInHexAndItsSize)
{
    struct Case {
        uint32_t id, width, height;
        const char *text;
    } cases[] = {
        {0, 0, 0, "(surface 0 [0 0])"},
        {0x1a2b, 640, 480, "(surface 1a2b [640 480])"},
        {0xffffffff, 1, 32768, "(surface ffffffff [1 32768])"},
        {0x80000000, 1920, 1080, "(surface 80000000 [1920 1080])"},
    };
    for (const Case &c : cases) {
        auto *surface = new Surface(c.id, c.width, c.height, nullptr);
        StderrCapture capture;
        // The capture must already be open here, because show() writes to standard error and
        // text() then ends the redirection before the comparison.
        surface->show(0, 0);
        EXPECT_EQ(capture.text(), c.text) << c.id;
        Object::unref(surface);
    }
}

TEST(SurfaceTest, IsATextureOfTypeSurfaceCountedWhileItLives)
{
    DRColorSpaceRef space = DRColorSpaceCreateWithName(kDRColorSpaceGenericRGB);
    // The counter is shared by the whole process, so the test compares against this starting value
    // instead of expecting zero.
    const int32_t live = live_object_counts[kTypeSurface].load();
    auto *surface = new Surface(7, 64, 32, space);
    EXPECT_EQ(live_object_counts[kTypeSurface].load(), live + 1);
    EXPECT_EQ(surface->type(), uint32_t(kTypeSurface));
    EXPECT_STREQ(type_name(surface->type()), "surface");
    EXPECT_EQ(surface->as_texture(), surface);
    EXPECT_EQ(surface->surface_id(), 7u);
    EXPECT_EQ(surface->width(), 64u);
    EXPECT_EQ(surface->height(), 32u);
    EXPECT_EQ(surface->color_space(), space);
    EXPECT_FALSE(surface->is_opaque());
    EXPECT_EQ(surface->as_tiled_texture(), nullptr);
    EXPECT_EQ(surface->content_seed(), 1u);
    Object::unref(surface);
    EXPECT_EQ(live_object_counts[kTypeSurface].load(), live);
    DRColorSpaceRelease(space);
}

} // namespace
