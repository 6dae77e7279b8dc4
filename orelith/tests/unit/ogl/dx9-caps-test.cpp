/*
 * Checks how a device's capability record is turned into the renderer's own limits, flags and
 * shader profiles. A table case starts from the good capabilities, applies its change function and
 * runs dx9_caps_from under a capture of standard error. A usable device must leave the capture
 * empty, and an unusable one must name what it lacks. The image size check then works on the
 * limits filled in that way.
 */
#include "dx9-test-support.h"
#include "ogl/d3d9/caps.h"

#include "../render/render-test-support.h"

#include <gtest/gtest.h>

#include <string>

using namespace TN::OGL;

using DX9Test::good_caps;

TEST(DX9Caps, FlagsAndProfilesFollowTheDevice)
{
    struct Case {
        const char *name;
        void (*change)(D3DCAPS9 *);
        uint32_t flags;
        const char *vertex_profile;
        bool usable = true;
    };
    // The lower of the two shader versions decides both profiles: with either one at 2.0 the flags
    // lose bit 0 and the vertex profile is vs_2_0.
    const Case cases[] = {
        {"all", [](D3DCAPS9 *) {}, 0xf, "vs_3_0"},
        {"pow2 only", [](D3DCAPS9 *d) { d->TextureCaps |= D3DPTEXTURECAPS_POW2; }, 0x9, "vs_3_0", false},
        {"conditional", [](D3DCAPS9 *d) { d->TextureCaps |= D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL; },
         0xb, "vs_3_0"},
        {"no mipmaps", [](D3DCAPS9 *d) { d->TextureCaps = 0; }, 0xb, "vs_3_0"},
        {"no border", [](D3DCAPS9 *d) { d->TextureAddressCaps = 0; }, 0x7, "vs_3_0"},
        // Pixel shader 3 with vertex shader 2 compiles for ps_2_0, where fwidth does not exist.
        {"vs 2", [](D3DCAPS9 *d) { d->VertexShaderVersion = D3DVS_VERSION(2, 0); }, 0xe, "vs_2_0"},
        {"ps 2", [](D3DCAPS9 *d) { d->PixelShaderVersion = D3DPS_VERSION(2, 0); }, 0xe, "vs_2_0"},
    };
    for (const Case &c : cases) {
        D3DCAPS9 d = good_caps();
        c.change(&d);
        DX9Caps caps;
        RenderTest::StderrCapture capture;
        dx9_caps_from(d, &caps);
        EXPECT_EQ(caps.usable, c.usable) << c.name;
        EXPECT_EQ(capture.text().empty(), c.usable) << c.name;
        EXPECT_EQ(caps.flags, c.flags) << c.name;
        EXPECT_STREQ(caps.vertex_profile, c.vertex_profile) << c.name;
        // Character 3 of a profile name is its major version, the 3 in "ps_3_0", so both profiles
        // must have the same one.
        EXPECT_EQ(caps.pixel_profile[3], c.vertex_profile[3]) << c.name;
    }
    DX9Caps caps;
    dx9_caps_from(good_caps(), &caps);
    // Three vertices for each of 65535 primitives make 196605.
    EXPECT_EQ(caps.max_vertices, 3u * 0xffff);
    EXPECT_EQ(caps.texture_units, 8u);
    EXPECT_EQ(caps.max_texture_width, 4096u);
}

TEST(DX9Caps, UnusableDevicesSayWhatTheyLack)
{
    for (const DX9Test::UnusableCaps &c : DX9Test::unusable_caps) {
        D3DCAPS9 d = good_caps();
        c.change(&d);
        DX9Caps caps;
        RenderTest::StderrCapture capture;
        dx9_caps_from(d, &caps);
        EXPECT_FALSE(caps.usable);
        EXPECT_EQ(capture.text(), c.message);
    }
}

TEST(DX9Caps, ImagesLargerThanTheDeviceAreRefusedWithAMessage)
{
    DX9Caps caps;
    dx9_caps_from(good_caps(), &caps);
    RenderTest::StderrCapture capture;
    EXPECT_FALSE(dx9_image_too_large(caps, 4096, 4096));
    // The limit itself is allowed: 4096 passes silently and 4097 is refused, so the capture holds
    // one message.
    EXPECT_TRUE(dx9_image_too_large(caps, 4097, 10));
    EXPECT_EQ(capture.text(), "Tarnel: 4097 by 10 image is too large for GPU, ignoring\n");
}
