/*
 * Builds gradients through key-path setters and checks the 512-pixel ramp image made from their
 * stops. make_gradient writes the colours first and then the optional locations; pixel asks for
 * the ramp and reads one 32-bit value with alpha in the top byte. The ramp is cached on the
 * gradient, so a test that writes a property afterwards must expect the old image to be dropped.
 * The opacity flag, key-path reads, copying and hit testing are checked on the same kind of
 * object, which the test releases with Object::unref.
 */
#include "render/model/atom-names.h"
#include "render/model/layer-atoms.h"
#include "render/layers/gradient.h"
#include "render/images/image.h"
#include "render/model/key-path.h"
#include "render/layers/layer.h"

#include <Orelith/TNDebug.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace TN::Render;

namespace {

TNAtom gradient_atom(const char *name)
{
    return TN::static_atom_lookup(name, std::strlen(name));
}

// set_float_values takes the path by address, so these atoms need storage; they are looked up once
// during static initialisation.
const uint32_t kColors = gradient_atom("colors");
const uint32_t kLocations = gradient_atom("locations");

// A gradient with the given RGBA stops and, when given, locations.
GradientLayer *make_gradient(const std::vector<float> &rgba, const std::vector<float> &locations = {})
{
    // Four floats make a stop, so 8 floats give 2 stops; new_gradient is told at once whether
    // locations will follow.
    const uint32_t count = uint32_t(rgba.size() / 4);
    GradientLayer *g = GradientLayer::new_gradient(count, !locations.empty());
    g->set_float_values(1, &kColors, 0, uint32_t(rgba.size()), rgba.data());
    if (!locations.empty())
        g->set_float_values(1, &kLocations, 0, uint32_t(locations.size()), locations.data());
    return g;
}

uint32_t pixel(GradientLayer *g, uint32_t i)
{
    Image *ramp = g->ramp_image();
    // 0 stands for a missing ramp as well as a clear pixel, so NoStopsNoRamp checks the pointer
    // instead.
    return ramp ? static_cast<const uint32_t *>(ramp->data())[i] : 0;
}

TEST(RenderGradientLayer, RampFromRedToBlue)
{
    const uint32_t bytes_before = TNGetCurrentImageBytes();
    GradientLayer *g = make_gradient({1, 0, 0, 1, 0, 0, 1, 1});
    Image *ramp = g->ramp_image();
    ASSERT_NE(ramp, nullptr);
    EXPECT_EQ(ramp->width(), 512u);
    EXPECT_EQ(ramp->height(), 1u);
    EXPECT_EQ(ramp->format(), 1u);
    EXPECT_EQ(ramp->row_bytes(0), 2048u);
    // 512 pixels of 4 bytes make 2048, and image memory is counted with 19 bytes more.
    EXPECT_EQ(TNGetCurrentImageBytes(), bytes_before + 2067);
    EXPECT_EQ(pixel(g, 0), 0xffff0000u);
    // The centre of pixel 256 is 256.5 / 512, just past the middle: red is 127.25 and blue 127.75
    // of 255, which round to 7f and 80.
    EXPECT_EQ(pixel(g, 256), 0xff7f0080u);
    EXPECT_EQ(pixel(g, 511), 0xff0000ffu);
    EXPECT_EQ(g->ramp_image(), ramp);   // cached
    EXPECT_TRUE(g->is_opaque());
    Object::unref(g);
    EXPECT_EQ(TNGetCurrentImageBytes(), bytes_before);
}

TEST(RenderGradientLayer, CoincidentLocationsSwitchOnePixelAfterTheStop)
{
    GradientLayer *g = make_gradient({1, 0, 0, 1, 0, 0, 1, 1}, {0.5f, 0.5f});
    // 0.5 is the left edge of pixel 256, so that pixel's centre is already past both stops, yet it
    // still has the first colour.
    for (uint32_t i : {0u, 100u, 256u})
        EXPECT_EQ(pixel(g, i), 0xffff0000u) << i;
    for (uint32_t i : {257u, 400u, 511u})
        EXPECT_EQ(pixel(g, i), 0xff0000ffu) << i;
    Object::unref(g);
}

TEST(RenderGradientLayer, CloseStopsArePassedOnePerPixel)
{
    // Stops at 0, 0.0001 and 0.0002: red, green, blue. Pixel 0 moves onto green only (its centre
    // lies past green, so the colour is clamped there), pixel 1 onto blue, pixel 2 past the end.
    GradientLayer *g = make_gradient({1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1}, {0, 0.0001f, 0.0002f});
    EXPECT_EQ(pixel(g, 0), 0xff00ff00u);
    EXPECT_EQ(pixel(g, 1), 0xff0000ffu);
    EXPECT_EQ(pixel(g, 2), 0xff0000ffu);
    Object::unref(g);
}

TEST(RenderGradientLayer, AlphaIsPremultipliedAndClamped)
{
    GradientLayer *g = make_gradient({1, 1, 1, 0.5f, 1, 1, 1, 2}, {0.5f, 0.5f});
    EXPECT_FALSE(g->is_opaque());
    // Half of 255 is 127.5, stored as 7f; the white is multiplied by the same alpha, so the four
    // bytes agree.
    EXPECT_EQ(pixel(g, 0), 0x7f7f7f7fu);
    EXPECT_EQ(pixel(g, 511) >> 24, 0xffu);   // an alpha past 1 does not wrap its byte
    Object::unref(g);
}

TEST(RenderGradientLayer, NoStopsNoRamp)
{
    GradientLayer *g = GradientLayer::new_gradient(0, false);
    EXPECT_EQ(g->ramp_image(), nullptr);
    Object::unref(g);
}

TEST(RenderGradientLayer, OpaqueFlagFollowsTheColours)
{
    GradientLayer *g = make_gradient({1, 0, 0, 1, 0, 0, 1, 1});
    EXPECT_TRUE(g->is_opaque());
    const std::vector<float> half = {1, 0, 0, 0.5f, 0, 0, 1, 0.5f};
    // Writing the whole array works the flag out anew, so it can go both ways.
    g->set_float_values(1, &kColors, 0, 8, half.data());
    EXPECT_FALSE(g->is_opaque());
    const std::vector<float> opaque = {1, 0, 0, 1, 0, 0, 1, 1};
    g->set_float_values(1, &kColors, 0, 8, opaque.data());
    EXPECT_TRUE(g->is_opaque());
    // One stop written translucent clears it; written opaque again does not set it.
    const uint32_t stop1[2] = {kColors, TN::Render::KeyPath::kIndexComponent | 1};
    const float translucent[4] = {0, 1, 0, 0.25f}, solid[4] = {0, 1, 0, 1};
    // The two-part path names a single stop, with its index ORed into the second component, so the
    // four floats replace stop 1 alone.
    g->set_float_values(2, stop1, 0, 4, translucent);
    EXPECT_FALSE(g->is_opaque());
    g->set_float_values(2, stop1, 0, 4, solid);
    EXPECT_FALSE(g->is_opaque());
    Object::unref(g);
}

TEST(RenderGradientLayer, KeyPaths)
{
    GradientLayer *g = make_gradient({1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1});
    float out[16];
    float *buffer = nullptr;
    // Without stored locations the answer is i / count, so four stops end at 0.75 and not at 1.
    ASSERT_EQ(g->get_float_values(1, &kLocations, 16, out, &buffer), 4u);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{0, 0.25f, 0.5f, 0.75f}));
    const uint32_t location1[2] = {kLocations, TN::Render::KeyPath::kIndexComponent | 1};
    EXPECT_EQ(g->get_float_values(2, location1, 16, out, &buffer), 0u);   // no locations

    // Colours past the caller's capacity come back in a buffer of their own.
    ASSERT_EQ(g->get_float_values(1, &kColors, 4, out, &buffer), 16u);
    ASSERT_NE(buffer, nullptr);
    // Element 5 is the green of stop 1 (4 + 1). The caller owns the buffer and releases it with
    // free.
    EXPECT_EQ(buffer[5], 1);
    std::free(buffer);

    const uint32_t stop2[2] = {kColors, TN::Render::KeyPath::kIndexComponent | 2};
    const uint32_t stop9[2] = {kColors, TN::Render::KeyPath::kIndexComponent | 9};
    ASSERT_EQ(g->get_float_values(2, stop2, 16, out, &buffer), 4u);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{0, 0, 1, 1}));
    EXPECT_EQ(g->get_float_values(2, stop9, 16, out, &buffer), 0u);

    const uint32_t start = gradient_atom("startPoint"), end_x[2] = {gradient_atom("endPoint"), TN::kAtomX};
    const float point[2] = {0.25f, 0.75f}, one = 1;
    g->set_float_values(1, &start, 0, 2, point);
    g->set_float_values(2, end_x, 0, 1, &one);
    ASSERT_EQ(g->get_float_values(1, &start, 16, out, &buffer), 2u);
    EXPECT_EQ(out[1], 0.75f);
    ASSERT_EQ(g->get_float_values(2, end_x, 16, out, &buffer), 1u);
    EXPECT_EQ(out[0], 1);

    // A write with the wrong count changes nothing but still drops the ramp.
    Image *ramp = g->ramp_image();
    ASSERT_NE(ramp, nullptr);
    // The extra reference keeps the ramp alive once the gradient lets go, so its count can still
    // be read: 1 means that the test alone holds it.
    Object::ref(ramp);
    const float three[3] = {0, 0, 0};
    g->set_float_values(1, &kColors, 0, 3, three);
    EXPECT_EQ(Object::ref_count(ramp), 1u);
    Object::unref(ramp);
    Object::unref(g);
}

TEST(RenderGradientLayer, CopyAndHitTest)
{
    GradientLayer *g = make_gradient({1, 0, 0, 1, 0, 0, 1, 1}, {0.1f, 0.9f});
    g->set_start_point(0.5f, 0);
    g->set_gradient_type(gradient_atom("radial"));
    Image *ramp = g->ramp_image();
    auto *copy = static_cast<GradientLayer *>(g->copy());
    EXPECT_NE(copy, g);
    EXPECT_EQ(copy->count(), 2u);
    EXPECT_EQ(copy->locations()[1], 0.9f);
    EXPECT_EQ(copy->colors()[6], 1);
    EXPECT_EQ(copy->start_point()[0], 0.5f);
    EXPECT_EQ(copy->gradient_type(), gradient_atom("radial"));
    // The copy takes over the cached ramp itself, so nothing is drawn again.
    EXPECT_EQ(copy->ramp_image(), ramp);
    EXPECT_TRUE(copy->is_opaque());
    Object::unref(copy);

    auto *layer = new Layer;
    const uint32_t bounds = TN::kAtomBounds;
    const float rect[4] = {0, 0, 100, 50};
    layer->set_values(1, &bounds, 0, 4, rect);
    layer->set_corner_radius(10);
    EXPECT_TRUE(g->hit_test(layer, DRPoint{50, 25}));
    // The corner's arc is centred at (10, 10); (1, 1) is about 12.7 away, more than the radius of
    // 10.
    EXPECT_FALSE(g->hit_test(layer, DRPoint{1, 1}));   // cut off by the rounded corner
    EXPECT_FALSE(g->hit_test(layer, DRPoint{150, 25}));
    Object::unref(layer);
    Object::unref(g);
}

} // namespace
