/*
 * Checks how colour code fragments become step programs, and how a cache finds, keeps and flushes
 * those programs. The early tests build fragments by hand and read the packed step codes and
 * vectors straight from the result. The later ones go through lookup_color_program on a cache,
 * with real transforms or with hand-made programs linked into its list. Both halves meet in the
 * curve atlas: building a program describes its curves, and a lookup then places them in shared
 * rows stamped with a generation.
 */
#include "render/images/color-program.h"
#include "geometry/color.h"
#include "render/images/image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

using namespace TN;

namespace {

// One wanted step in plain form. The kind decides how make_fragment reads the rest: a matrix
// ignores the channel and must carry twelve values, and other kinds are stored as a curve.
struct StepValues {
    int32_t kind;
    int32_t channel;                // curves
    std::vector<float> values;      // curve parameters, or the twelve matrix words
};

// A fragment as the graphics library makes one: the record and its steps in one malloc'd block.
DRColorCodeFragment *make_fragment(std::initializer_list<StepValues> wanted_steps)
{
    const size_t n = wanted_steps.size();
    // Zeroed memory matters: a curve copies in just the values it has, so a kind 0 curve sets one
    // parameter and leaves the others at 0. One free releases the record and its steps together.
    void *block = std::calloc(1, sizeof(DRColorCodeFragment) + n * sizeof(DRColorCodeStep));
    auto *fragment = static_cast<DRColorCodeFragment *>(block);
    auto *steps = reinterpret_cast<DRColorCodeStep *>(fragment + 1);
    size_t i = 0;
    for (const StepValues &wanted : wanted_steps) {
        steps[i].kind = wanted.kind;
        if (wanted.kind == int32_t(kDRColorCodeStepMatrix)) {
            std::memcpy(steps[i].u.matrix, wanted.values.data(), 12 * sizeof(float));
        } else {
            // Kinds that are not a matrix land here, including unknown ones such as 7, so a test
            // can hand the builder a step it must refuse.
            steps[i].u.curve.channel = wanted.channel;
            std::memcpy(steps[i].u.curve.params, wanted.values.data(), wanted.values.size() * sizeof(float));
        }
        ++i;
    }
    fragment->step_count = uint32_t(n);
    fragment->steps = steps;
    return fragment;
}

// Three rows of four words, the fourth being the row's offset. Just the middle row's offset can be
// set, which is enough to tell the offset form from the plain one.
StepValues matrix(float offset_row1)
{
    return {int32_t(kDRColorCodeStepMatrix), 0, {1, 2, 3, 0, 4, 5, 6, offset_row1, 7, 8, 9, 0}};
}

StepValues curve(int32_t kind, int32_t channel, float g)
{
    // Parameters per curve kind, so kind must be 0 to 4. For example curve(3, 0, 2.2f) yields five
    // values: g = 2.2 and four times 0.5.
    static const int counts[5] = {1, 3, 4, 5, 7};
    std::vector<float> values(size_t(counts[kind]), 0.5f);
    values[0] = g;
    return {kind, channel, values};
}

// For programs a test built and still owns. Those linked into a cache must not come here, since
// the cache's list still points at them.
void free_program(ColorProgram *program)
{
    std::free(program);
}

// A space the display space needs colour matching from.
DRColorSpaceRef generic()
{
    return get_standard_color_space(kStandardGenericRGB);
}

// A cache whose destination is the display space.
struct DisplayCache {
    ColorProgramCache *cache;
    DisplayCache()
    {
        // The copy is a reference of our own, so it is given up again once the cache has been made
        // from it.
        DRColorTransformRef transform = copy_color_transform(get_standard_color_space(kStandardDisplayRGB));
        cache = ColorProgramCache::create(transform);
        DRColorTransformRelease(transform);
    }
    ~DisplayCache() { ColorProgramCache::destroy(cache); }
    size_t programs() const
    {
        size_t n = 0;
        for (ColorProgram *p = cache->programs; p; p = p->next)
            ++n;
        return n;
    }
    // Puts a hand-made program into the list as if looked up for srgb with these flags.
    ColorProgram *insert(ColorProgram *program, bool opaque, bool lookup)
    {
        // The stored source is the space generic() returns, so a lookup of generic() with the same
        // two flags finds this entry. The program holds its own reference to it.
        program->source = DRColorSpaceRetain(generic());
        program->opaque = opaque;
        program->lookup = lookup;
        program->next = cache->programs;
        cache->programs = program;
        return program;
    }
};

} // namespace

TEST(ColorProgram, MatrixStepCodesAndVectors)
{
    ColorProgram *plain = build_color_program(make_fragment({matrix(0)}), false);
    ASSERT_NE(plain, nullptr);
    // Each step takes four bits of the code. A matrix whose offsets are all zero is step 1 and
    // needs three vectors, one per column, so the row-major words come out transposed.
    EXPECT_EQ(plain->code, 0x1u);
    ASSERT_EQ(plain->vector_count, 3u);
    EXPECT_EQ(plain->vectors[0][0], 1);   // column 0: m[0][0], m[1][0], m[2][0]
    EXPECT_EQ(plain->vectors[0][1], 4);
    EXPECT_EQ(plain->vectors[0][2], 7);
    EXPECT_EQ(plain->vectors[2][1], 6);
    free_program(plain);

    // One nonzero offset switches to step 2, which adds a fourth vector holding the offset column
    // (0, 0.5, 0).
    ColorProgram *offset = build_color_program(make_fragment({matrix(0.5f)}), false);
    ASSERT_NE(offset, nullptr);
    EXPECT_EQ(offset->code, 0x2u);
    ASSERT_EQ(offset->vector_count, 4u);
    EXPECT_EQ(offset->vectors[3][0], 0);
    EXPECT_EQ(offset->vectors[3][1], 0.5f);
    EXPECT_EQ(offset->vectors[3][2], 0);
    free_program(offset);
}

TEST(ColorProgram, CurveGroupsAndAtlasDescriptors)
{
    ColorProgram *grouped =
        build_color_program(make_fragment({curve(3, 0, 2.2f), curve(3, 1, 2.3f), curve(3, 2, 2.4f), matrix(0)}), false);
    ASSERT_NE(grouped, nullptr);
    // Three curves of one kind on channels 0, 1 and 2 merge into a single step. The first step
    // sits in the lowest four bits: curve group 6, then matrix 1 above it, gives 0x16.
    EXPECT_EQ(grouped->code, 0x16u);
    // Five vectors, one per curve parameter with a component for each channel, then the three
    // matrix columns.
    EXPECT_EQ(grouped->vector_count, 5u + 3u);
    EXPECT_EQ(grouped->vectors[0][0], 2.2f);  // g of each channel
    EXPECT_EQ(grouped->vectors[0][2], 2.4f);
    EXPECT_EQ(grouped->vectors[1][1], 0.5f);  // a
    EXPECT_EQ(grouped->descriptor_count, 0u);
    free_program(grouped);

    ColorProgram *atlas =
        build_color_program(make_fragment({curve(3, 0, 2.2f), curve(3, 1, 2.3f), curve(3, 2, 2.4f), matrix(0)}), true);
    ASSERT_NE(atlas, nullptr);
    // With tables asked for, the group becomes step 8 and takes three vectors whatever its kind.
    // The curve parameters move to the descriptors.
    EXPECT_EQ(atlas->code, 0x18u);
    EXPECT_EQ(atlas->vector_count, 3u + 3u);
    ASSERT_EQ(atlas->descriptor_count, 3u);
    for (uint32_t c = 0; c < 3; ++c) {
        EXPECT_EQ(atlas->descriptors[c].curve.code, 8u);
        EXPECT_EQ(atlas->descriptors[c].output, &atlas->vectors[0][c]);
        // Building assigns no atlas row, so the generation is still zero. A lookup has to stamp it
        // before the row coordinates mean anything.
        EXPECT_EQ(atlas->descriptors[c].generation, 0u);
    }
    EXPECT_EQ(atlas->descriptors[1].curve.g, 2.3f);
    free_program(atlas);
}

TEST(ColorProgram, LoneCurveKeepsTheOtherChannelsIdentity)
{
    ColorProgram *program = build_color_program(make_fragment({curve(0, 1, 1.8f)}), false);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->code, 0x3u);
    ASSERT_EQ(program->vector_count, 1u);
    // Channels without a curve get g = 1, because the step raises all three channels and a power
    // of 1 leaves a value as it is.
    EXPECT_EQ(program->vectors[0][0], 1);
    EXPECT_EQ(program->vectors[0][1], 1.8f);
    EXPECT_EQ(program->vectors[0][2], 1);
    free_program(program);
}

TEST(ColorProgram, KindOneAndTwoDeriveTheBreakPoint)
{
    ColorProgram *program =
        build_color_program(make_fragment({{2, 0, {2.0f, 2.0f, 1.0f, 0.25f}}}), true);
    ASSERT_NE(program, nullptr);
    // Kind 2 gives g, a, b and c but no break point. It is derived as d = -b / a = -1 / 2 = -0.5,
    // the input where a * x + b reaches zero.
    const ColorCurve &c = program->descriptors[0].curve;
    EXPECT_EQ(c.g, 2.0f);
    EXPECT_EQ(c.a, 2.0f);
    EXPECT_EQ(c.b, 1.0f);
    EXPECT_EQ(c.c, 0.25f);
    EXPECT_EQ(c.d, -0.5f);
    EXPECT_EQ(c.e, 0.0f);
    free_program(program);
}

// Fragments a step program cannot hold take the lookup image instead: more steps than fit without
// reaching the flag bits, a step of unknown kind, or no steps.
TEST(ColorProgram, UnfitFragmentsGiveNoStepProgram)
{
    // Eight steps would need all 32 bits of the code and run into the flags at the top.
    EXPECT_EQ(build_color_program(make_fragment({matrix(0), matrix(0), matrix(0), matrix(0), matrix(0), matrix(0),
                                                 matrix(0), matrix(0)}),
                                  false),
              nullptr);
    ColorProgram *seven = build_color_program(
        make_fragment({matrix(0), matrix(0), matrix(0), matrix(0), matrix(0), matrix(0), curve(4, 0, 1)}), true);
    ASSERT_NE(seven, nullptr);
    // Seven steps fill 28 bits: six matrices in the low digits and the table curve, 8, in the
    // seventh. That is the largest count that leaves the flag bits clear.
    EXPECT_EQ(seven->code, 0x8111111u);
    EXPECT_EQ(seven->code & (kColorProgramOpaque | kColorProgramLookup), 0u);
    free_program(seven);
    // A valid step before the unknown one does not help: the fragment is refused as a whole.
    EXPECT_EQ(build_color_program(make_fragment({matrix(0), {7, 0, {1}}}), false), nullptr);
    EXPECT_EQ(build_color_program(make_fragment({}), false), nullptr);
}

TEST(ColorProgram, IdentityRowTexelsAndSeed)
{
    ColorLookupAtlas atlas = {};
    atlas.width = kColorAtlasWidth;
    float vectors[3][3] = {};
    uint32_t generation = 0;
    const ColorCurve identity = {8, 1, 1, 0, 0, 0, 0, 0};
    // The first assignment creates the atlas image, takes row 0 and writes the sampling vectors,
    // here with a stride of three floats, so one channel's values run down a column.
    EXPECT_EQ(ColorLookupAtlas::assign_row(identity, &atlas, &generation, &vectors[0][0]), 0u);
    ASSERT_NE(atlas.image, nullptr);
    EXPECT_EQ(atlas.image->format(), 12u);
    EXPECT_EQ(atlas.image->row_bytes(0), 4096u);
    const auto *texels = reinterpret_cast<const uint16_t *>(atlas.image->level_data(0));
    // The row samples inputs from -1.5 (0xbe00 as a half float) to 2.5 (0x4100), so values
    // somewhat outside 0 to 1 still find a texel.
    EXPECT_EQ(texels[0], 0xbe00);
    EXPECT_EQ(texels[2047], 0x4100);
    EXPECT_EQ(atlas.image->content_seed(), 2u);
    EXPECT_EQ(generation, 1u);
    // Inputs span 4 units, hence scale 1/4 and offset 1.5/4 = 0.375. Shrinking by s and adding
    // half a texel makes -1.5 hit the centre of texel 0 and 2.5 the centre of texel 2047.
    const float w = 2048, s = (w - 1) / w;
    EXPECT_EQ(vectors[0][0], 0.25f * s);
    EXPECT_EQ(vectors[1][0], 0.375f * s + 0.5f / w);
    // The centre of row 0 among eight rows: 0.5 / 8.
    EXPECT_EQ(vectors[2][0], 0.0625f);
    // This atlas is a local with no cache behind it, so the test drops the image itself.
    TN::Render::Object::unref(atlas.image);
}

TEST(ColorProgram, NativeSourceHasNoProgram)
{
    DisplayCache c;
    // A native source is turned away before anything is stored, which is why the list stays empty,
    // unlike the empty program kept in the next test.
    EXPECT_EQ(lookup_color_program(c.cache, get_standard_color_space(kStandardDisplayRGB), false, false), nullptr);
    EXPECT_EQ(lookup_color_program(c.cache, get_standard_color_space(kStandardDeviceRGB), false, false), nullptr);
    EXPECT_EQ(lookup_color_program(c.cache, get_standard_color_space(kStandardSRGB), false, false), nullptr);
    EXPECT_EQ(c.programs(), 0u);
}

TEST(ColorProgram, SourceNeedingNoConversionGetsOneEmptyProgram)
{
    DRColorTransformRef transform = DRColorTransformCreate(generic(), nullptr);
    ColorProgramCache *cache = ColorProgramCache::create(transform);
    DRColorTransformRelease(transform);
    EXPECT_EQ(lookup_color_program(cache, generic(), false, false), nullptr);
    // The null result is remembered as a program with code 0. The second lookup finds it, so there
    // is neither a duplicate entry nor a new generation.
    ASSERT_NE(cache->programs, nullptr);
    EXPECT_EQ(cache->programs->code, 0u);
    const uint32_t generation = cache->generation;
    EXPECT_EQ(lookup_color_program(cache, generic(), false, false), nullptr);
    EXPECT_EQ(cache->programs->next, nullptr);
    EXPECT_EQ(cache->generation, generation);
    ColorProgramCache::destroy(cache);
}

TEST(ColorProgram, RealTransformsGiveStepAndLookupPrograms)
{
    DisplayCache c;
    ColorProgram *steps = lookup_color_program(c.cache, generic(), true, false);
    ASSERT_NE(steps, nullptr);
    // The low 28 bits hold the steps and the flags lie above them.
    EXPECT_NE(steps->code & 0xfffffff, 0u);
    EXPECT_EQ(steps->code & kColorProgramOpaque, kColorProgramOpaque);
    EXPECT_EQ(lookup_color_program(c.cache, generic(), true, false), steps);   // found again

    // The flags are part of the key: the same source with other flags gets an entry of its own.
    ColorProgram *lookup = lookup_color_program(c.cache, generic(), false, true);
    ASSERT_NE(lookup, nullptr);
    EXPECT_EQ(lookup->code, kColorProgramLookup);
    ASSERT_NE(lookup->lookup_image, nullptr);
    EXPECT_EQ(lookup->lookup_image->width(), 32u);
    EXPECT_EQ(lookup->lookup_image->format(), 1u);
    EXPECT_EQ(c.cache->programs, lookup);                                    // most recent first

    // The list is emptied, so the pointers steps and lookup must not be used from here on.
    ColorProgramCache::set_use_lookup_tables(c.cache, true);                 // flushes
    EXPECT_EQ(c.programs(), 0u);
    ColorProgram *atlas = lookup_color_program(c.cache, generic(), false, false);
    ASSERT_NE(atlas, nullptr);
    ASSERT_NE(c.cache->atlas, nullptr);
    for (uint32_t i = 0; i < atlas->descriptor_count; ++i)
        EXPECT_NE(atlas->descriptors[i].generation, 0u);
}

TEST(ColorProgram, ForceFlagAloneDoesNotFlush)
{
    DisplayCache c;
    ASSERT_NE(lookup_color_program(c.cache, generic(), false, false), nullptr);
    // Writing the field directly bypasses the setters, which flush. The old step program stays
    // listed but no longer answers the same request, so a second entry appears.
    c.cache->force_lookup_tables = 1;
    EXPECT_EQ(c.programs(), 1u);
    ColorProgram *forced = lookup_color_program(c.cache, generic(), false, false);
    ASSERT_NE(forced, nullptr);
    EXPECT_EQ(forced->code, kColorProgramLookup);
    EXPECT_EQ(c.programs(), 2u);

    // Forcing is still on, and with a table size of zero there is no lookup image to fall back on,
    // so both lookups below give null.
    ColorProgramCache::set_lookup_table_size(c.cache, 0);
    EXPECT_EQ(c.programs(), 0u);
    EXPECT_EQ(lookup_color_program(c.cache, generic(), true, false), nullptr);
    EXPECT_EQ(lookup_color_program(c.cache, get_standard_color_space(kStandardGenericGray), false, false), nullptr);
}

// Nine curves in use: the ninth takes the least recently stamped row, and the program that had it
// gets rows holding its own curves again at its next lookup, with a new generation.
TEST(ColorProgram, NineCurvesCycleTheRows)
{
    DisplayCache c;
    // Each call makes three curves with different g, so three programs need nine rows where the
    // atlas has eight.
    auto three = [](float base) {
        return build_color_program(make_fragment({curve(0, 0, base), curve(0, 1, base + 0.1f), curve(0, 2, base + 0.2f)}),
                                   true);
    };
    // Distinct flag pairs keep the three programs apart although they share one source.
    ColorProgram *a = c.insert(three(1), false, false);
    ColorProgram *b = c.insert(three(2), true, false);
    ColorProgram *d = c.insert(three(3), false, true);
    ASSERT_EQ(lookup_color_program(c.cache, generic(), false, false), a);
    ASSERT_EQ(lookup_color_program(c.cache, generic(), true, false), b);
    // Read before d is looked up. By then a and b hold six rows, so d finds two free and has to
    // take one for its third curve.
    const uint32_t a_row0 = a->descriptors[0].row;
    ASSERT_EQ(lookup_color_program(c.cache, generic(), false, true), d);
    const ColorLookupAtlas *atlas = c.cache->atlas;
    EXPECT_EQ(d->descriptors[2].row, a_row0);     // the ninth curve took a's least recent row
    const uint32_t generation = a->generation;

    ASSERT_EQ(lookup_color_program(c.cache, generic(), false, false), a);
    EXPECT_GT(a->generation, generation);
    for (ColorProgram *p : {a}) {
        for (uint32_t i = 0; i < p->descriptor_count; ++i) {
            const ColorLookupDescriptor &desc = p->descriptors[i];
            // The row must hold this very curve under the same stamp; a stale descriptor would
            // sample another program's curve.
            EXPECT_TRUE(atlas->rows[desc.row].curve == desc.curve);
            EXPECT_EQ(atlas->rows[desc.row].generation, desc.generation);
            // Element 6 is the row coordinate, two strides of three floats past the start. Row 2,
            // for example, gives 2.5 / 8 = 0.3125.
            EXPECT_EQ(desc.output[6], (float(desc.row) + 0.5f) * 0.125f);
        }
    }
}
