// TN_AUTO_FLUSH is read once per process: this program runs with it set.

#include "../unit/ogl/ogl-test-support.h"

#include <Orelith/TNDebug.h>
#include <gtest/gtest.h>

using namespace TN;
using namespace TN::OGL;

// Runs two clip passes over a clip of two separate rectangles and counts the recorded flushes: one
// for each finished pass, not one for each rectangle.
TEST(OglAutoFlush, EveryFinishedClipPassFlushesWithPresent)
{
    ASSERT_TRUE(TNGetDebugFlags() & 0x10);
    OglTest::RecordingContext c;
    Shape *clip = shape_new_rect({0, 0, 10, 10});
    shape_union_rect_into(&clip, {20, 0, 10, 10});
    {
        OglTest::FrameSetup frame(&c, clip);
        // The flags are copied into the context before the passes whose flushing depends on them.
        c._debug_flags = TNGetDebugFlags();
        for (int pass = 0; pass < 2; ++pass) {
            ClipIterator it{&c, {}, 0, 1, 0};
            clip_begin(&it);
            IntRect rect;
            while (clip_next(&it, &rect))
                add_rect(&c, 0, 0, 1, 1);
        }
    }
    EXPECT_EQ(c.count("flush present"), 2);
    shape_release(clip);
}
