#include "render-test-support.h"

#include "render/model/function.h"
#include "render/model/interpolator.h"

#include <Orelith/TNRender.h>
#include <Orelith/TNTransform3D.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

using RenderTest::StderrCapture;
using RenderTest::TestObject;
using TN::Render::Function;
using TN::Render::Interpolator;
using TN::Render::NamedFunction;
using TN::Render::Object;

namespace {

std::string shown_function(Object *object)
{
    StderrCapture capture;
    TNRenderShow(object);
    return capture.text();
}

int32_t live_count(uint32_t type)
{
    return TN::Render::live_object_counts[type].load();
}

void expect_transform(const float *out, const TNTransform3D &expected, const char *name)
{
    EXPECT_EQ(std::memcmp(out, &expected, sizeof expected), 0) << name;
}

} // namespace

TEST(RenderNamedFunction, EveryNumberAgainstTheTransformMakers)
{
    // Each row pairs a number with its name, its input count and the transform the public maker
    // gives for the same input. The single-axis rows take one float and leave the other axes at 1
    // for a scale or 0 for a translation.
    const struct {
        int32_t number;
        const char *name;
        uint32_t inputs;
        float in[3];
        TNTransform3D expected;
    } cases[] = {
        {0, "rotateX", 1, {0.7f}, TNTransform3DMakeRotation(0.7f, 1, 0, 0)},
        {1, "rotateY", 1, {-1.25f}, TNTransform3DMakeRotation(-1.25f, 0, 1, 0)},
        {2, "rotateZ", 1, {float(M_PI / 2)}, TNTransform3DMakeRotation(float(M_PI / 2), 0, 0, 1)},
        {3, "scale", 3, {2, 3, 4}, TNTransform3DMakeScale(2, 3, 4)},
        {4, "scaleX", 1, {2}, TNTransform3DMakeScale(2, 1, 1)},
        {5, "scaleY", 1, {-3}, TNTransform3DMakeScale(1, -3, 1)},
        {6, "scaleZ", 1, {0.5f}, TNTransform3DMakeScale(1, 1, 0.5f)},
        {7, "translate", 3, {1, 2, 3}, TNTransform3DMakeTranslation(1, 2, 3)},
        {8, "translateX", 1, {5}, TNTransform3DMakeTranslation(5, 0, 0)},
        {9, "translateY", 1, {6}, TNTransform3DMakeTranslation(0, 6, 0)},
        {10, "translateZ", 1, {7}, TNTransform3DMakeTranslation(0, 0, 7)},
    };
    const int32_t functions = live_count(TN::Render::kTypeFunction);
    for (const auto &c : cases) {
        NamedFunction *function = new NamedFunction(c.number);
        EXPECT_EQ(function->type(), 11u);
        EXPECT_STREQ(NamedFunction::name(c.number), c.name);
        EXPECT_EQ(function->named_type(), c.number);
        EXPECT_EQ(function->input_count(), c.inputs) << c.name;
        EXPECT_EQ(function->output_count(), 16u) << c.name;
        float out[16];
        // The output array starts uninitialised, so apply has to write all 16 entries. The test
        // stops here if it fails, as there would be nothing valid to compare.
        ASSERT_TRUE(function->apply(1, c.in, 0, out, 0)) << c.name;
        expect_transform(out, c.expected, c.name);
        EXPECT_EQ(shown_function(function), std::string("(function ") + c.name + ")\n");
        Object::unref(function);
    }
    EXPECT_EQ(live_count(TN::Render::kTypeFunction), functions);

    // "translate" of (1, 2, 3): the identity with entries 12, 13 and 14 set.
    NamedFunction *translate = new NamedFunction(TN::Render::kFunctionTranslate);
    const float in[3] = {1, 2, 3};
    float out[16];
    translate->apply(1, in, 0, out, 0);
    // In a 4 x 4 matrix stored as 16 floats, the indices divisible by 5 (0, 5, 10 and 15) form the
    // diagonal.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], i == 12 ? 1.0f : i == 13 ? 2.0f : i == 14 ? 3.0f : i % 5 == 0 ? 1.0f : 0.0f) << i;
    Object::unref(translate);
}

TEST(RenderNamedFunction, NumbersOutsideTheTable)
{
    // The table ends at 10, so 11 is the first number past it, and -1 tests the lower end. Such a
    // function can still be made and released, but it has no inputs or outputs, apply reports
    // false, and shared() hands out nothing.
    for (int32_t number : {11, -1, 1000}) {
        NamedFunction *function = new NamedFunction(number);
        EXPECT_EQ(function->input_count(), 0u);
        EXPECT_EQ(function->output_count(), 0u);
        float in[3] = {1, 2, 3}, out[16] = {};
        EXPECT_FALSE(function->apply(1, in, 0, out, 0));
        EXPECT_EQ(NamedFunction::name(number), nullptr);
        EXPECT_EQ(NamedFunction::shared(number), nullptr) << number;
        Object::unref(function);
    }
}

TEST(RenderNamedFunction, StridesInBytes)
{
    // Three angles spaced two floats apart, written to transforms with one spare float between.
    const float in[6] = {0.5f, -1, 1.5f, -1, 2.5f, -1};
    float out[3 * 17];
    // The spare floats at 16 and 33 have to stay 0, which shows that a transform does not spill
    // into the gap behind it.
    std::memset(out, 0, sizeof out);
    NamedFunction *rotate = new NamedFunction(TN::Render::kFunctionRotateZ);
    ASSERT_TRUE(rotate->apply(3, in, 2 * sizeof(float), out, 17 * sizeof(float)));
    for (int i = 0; i < 3; ++i) {
        expect_transform(out + 17 * i, TNTransform3DMakeRotation(in[2 * i], 0, 0, 1), "rotateZ");
        if (i < 2)
            EXPECT_EQ(out[17 * i + 16], 0.0f);
    }

    // Strides of 0 read one value and write one place, for every value.
    float single[16];
    const float scale_in[3] = {2, 3, 4};
    NamedFunction *scale = new NamedFunction(TN::Render::kFunctionScale);
    // Four values are asked for, but there is input for only one and room for only one. A step of
    // 0 makes each round use the same three floats and overwrite the same transform.
    ASSERT_TRUE(scale->apply(4, scale_in, 0, single, 0));
    expect_transform(single, TNTransform3DMakeScale(2, 3, 4), "scale");
    // With a count of 0 nothing is read or written, so null pointers are accepted and the call
    // still succeeds.
    EXPECT_TRUE(scale->apply(0, nullptr, 0, nullptr, 0));
    Object::unref(rotate);
    Object::unref(scale);
}

TEST(RenderNamedFunction, SharedFunctionsAreMadeOnce)
{
    NamedFunction *first = NamedFunction::shared(7);
    ASSERT_NE(first, nullptr);
    // The count is taken relative to the first call, because the table holds a reference besides
    // the caller's. Each call to shared() adds one that its caller must release.
    const uint32_t count = Object::ref_count(first);
    NamedFunction *second = NamedFunction::shared(7);
    EXPECT_EQ(second, first);
    EXPECT_EQ(Object::ref_count(first), count + 1);
    EXPECT_EQ(first->named_type(), 7);
    Object::unref(first);
    Object::unref(second);
    // The table keeps its own reference for the life of the process.
    EXPECT_GE(Object::ref_count(first), 1u);
}

TEST(RenderNamedFunction, ThreadsRacingForOneNumberGetOneObject)
{
    // No other test asks for this number, so the threads race for its first making.
    const int32_t number = TN::Render::kFunctionScale;
    const int32_t before = live_count(TN::Render::kTypeFunction);
    constexpr int kThreads = 8;
    // Threads spin until all eight have started, so that their calls to shared() fall close
    // together. Without this the first thread could finish before the last one begins, and there
    // would be no race.
    std::atomic<int> ready{0};
    NamedFunction *got[kThreads] = {};
    std::thread threads[kThreads];
    for (int i = 0; i < kThreads; ++i)
        threads[i] = std::thread([&, i] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) {
            }
            // Each thread writes only its own entry, and the entries are read after the joins, so
            // the array needs no lock. The index is captured by value because the loop goes on
            // changing it.
            got[i] = NamedFunction::shared(number);
        });
    for (std::thread &t : threads)
        t.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_NE(got[i], nullptr);
        EXPECT_EQ(got[i], got[0]) << i;
    }
    // Losers released what they made: one function more lives.
    EXPECT_EQ(live_count(TN::Render::kTypeFunction), before + 1);
    // Eight callers hold one reference each and the table holds another, which makes 9. A racing
    // thread that returned the table's object without adding a reference would show up here.
    EXPECT_EQ(Object::ref_count(got[0]), uint32_t(kThreads + 1));
    for (NamedFunction *f : got)
        Object::unref(f);
}

namespace {

// Stands for a texture: interpolating two of them gives an interpolator, as textures do.
class TextureLike : public TestObject {
public:
    // The image type is what appears as (image) in the printed output. The counter is optional and
    // lets a test see when the last reference has gone.
    explicit TextureLike(int *destroyed = nullptr) : TestObject(TN::Render::kTypeImage, destroyed) {}
    Object *interpolate(Object *other, float t) override { return Interpolator::create(this, other, t); }
};

} // namespace

TEST(RenderInterpolator, NoInterpolatorAtTheEnds)
{
    int destroyed = 0;
    auto *from = new TextureLike(&destroyed);
    auto *to = new TextureLike(&destroyed);
    // A factor of 0 or less, or NaN, gives the first object, and 1 or more gives the second. The
    // chosen end is returned as it is, so if it is null the result is null too.
    const struct {
        float factor;
        Object *from, *to, *expected;
    } cases[] = {
        {0.0f, from, to, from},   {-2.0f, from, to, from}, {std::nanf(""), from, to, from},
        {1.0f, from, to, to},     {3.0f, from, to, to},    {0.0f, nullptr, to, nullptr},
        {1.0f, from, nullptr, nullptr},
    };
    const int32_t interpolators = live_count(TN::Render::kTypeInterpolator);
    for (const auto &c : cases) {
        // Even without a blend the caller receives a reference of its own, so the count rises by
        // one and the result must be released just like a new interpolator. A null end has no
        // count to read.
        const uint32_t before = c.expected ? Object::ref_count(c.expected) : 0;
        Object *result = Interpolator::create(c.from, c.to, c.factor);
        EXPECT_EQ(result, c.expected) << c.factor;
        if (result) {
            EXPECT_EQ(Object::ref_count(result), before + 1);
            Object::unref(result);
        }
    }
    EXPECT_EQ(live_count(TN::Render::kTypeInterpolator), interpolators);
    Object::unref(from);
    Object::unref(to);
    EXPECT_EQ(destroyed, 2);
}

TEST(RenderInterpolator, BlendHoldsBothEnds)
{
    int destroyed = 0;
    auto *from = new TextureLike(&destroyed);
    auto *to = new TextureLike(&destroyed);
    const int32_t interpolators = live_count(TN::Render::kTypeInterpolator);

    Object *made = Interpolator::create(from, to, 0.5f);
    ASSERT_NE(made, nullptr);
    // The type is checked before the cast, because create() may also return one of the ends, which
    // is not an Interpolator.
    ASSERT_EQ(made->type(), 19u);
    auto *blend = static_cast<Interpolator *>(made);
    EXPECT_EQ(blend->from(), from);
    EXPECT_EQ(blend->to(), to);
    EXPECT_EQ(blend->factor(), 0.5f);
    EXPECT_EQ(live_count(TN::Render::kTypeInterpolator), interpolators + 1);
    EXPECT_EQ(shown_function(blend), "(interpolator (factor 0.500000)\n"
                            "  (from (image))\n"
                            "  (to (image)))\n");

    // Between 0 and 1 a missing end is allowed and still gives an interpolator; its line is simply
    // absent from the printed output.
    Object *one_sided = Interpolator::create(nullptr, to, 0.25f);
    ASSERT_NE(one_sided, nullptr);
    EXPECT_EQ(shown_function(one_sided), "(interpolator (factor 0.250000)\n  (to (image)))\n");

    Object::unref(from);
    Object::unref(to);
    EXPECT_EQ(destroyed, 0) << "the interpolators hold their ends";
    // The one-sided interpolator holds only the second texture, which the blend holds as well, so
    // nothing is destroyed until the blend goes too.
    Object::unref(one_sided);
    Object::unref(blend);
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(live_count(TN::Render::kTypeInterpolator), interpolators);
}

TEST(RenderInterpolator, InterpolatedObjectsStandForTheirTarget)
{
    auto *a = new TextureLike;
    auto *b = new TextureLike;
    auto *c = new TextureLike;

    // Two textures give a blend of them.
    Object *ab = TN::Render::interpolate_objects(a, b, 0.5f);
    ASSERT_NE(ab, nullptr);
    ASSERT_EQ(ab->type(), 19u);
    EXPECT_EQ(TN::Render::interpolator_target(ab), b);

    // A blend on either side stands for its "to" texture.
    Object *bc = TN::Render::interpolate_objects(ab, c, 0.25f);
    ASSERT_NE(bc, nullptr);
    ASSERT_EQ(bc->type(), 19u);
    EXPECT_EQ(static_cast<Interpolator *>(bc)->from(), b);
    EXPECT_EQ(static_cast<Interpolator *>(bc)->to(), c);
    EXPECT_EQ(static_cast<Interpolator *>(bc)->factor(), 0.25f);
    Object *cb = TN::Render::interpolate_objects(c, ab, 0.75f);
    ASSERT_NE(cb, nullptr);
    EXPECT_EQ(static_cast<Interpolator *>(cb)->to(), b);

    // A blend without a "to" texture stands for nothing.
    Object *to_nothing = Interpolator::create(a, nullptr, 0.5f);
    // The left side has no target, so there is nothing to blend from, and the result is null even
    // though c is a valid texture.
    EXPECT_EQ(TN::Render::interpolate_objects(to_nothing, c, 0.5f), nullptr);

    for (Object *o : {ab, bc, cb, to_nothing})
        Object::unref(o);
    for (Object *o : {static_cast<Object *>(a), static_cast<Object *>(b), static_cast<Object *>(c)})
        Object::unref(o);
}
