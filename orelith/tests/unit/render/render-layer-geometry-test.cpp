/*
 * Checks how a layer's position, bounds, anchor point, flip and transforms combine into offsets,
 * frames and matrices, how contents are placed by gravity, and what show prints. Expected values
 * are worked out by hand or, for the full transform, built as a product of single steps in the
 * order in which they act on a point. Most numbers are chosen so that a step left out or taken in
 * the wrong order changes the result.
 */
#include "render/layers/layer.h"
#include "render/model/vector.h"
#include "render-test-support.h"

#include <Orelith/TNGeometry.h>
#include <Orelith/TNTransform3D.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace TN::Render;

namespace {

// Holds the reference that new gives and drops it at the end of the scope. A copy would drop the
// same reference twice, so pass the raw layer on instead.
struct LayerRef {
    Layer *layer = new Layer();
    ~LayerRef() { Object::unref(layer); }
    Layer *operator->() const { return layer; }
};

// The setter is a member pointer so that one helper serves the sublayer, layer and contents
// transforms. The layer keeps the vector, so the local reference goes at the end.
void set_vector(Layer *layer, void (Layer::*setter)(Vector *), const float *values, uint32_t count)
{
    Vector *vector = Vector::new_vector(count, values);
    (layer->*setter)(vector);
    Object::unref(vector);
}

void set_matrix(Layer *layer, void (Layer::*setter)(Vector *), const TNTransform3D &m)
{
    // The sixteen floats are read in one run from m11, which relies on the matrix fields lying
    // next to each other in order.
    set_vector(layer, setter, &m.m11, 16);
}

void expect_near(const TNTransform3D &a, const TNTransform3D &b)
{
    const float *x = &a.m11, *y = &b.m11;
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(x[i], y[i], 1e-4) << "element " << i;
}

// Position 100 50, size 20 10, as the cases below vary it.
struct TranslationCase {
    const char *name;
    DRPoint anchor;
    DRPoint origin;
    bool flipped;
    // When false, get_translation has to refuse because the layer is more than a shift, and the
    // offset is not compared.
    bool translates;
    float offset[3];
    DRRect frame;
};

TEST(LayerGeometry, TranslationAndFrame)
{
    // With the default anchor the offset is 100 - 0.5 * 20 = 90 and 50 - 0.5 * 10 = 45. A bounds
    // origin of 5 5 moves the offset to 95 45 but not the frame, since the frame maps the origin
    // itself: 95 + 5 = 100.
    const TranslationCase cases[] = {
        {"default", {0.5f, 0.5f}, {0, 0}, false, true, {90, 45, 0}, {{90, 45}, {20, 10}}},
        {"anchor 0 0", {0, 0}, {0, 0}, false, true, {100, 50, 0}, {{100, 50}, {20, 10}}},
        {"origin 5 5", {0, 0}, {5, 5}, false, true, {95, 45, 0}, {{100, 50}, {20, 10}}},
        {"flipped", {0.5f, 0.5f}, {0, 0}, true, false, {0, 0, 0}, {{90, 45}, {20, 10}}},
    };
    for (const TranslationCase &c : cases) {
        SCOPED_TRACE(c.name);
        LayerRef layer;
        layer->set_position({100, 50});
        layer->set_bounds({c.origin, {20, 10}});
        layer->set_anchor_point(c.anchor);
        if (c.flipped)
            Object::set_flags(layer.layer, Layer::kLayerGeometryFlipped);
        // Starting from -1 shows that all three values are written, even the z of 0.
        float offset[3] = {-1, -1, -1};
        ASSERT_EQ(layer->get_translation(nullptr, offset), c.translates);
        if (c.translates)
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(offset[i], c.offset[i]);
        const DRRect frame = layer->get_frame(nullptr);
        EXPECT_FLOAT_EQ(frame.origin.x, c.frame.origin.x);
        EXPECT_FLOAT_EQ(frame.origin.y, c.frame.origin.y);
        EXPECT_FLOAT_EQ(frame.size.width, c.frame.size.width);
        EXPECT_FLOAT_EQ(frame.size.height, c.frame.size.height);
    }
}

TEST(LayerGeometry, FlippedContentOriginAtTop)
{
    LayerRef layer;
    layer->set_position({100, 50});
    layer->set_bounds({{0, 0}, {20, 10}});
    Object::set_flags(layer.layer, Layer::kLayerGeometryFlipped);
    TNTransform3D m;
    layer->get_transform(&m, nullptr, nullptr, nullptr);
    // The flip takes y = 0 to 10, the anchor step takes off 5 and the position adds 50, giving 55;
    // without the flip it would be 45. In x it is 0 - 10 + 100 = 90.
    DRPoint p = {0, 0};
    TN_DRPointApplyTransform_(&p, &m);
    EXPECT_FLOAT_EQ(p.x, 90);
    EXPECT_FLOAT_EQ(p.y, 55); // y = height, then the anchor step
}

// A rotated, flipped layer with an ext origin under a superlayer's sublayer transform, with an
// extra matrix and a flip height, against the product of the single steps.
TEST(LayerGeometry, TransformIsProductOfSteps)
{
    LayerRef superlayer, layer;
    superlayer->set_bounds({{2, 3}, {40, 30}});
    const TNTransform3D sublayer = TNTransform3DMakeScale(2, 0.5f, 1);
    set_matrix(superlayer.layer, &Layer::set_sublayer_transform, sublayer);

    layer->set_position({10, 20});
    layer->set_z_position(4);
    layer->set_bounds({{1, 2}, {8, 6}});
    layer->set_anchor_point({0.25f, 0.5f});
    layer->set_anchor_point_z(1);
    const TNTransform3D rotation = TNTransform3DMakeRotation(0.5f, 0, 0, 1);
    set_matrix(layer.layer, &Layer::set_transform, rotation);
    Object::set_flags(layer.layer, Layer::kLayerGeometryFlipped);
    const TNTransform3D extra = TNTransform3DMakeTranslation(3, -2, 0);
    const float flip_height = 7;

    TNTransform3D expected = TNTransform3DMakeTranslation(-1, -2, 0);   // bounds origin
    // The flip uses the bounds height of 6 and comes after the origin is taken off, so that y runs
    // from 0 to 6 when it is mirrored.
    TNTransform3D flip = TNTransform3DIdentity;                         // y -> height - y
    flip.m22 = -1;
    flip.m42 = 6;
    // The anchor offset is 0.25 * 8 = 2, 0.5 * 6 = 3 and z 1. The steps with 7 mirror y about the
    // flip height, so y becomes 14 - y. The superlayer's anchor lies at 2 + 0.5 * 40 = 22 and 3 +
    // 0.5 * 30 = 18; the sublayer transform and the extra matrix both act about that point, hence
    // the shifts around them.
    const TNTransform3D steps[] = {
        flip,
        TNTransform3DMakeTranslation(-2, -3, -1), // anchor offset
        rotation,
        TNTransform3DMakeTranslation(10, 20, 4), // position
        TNTransform3DMakeTranslation(0, -7, 0),
        TNTransform3DMakeScale(1, -1, 1),
        TNTransform3DMakeTranslation(0, 7, 0),
        TNTransform3DMakeTranslation(-22, -18, 0), // superlayer anchor position
        sublayer,
        extra,
        TNTransform3DMakeTranslation(22, 18, 0),
    };
    // Each step is joined on behind the ones before it, so the order of the array is the order in
    // which a point meets the steps. The rotation and the uneven scale do not commute, so that
    // order matters.
    for (const TNTransform3D &step : steps)
        expected = TNTransform3DConcat(expected, step);

    TNTransform3D m;
    layer->get_transform(&m, superlayer.layer, &flip_height, &extra);
    expect_near(m, expected);
}

struct GravityCase {
    uint32_t gravity;
    DRSize contents;
    DRAffineTransform expected;
};

TEST(LayerGeometry, GravityPlacement)
{
    const DRRect rect = {{0, 0}, {200, 200}};
    // For 100x50 contents in 200x200 the ratios are 2 and 4. Aspect takes the smaller, leaving 200
    // - 100 = 100 in height and so an offset of 50. Aspect fill takes the larger, making the width
    // 400 and the offset (200 - 400) / 2 = -100. Top gives ty = 200 - 50 = 150, so y grows upwards
    // here. The values 12 and 15 leave the contents unscaled at the rect's origin.
    const GravityCase cases[] = {
        {Layer::kGravityResizeAspect, {100, 50}, {2, 0, 0, 2, 0, 50}},
        {Layer::kGravityResizeAspectFill, {100, 50}, {4, 0, 0, 4, -100, 0}},
        {Layer::kGravityTop, {100, 50}, {1, 0, 0, 1, 50, 150}},
        {Layer::kGravityResize, {100, 50}, {2, 0, 0, 4, 0, 0}},
        {Layer::kGravityBottomRight, {100, 50}, {1, 0, 0, 1, 100, 0}},
        {Layer::kGravityLeft, {100, 50}, {1, 0, 0, 1, 0, 75}},
        {12, {100, 50}, {1, 0, 0, 1, 0, 0}},
        {15, {100, 50}, {1, 0, 0, 1, 0, 0}},
        // Contents without area: no infinite or NaN scale.
        {Layer::kGravityResize, {0, 50}, {1, 0, 0, 1, 0, 0}},
        {Layer::kGravityResizeAspect, {100, 0}, {1, 0, 0, 1, 0, 0}},
        {Layer::kGravityResizeAspectFill, {0, 0}, {1, 0, 0, 1, 0, 0}},
    };
    for (const GravityCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "gravity " << c.gravity << " " << c.contents.width << "x"
                                        << c.contents.height);
        const DRAffineTransform t = gravity_transform(rect, c.contents, c.gravity);
        EXPECT_EQ(t.a, c.expected.a);
        EXPECT_EQ(t.b, 0);
        EXPECT_EQ(t.c, 0);
        EXPECT_EQ(t.d, c.expected.d);
        EXPECT_EQ(t.tx, c.expected.tx);
        EXPECT_EQ(t.ty, c.expected.ty);
    }
}

TEST(LayerGeometry, ContentsTransformAndMatrix)
{
    LayerRef layer;
    layer->set_bounds({{0, 0}, {200, 200}});
    layer->set_contents_gravity(Layer::kGravityCenter);
    TNTransform3D m = TNTransform3DMakeTranslation(5, 6, 0);
    float scale[2] = {0, 0};
    // Contents of the same size as the bounds need no centring offset, so the matrix comes back as
    // it was. The scale starts at 0 to show that it is written.
    EXPECT_TRUE(layer->contents_matrix({200, 200}, &m, true, scale));
    expect_near(m, TNTransform3DMakeTranslation(5, 6, 0));
    EXPECT_EQ(scale[0], 1);
    EXPECT_EQ(scale[1], 1);

    // Without the flag the placement goes in front of the matrix.
    m = TNTransform3DMakeTranslation(5, 6, 0);
    // Centring 100 in 200 gives an offset of 50, which adds to the 5 and 6 already in the matrix.
    EXPECT_FALSE(layer->contents_matrix({100, 100}, &m, false, nullptr));
    expect_near(m, TNTransform3DMakeTranslation(55, 56, 0));

    // Gravity placement first, contents transform after.
    const float scale_by_two[6] = {2, 0, 0, 2, 0, 0};
    set_vector(layer.layer, &Layer::set_contents_transform, scale_by_two, 6);
    // The centring offset of 50 is doubled by the contents transform to 100. In the other order tx
    // would stay at 50.
    const DRAffineTransform t = layer->contents_transform({100, 100});
    EXPECT_EQ(t.a, 2);
    EXPECT_EQ(t.tx, 100);
    m = TNTransform3DIdentity;
    EXPECT_FALSE(layer->contents_matrix({100, 100}, &m, true, scale));
    EXPECT_EQ(m.m11, 2);
    EXPECT_EQ(m.m41, 100);
    // The reported scale covers the gravity placement alone: it is 1 although the matrix scales by
    // 2.
    EXPECT_EQ(scale[0], 1);
}

TEST(LayerGeometry, ReflectionPlaneOfUntransformedLayer)
{
    LayerRef layer;
    layer->set_bounds({{0, 0}, {20, 10}});
    float plane[4];
    // Read as factors of x, y and z and a constant, the result 0 1 0 -3 is the plane y = 3.
    layer->reflection_plane(3, plane);
    EXPECT_EQ(plane[0], 0);
    EXPECT_EQ(plane[1], 1);
    EXPECT_EQ(plane[2], 0);
    EXPECT_EQ(plane[3], -3);
}

// The capture has to exist before show writes to stderr, and the text is taken while it is still
// in place.
std::string shown(Layer *layer, uint32_t flags)
{
    RenderTest::StderrCapture capture;
    layer->show(0, flags);
    return capture.text();
}

TEST(LayerShow, HeadItemsAndOrder)
{
    LayerRef layer;
    layer->set_position({100, 50});
    layer->set_bounds({{0, 0}, {20, 10}});
    EXPECT_EQ(shown(layer.layer, 0), "(layer [100 50 0] [0 0 20 10] [0.5 0.5 0])");

    Object::set_flags(layer.layer, Layer::kLayerHidden);
    EXPECT_EQ(shown(layer.layer, 0), "(layer [100 50 0] [0 0 20 10] [0.5 0.5 0]\n  (hidden true))");
    // With flag 1 the hidden item is left out and only the head remains.
    EXPECT_EQ(shown(layer.layer, 1), "(layer [100 50 0] [0 0 20 10] [0.5 0.5 0])");

    // Flags add up over calls, so the layer is still hidden below. The transform layer flag
    // changes the word at the head and adds no item.
    Object::set_flags(layer.layer, Layer::kLayerTransformLayer | Layer::kLayerMasksToBounds);
    layer->set_opacity(0.5f);
    layer->set_contents_gravity(13);
    layer->set_shadow_radius(5);
    layer->set_background_color(0x11223344);
    // Items come in a fixed order, not in the order of the setters: gravity is set after opacity
    // but printed before it.
    EXPECT_EQ(shown(layer.layer, 0), "(transform-layer [100 50 0] [0 0 20 10] [0.5 0.5 0]\n"
                                     "  (hidden true)\n"
                                     "  (masksToBounds true)\n"
                                     "  (contentsGravity 13)\n"
                                     "  (opacity 0.5)\n"
                                     "  (backgroundColor #11223344)\n"
                                     "  (shadowRadius 5))");
}

} // namespace
