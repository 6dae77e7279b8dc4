/*
 * Checks the layers, matrices, filters and transition objects that a layer transition yields at a
 * given progress. Most tests build a TransitionCase, run one effect on it through apply(), then
 * read the container layer's sublayers and its sublayer transform. Expected matrices are composed
 * from the same steps with then() and perspective() and compared element by element. The later
 * tests go through apply_transition() instead, which picks between an effect and a transition
 * object, and register effects of their own that stay registered after the test.
 */
#include "render/animation/transition-effect.h"

#include "render/model/atom-names.h"
#include "render/animation/transition.h"
#include "render/model/array.h"
#include "render/model/filter.h"
#include "render/layers/layer.h"
#include "render/model/timing.h"
#include "render/update/walk.h"
#include "render/model/vector.h"
#include "render-test-support.h"

#include <Orelith/TNTransform3D.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace TN;
using namespace TN::Render;
using RenderTest::StderrCapture;

namespace {

// Finds names of the static table only; the tests that need a name of their own intern it with
// TNInternAtomWithCString.
TNAtom transition_atom(const char *name)
{
    return static_atom_lookup(name, std::strlen(name));
}

// The caller owns the one reference of the new layer. The bounds start at 0 0, so x and y alone
// place it.
Layer *sized_layer(float w, float h, float x = 0, float y = 0)
{
    auto *layer = new Layer;
    layer->set_bounds(DRRectMake(0, 0, w, h));
    layer->set_position(DRPoint{x, y});
    return layer;
}

// The old layer (snapshot), the new layer and an animation of the type between them.
struct TransitionCase {
    // Width and height differ so that a mix-up of the axes shows, and the position 10 20 is not
    // zero so that offsets and centring can be told from absolute values.
    TransitionCase(const char *type, const char *subtype, float w = 100, float h = 50)
        : old_layer(sized_layer(w, h, 10, 20)), new_layer(sized_layer(w, h, 10, 20))
    {
        animation->set_transition_type(transition_atom(type));
        // A null subtype leaves the animation without one, which tests the effect's default
        // direction.
        if (subtype)
            animation->set_subtype(transition_atom(subtype));
        animation->set_snapshot(old_layer);
    }
    ~TransitionCase()
    {
        // The result stays null when a test never calls apply(), hence the null check.
        for (Object *o : {static_cast<Object *>(old_layer), static_cast<Object *>(new_layer),
                          static_cast<Object *>(animation), result})
            if (o)
                Object::unref(o);
    }
    // The case keeps the reference to the result and drops it on the next call, so layers taken
    // from an earlier result must not be used after that.
    Layer *apply(float t)
    {
        if (result)
            Object::unref(result);
        result = Transition::apply_builtin(new_layer, animation, animation->transition_type(), t);
        return static_cast<Layer *>(result);
    }
    // Borrowed from the result, so callers don't release it; apply() must have returned a layer
    // before.
    Layer *sublayer(uint32_t i) const { return static_cast<Layer *>(static_cast<Layer *>(result)->sublayers()->get(i)); }
    TNTransform3D sublayer_transform() const
    {
        TNTransform3D m;
        // The matrix is handed over as 16 consecutive floats starting at m11.
        static_cast<Layer *>(result)->sublayer_transform()->transform(&m.m11);
        return m;
    }

    Layer *old_layer;
    Layer *new_layer;
    TransitionAnimation *animation = new TransitionAnimation;
    Object *result = nullptr;
};

// The tolerance absorbs the rounding of float products and of angles computed in double.
void expect_matrix(const TNTransform3D &actual, const TNTransform3D &expected)
{
    const float *a = &actual.m11, *e = &expected.m11;
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a[i], e[i], 1e-5) << "element " << i;
}

// Concatenates from left to right: the first step listed is the first to act on a point, so a
// leading translation by -10 -20 brings the layer's position to the origin before anything turns.
TNTransform3D then(std::initializer_list<TNTransform3D> steps)
{
    // A translation by nothing is the identity, the neutral start for the product.
    TNTransform3D m = TNTransform3DMakeTranslation(0, 0, 0);
    for (const TNTransform3D &s : steps)
        m = TNTransform3DConcat(m, s);
    return m;
}

TNTransform3D perspective(float m34)
{
    TNTransform3D p = TNTransform3DMakeTranslation(0, 0, 0);
    p.m34 = m34;
    return p;
}

TEST(Transition, PushMovesBothLayersAndFadesInTheNewOne)
{
    TransitionCase c("push", "fromLeft");
    Layer *result = c.apply(0.25f);
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->sublayers()->count(), 2u);
    Layer *moved_new = c.sublayer(0), *moved_old = c.sublayer(1);   // new behind old
    // At 0.25 the old layer has gone 25 of its 100 to the right, and the new one is still 75 short
    // of its place, coming from the left.
    EXPECT_EQ(moved_new->position().x, 10 - 75);
    EXPECT_EQ(moved_old->position().x, 10 + 25);
    EXPECT_EQ(moved_new->position().y, 20);
    // The new layer fades in at twice the pace of the progress here: 0.25 gives 0.5.
    EXPECT_FLOAT_EQ(moved_new->opacity(), 0.5f);
    EXPECT_FLOAT_EQ(moved_old->opacity(), 1.0f);
    // The container has no offset or size of its own, so the sublayers keep positions in the space
    // of the original layers.
    EXPECT_EQ(result->position().x, 0);
    EXPECT_EQ(result->size().width, 0);

    // The other directions move along their own axis and sign.
    struct Direction {
        // A quarter of the height 50 is 12.5, yet whole offsets are expected: 13 for the old layer
        // and -37 for the new. They stay exactly 50 apart, as 13 + 37 shows, so rounding opens no
        // gap between the two.
        const char *subtype;
        float old_dx, old_dy, new_dx, new_dy;
    } directions[] = {{"fromRight", -25, 0, 75, 0}, {"fromBottom", 0, 13, 0, -37}, {"fromTop", 0, -13, 0, 37}};
    for (const Direction &d : directions) {
        TransitionCase other("push", d.subtype);
        other.apply(0.25f);
        EXPECT_EQ(other.sublayer(1)->position().x - 10, d.old_dx) << d.subtype;
        EXPECT_EQ(other.sublayer(1)->position().y - 20, d.old_dy) << d.subtype;
        EXPECT_EQ(other.sublayer(0)->position().x - 10, d.new_dx) << d.subtype;
        EXPECT_EQ(other.sublayer(0)->position().y - 20, d.new_dy) << d.subtype;
    }
}

TEST(Transition, MoveInEndsWithTheNewLayerItselfOverAFadedOldCopy)
{
    TransitionCase c("moveIn", nullptr);
    Layer *result = c.apply(1.0f);
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->sublayers()->count(), 2u);
    EXPECT_NE(c.sublayer(0), c.old_layer);
    EXPECT_FLOAT_EQ(c.sublayer(0)->opacity(), 0.0f);
    EXPECT_EQ(c.sublayer(0)->position().x, 10);
    // At the end no offset is left to apply, so the new layer serves as it is, without a copy.
    EXPECT_EQ(c.sublayer(1), c.new_layer);

    // Reveal at 0.75: the new layer stays, the old one slides out and fades.
    TransitionCase reveal("reveal", nullptr);
    reveal.apply(0.75f);
    EXPECT_EQ(reveal.sublayer(0), reveal.new_layer);
    // With no subtype the old layer moves towards larger x, and the quarter of the way left gives
    // an opacity of 2 * 0.25 = 0.5.
    EXPECT_EQ(reveal.sublayer(1)->position().x, 10 + 75);
    EXPECT_FLOAT_EQ(reveal.sublayer(1)->opacity(), 0.5f);
}

TEST(Transition, ResultsCarryTheNewLayersTimingAndCopiesLoseTheirs)
{
    TransitionCase c("push", nullptr);
    auto *timing = new Timing;
    c.new_layer->set_timing(timing);
    c.old_layer->set_timing(timing);
    Layer *result = c.apply(0.5f);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->timing(), timing);
    // The timing sits on the container alone, so neither sublayer may keep it.
    EXPECT_EQ(c.sublayer(0)->timing(), nullptr);
    EXPECT_EQ(c.sublayer(1)->timing(), nullptr);
    // A layer with its own timing is copied even when nothing else changes.
    TransitionCase move_in("moveIn", nullptr);
    move_in.new_layer->set_timing(timing);
    move_in.apply(1.0f);
    // The same effect at 1.0 uses the new layer itself when it has no timing; here a copy is
    // needed to drop the timing without touching the original.
    EXPECT_NE(move_in.sublayer(1), move_in.new_layer);
    Object::unref(timing);
}

TEST(Transition, FlipTurnsTheFaceOfEachHalf)
{
    // The switch falls exactly at 0.5, which already belongs to the new face. That face gets an
    // extra half turn, -0.5 pi - pi = -1.5 pi, while 0.49 still turns the old one by -0.49 pi.
    struct Case {
        float t;
        bool new_face;
        double angle;
    } cases[] = {{0.5f, true, -1.5 * M_PI}, {0.49f, false, -0.49 * M_PI}};
    for (const Case &k : cases) {
        TransitionCase c("flip", nullptr);
        Layer *result = c.apply(k.t);
        ASSERT_NE(result, nullptr);
        ASSERT_EQ(result->sublayers()->count(), 1u);
        Layer *face = c.sublayer(0);
        EXPECT_NE(face, k.new_face ? c.new_layer : c.old_layer);
        EXPECT_EQ(face->position().x, 10);
        // Comparing pointers is enough because lighting_filters() returns the same array on every
        // call.
        EXPECT_EQ(result->filters(), Transition::lighting_filters());
        TNTransform3D rotation;
        TNTransform3DMakeRotation_(&rotation, k.angle, 1, 0, 0);
        // The rotation and the perspective act between moving the position to the origin and
        // moving it back, so the face turns about its own position.
        expect_matrix(c.sublayer_transform(),
                      then({TNTransform3DMakeTranslation(-10, -20, 0), rotation,
                            perspective(1 / (75 * 3.0f)), TNTransform3DMakeTranslation(10, 20, 0)}));
    }
}

TEST(Transition, AlignedFlipPushesTheFaceBackByHalfItsTurnedSide)
{
    TransitionCase c("alignedFlip", "fromRight", 100, 50);
    c.apply(0.25f);
    TNTransform3D rotation;
    TNTransform3DMakeRotation_(&rotation, 0.25 * M_PI, 0, 1, 0);
    // The turn is about the y axis, so the width 100 counts: sin(45 degrees) * 50 is about 35.4.
    // The push comes after the rotation and thus runs along the viewer's z axis, not along the
    // turned face.
    const float z = float(std::sin(0.25 * M_PI) * 0.5 * 100);
    expect_matrix(c.sublayer_transform(),
                  then({TNTransform3DMakeTranslation(-10, -20, 0), rotation, TNTransform3DMakeTranslation(0, 0, z),
                        perspective(1 / (75 * 3.0f)), TNTransform3DMakeTranslation(10, 20, 0)}));
}

TEST(Transition, CubeFromTheRightRunsBackwardsWithTheNewLayerFirst)
{
    TransitionCase c("cube", "fromRight");
    Layer *result = c.apply(0.3f);
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->sublayers()->count(), 2u);
    Layer *first = c.sublayer(0);
    EXPECT_FALSE(first->is_double_sided());
    EXPECT_EQ(first->timing(), nullptr);
    TNTransform3D turn;
    first->transform()->transform(&turn.m11);
    TNTransform3D rotation;
    // Running backwards, 0.3 becomes 0.7 of a quarter turn, or 63 degrees.
    TNTransform3DMakeRotation_(&rotation, 0.7 * M_PI / 2, 0, 1, 0);
    // Moving by 50, half the width, before the turn and back after it puts the axis 50 behind the
    // face, in the middle of the cube.
    expect_matrix(turn, then({TNTransform3DMakeTranslation(0, 0, 50), rotation, TNTransform3DMakeTranslation(0, 0, -50)}));
    EXPECT_EQ(result->filters(), Transition::lighting_filters());
    // The cube's perspective term is negative, where the flips have a positive one of the same
    // size.
    expect_matrix(c.sublayer_transform(),
                  then({TNTransform3DMakeTranslation(-10, -20, 0), perspective(-1 / (75 * 3.0f)),
                        TNTransform3DMakeTranslation(10, 20, 0)}));
}

TEST(Transition, CubeFacesAreTheRightLayers)
{
    TransitionCase c("cube", "fromRight");
    // The faces are copies, so pointers can't tell them apart; the opacity 0.25 marks the new
    // layer. It comes first from the right and second with the default subtype.
    c.new_layer->set_opacity(0.25f);
    c.apply(0.3f);
    EXPECT_FLOAT_EQ(c.sublayer(0)->opacity(), 0.25f);
    EXPECT_FLOAT_EQ(c.sublayer(1)->opacity(), 1.0f);
    TransitionCase top("cube", nullptr);
    top.new_layer->set_opacity(0.25f);
    top.apply(0.3f);
    EXPECT_FLOAT_EQ(top.sublayer(1)->opacity(), 0.25f);
}

TEST(Transition, EmptyLayersAndAZeroAmountLeaveNoPerspective)
{
    TransitionCase empty("flip", nullptr, 0, 0);
    empty.apply(0.75f);
    EXPECT_EQ(empty.sublayer_transform().m34, 0.0f);

    TransitionCase zero("cube", nullptr);
    const TNAtom key = transition_atom("inputAmount");
    const float amount = 0;
    Object *value = Vector::new_vector(1, &amount);
    auto *filter = new Filter(transition_atom("lighting"), nullptr, 1, &key, &value, false);
    // The animation must hold its own reference, since the filter is released here before the
    // effect reads it.
    zero.animation->set_filter(filter);
    Object::unref(filter);
    zero.apply(0.5f);
    const TNTransform3D q = zero.sublayer_transform();
    EXPECT_EQ(q.m34, 0.0f);
    // An infinite m34 multiplied by the zero z offset of the centring translation would make m44
    // NaN.
    EXPECT_TRUE(std::isfinite(q.m44));
}

TEST(Transition, TheLightingFiltersAreMadeOnce)
{
    Array *filters = Transition::lighting_filters();
    ASSERT_NE(filters, nullptr);
    EXPECT_EQ(Transition::lighting_filters(), filters);
    ASSERT_EQ(filters->count(), 1u);
    auto *lighting = static_cast<Filter *>(filters->get(0));
    EXPECT_EQ(lighting->filter_type(), transition_atom("lighting"));
    EXPECT_TRUE(lighting->has_flags(Filter::kFilterEnabled));
    EXPECT_FLOAT_EQ(lighting->float_value(transition_atom("inputScale"), 0), 0.75f);
    EXPECT_FLOAT_EQ(lighting->float_value(transition_atom("inputBias"), 0), 0.25f);
}

TEST(Transition, FadeFindsNoEffectAndBecomesATransitionObject)
{
    EXPECT_EQ(Transition::find_effect(transition_atom("fade")), nullptr);
    EXPECT_NE(Transition::find_effect(transition_atom("push")), nullptr);
    EXPECT_EQ(Transition::find_effect(0), nullptr);

    TransitionCase c("fade", nullptr);
    Object::set_flags(c.animation, Animation::kAnimationClassFlag80);
    // Starts at the opposite of the expected value, so the check shows that the call wrote it.
    bool made = false;
    Object *result = c.animation->apply_transition(c.new_layer, &made, 0.25f);
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(made);
    ASSERT_EQ(result->type(), uint32_t(kTypeTransition));
    auto *transition = static_cast<Transition *>(result);
    EXPECT_EQ(transition->transition_type(), transition_atom("fade"));
    EXPECT_EQ(transition->snapshot(), c.old_layer);
    EXPECT_FLOAT_EQ(transition->progress(), 0.25f);
    // Of the two bits in the mask only 0x80 may be set, the one put on the animation above.
    EXPECT_EQ(transition->flags() & 0x180, 0x80);
    EXPECT_EQ(transition->effect(), nullptr);
    // The capture must be in place before show() writes.
    StderrCapture capture;
    transition->show(0, 0);
    EXPECT_EQ(capture.text().substr(0, 17), "(transition fade\n");
    Object::unref(result);

    // A built-in type goes through its effect instead.
    TransitionCase push("push", nullptr);
    // The flag still holds true from the fade, so the effect path has to clear it.
    result = push.animation->apply_transition(push.new_layer, &made, 0.25f);
    EXPECT_FALSE(made);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->type(), uint32_t(kTypeLayer));
    Object::unref(result);
}

Layer *registered_apply(Layer *layer, TransitionAnimation *, TNAtom, float)
{
    // The caller of apply_transition() releases the result, so the effect must return a reference
    // of its own; without it the case's layer would be released twice.
    return static_cast<Layer *>(Object::ref(layer));
}

TEST(Transition, RegisteredEffectsServeFilterTransitions)
{
    // Static because the registry hands out this very address later, even after the test has
    // returned.
    static const TransitionEffect effect = {0, registered_apply, {nullptr, nullptr}};
    const TNAtom type = TNInternAtomWithCString("testRipple");
    Transition::register_effect(type, &effect);
    EXPECT_EQ(Transition::find_effect(type), &effect);

    // For this type the effect is looked up by the type of the animation's filter, not by the
    // transition type.
    TransitionCase c("filter", nullptr);
    auto *filter = new Filter(type, nullptr, 0, nullptr, nullptr, false);
    c.animation->set_filter(filter);
    Object::unref(filter);
    bool made = true;
    Object *result = c.animation->apply_transition(c.new_layer, &made, 0.5f);
    EXPECT_FALSE(made);
    EXPECT_EQ(result, c.new_layer);
    Object::unref(result);
}

// The per-frame walk shows a transition object's old layer beside its node, and lets an effect
// decide the node's bounds.
TEST(Transition, TheWalkSeesTheSnapshotAndTheEffect)
{
    EXPECT_EQ(transition_record_layer(nullptr), nullptr);
    EXPECT_FALSE(transition_record_has_effect(nullptr));

    TransitionCase fade("fade", nullptr);
    auto *without = new Transition(fade.animation, 0x80, 0.5f);
    EXPECT_EQ(transition_record_layer(without), fade.old_layer);
    EXPECT_FALSE(transition_record_has_effect(without));
    Object::unref(without);

    static const TransitionEffect effect = {0, registered_apply, {nullptr, nullptr}};
    // A name different from the other test's keeps the two registrations apart when both run in
    // one process.
    const TNAtom type = TNInternAtomWithCString("testWalkRipple");
    Transition::register_effect(type, &effect);
    TransitionCase filtered("filter", nullptr);
    auto *filter = new Filter(type, nullptr, 0, nullptr, nullptr, false);
    filtered.animation->set_filter(filter);
    Object::unref(filter);
    auto *with = new Transition(filtered.animation, 0x80, 0.5f);
    // The snapshot is reported with an effect as well as without one; only the second answer
    // differs.
    EXPECT_EQ(transition_record_layer(with), filtered.old_layer);
    EXPECT_TRUE(transition_record_has_effect(with));
    Object::unref(with);

    // Other records are not transitions.
    EXPECT_EQ(transition_record_layer(fade.new_layer), nullptr);
    EXPECT_FALSE(transition_record_has_effect(fade.new_layer));
}

} // namespace
