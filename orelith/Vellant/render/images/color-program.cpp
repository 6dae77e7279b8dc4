// Colour-matching programs: building them from the graphics library's code fragments, and the cache.

#include "render/images/color-program.h"

#include "geometry/color.h"
#include "render/images/image.h"
#include "render/images/image-memory.h"
#include "render/model/object.h"
#include "x-alloc.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace TN {

namespace {

// Vectors each step code carries (index = code).
constexpr uint32_t kColorProgramVectorCounts[9] = {0, 3, 4, 1, 3, 4, 5, 7, 3};

// A run of neighbouring fragment steps that shares one four-bit code: a single matrix, or one to
// three curves of the same kind for channels 0, 1, 2 in that order.
struct ColorProgramGroup {
    uint32_t code;
    uint32_t first;     // index of the group's first step
    uint32_t steps;     // steps in the group
};

bool color_program_step_is_curve(const DRColorCodeStep &step)
{
    return step.kind >= 0 && step.kind <= 4;
}

bool color_program_matrix_has_offsets(const DRColorCodeStep &step)
{
    return step.u.matrix[0][3] != 0 || step.u.matrix[1][3] != 0 || step.u.matrix[2][3] != 0;
}

// First pass: the groups and their codes. False for a fragment the program cannot hold.
bool color_program_group_steps(const DRColorCodeFragment *fragment, bool use_lookup_tables,
                               ColorProgramGroup groups[kColorProgramMaxSteps], uint32_t *group_count)
{
    const DRColorCodeStep *steps = fragment->steps;
    uint32_t count = 0;
    for (uint32_t i = 0; i < fragment->step_count;) {
        // Checked before the write below, so an eighth group is refused. Seven codes fill bits 0
        // to 27 and stay clear of the two flag bits.
        if (count == kColorProgramMaxSteps)
            return false;
        const DRColorCodeStep &step = steps[i];
        ColorProgramGroup group = {0, i, 1};
        if (step.kind == int32_t(kDRColorCodeStepMatrix)) {
            group.code = color_program_matrix_has_offsets(step) ? kColorStepMatrixOffset : kColorStepMatrix;
        } else if (color_program_step_is_curve(step)) {
            // In atlas mode the five curve kinds share code 8, since the sampled row hides the
            // formula. Otherwise kind 3, for example, becomes code 6.
            group.code = use_lookup_tables ? kColorStepAtlasCurve : kColorStepCurve0 + uint32_t(step.kind);
            // Merging starts at channel 0 and continues while the next step has the same kind and
            // the next channel. Channels 0, 1, 2 make one group; channels 0, 2 make two, because
            // the second step is not channel 1.
            if (step.u.curve.channel == 0) {
                while (group.steps < 3 && i + group.steps < fragment->step_count &&
                       steps[i + group.steps].kind == step.kind &&
                       steps[i + group.steps].u.curve.channel == int32_t(group.steps))
                    ++group.steps;
            }
        } else {
            return false;   // unknown kind: its first pass would never move on
        }
        groups[count++] = group;
        i += group.steps;
    }
    *group_count = count;
    return count != 0;
}

// Overwrites the parameters this kind defines; the others keep the identity values the caller put
// there.
void color_program_fill_curve(ColorCurve *curve, const DRColorCodeStep &step)
{
    const float *w = step.u.curve.params;   // words 2 onwards
    switch (step.kind) {
    case 0:
        curve->g = w[0];
        break;
    case 1:
    case 2:
        curve->g = w[0];
        curve->a = w[1];
        curve->b = w[2];
        // d is where a|x| + b reaches zero, so pow() gets no negative base from d upwards when a
        // is positive: a = 2, b = -1 gives d = 0.5. Only evaluate() needs it here, as the vectors
        // of kinds 1 and 2 end before d.
        curve->d = -curve->b / curve->a;
        if (step.kind == 2)
            curve->c = w[3];
        break;
    case 3:
        // Relies on g, a, b, c, d, e, f being adjacent floats in that order: five words end at d
        // and leave e and f at zero, seven fill them all.
        std::memcpy(&curve->g, w, 5 * sizeof(float));
        break;
    case 4:
        std::memcpy(&curve->g, w, 7 * sizeof(float));
        break;
    }
}

// Vectors and descriptors lie inside the program's own block, so one free covers them; the colour
// space and lookup image are separate references.
void color_program_free(ColorProgram *program)
{
    DRColorSpaceRelease(program->source);
    if (program->lookup_image != nullptr)
        Render::Object::unref(program->lookup_image);
    std::free(program);
}

void color_program_release_fragment(void *, void *fragment)
{
    DRColorCodeFragmentRelease(static_cast<DRColorCodeFragment *>(fragment));
}

// The image's callback argument carries the allocated byte count itself, cast to a pointer, so
// there is no record to free.
void color_atlas_release_memory(void *memory, void *allocated)
{
    Render::image_memory_free(memory, uint32_t(reinterpret_cast<uintptr_t>(allocated)));
}

} // namespace

// Works on |x| and restores the sign at the end, which makes the curve odd. With g = 2, a = 1 and
// the rest zero, -0.5 becomes 0.5, then 0.25, and returns as -0.25.
float ColorCurve::evaluate(float x) const
{
    const float magnitude = x < 0 ? -x : x;
    float y;
    if (d <= magnitude) {
        const float base = a * magnitude + b;
        y = float(std::pow(double(base), double(g))) + e;
    } else {
        y = c * magnitude + f;
    }
    return x < 0 ? -y : y;
}

// Sizes everything from the groups first, then fills one allocation in a second pass over them.
// Parameters are copied out, so the program does not depend on the fragment after its release.
ColorProgram *build_color_program(DRColorCodeFragment *fragment, bool use_lookup_tables)
{
    ColorProgramGroup groups[kColorProgramMaxSteps];
    uint32_t group_count = 0;
    ColorProgram *program = nullptr;
    if (fragment->steps != nullptr && color_program_group_steps(fragment, use_lookup_tables, groups, &group_count)) {
        uint32_t code = 0, vector_count = 0, descriptor_count = 0;
        for (uint32_t k = 0; k < group_count; ++k) {
            // Group k takes bits 4k to 4k + 3: a plain matrix followed by a kind 0 curve gives
            // 0x31.
            code |= groups[k].code << (4 * k);
            vector_count += kColorProgramVectorCounts[groups[k].code];
            descriptor_count += groups[k].code == kColorStepAtlasCurve ? 3 : 0;
        }
        // The descriptors hold a pointer: they start at the next multiple of their alignment.
        const size_t align = alignof(ColorLookupDescriptor);
        // Vectors are 12 bytes each, so their end may be misaligned. With 8-byte alignment an end
        // at 108 moves to 112.
        const size_t descriptors_at =
            (sizeof(ColorProgram) + vector_count * sizeof(float[3]) + align - 1) / align * align;
        const size_t size = descriptors_at + descriptor_count * sizeof(ColorLookupDescriptor);
        // The zero fill matters: a descriptor's generation of 0 means it has no atlas row yet. The
        // block comes from calloc, so it must go back through std::free, not x_free.
        program = static_cast<ColorProgram *>(std::calloc(1, size));
        if (program != nullptr) {
            program->code = code;
            program->vector_count = vector_count;
            program->vectors = reinterpret_cast<float(*)[3]>(program + 1);
            program->descriptor_count = descriptor_count;
            program->descriptors =
                reinterpret_cast<ColorLookupDescriptor *>(reinterpret_cast<char *>(program) + descriptors_at);
            float(*vector)[3] = program->vectors;
            ColorLookupDescriptor *descriptor = program->descriptors;
            for (uint32_t k = 0; k < group_count; ++k) {
                const ColorProgramGroup &group = groups[k];
                const DRColorCodeStep *steps = fragment->steps + group.first;
                if (group.code == kColorStepMatrix || group.code == kColorStepMatrixOffset) {
                    const uint32_t columns = group.code == kColorStepMatrix ? 3 : 4;
                    // Transposes the matrix: vector c gathers column c of the three rows, and the
                    // offset form adds column 3 as a fourth vector.
                    for (uint32_t c = 0; c < columns; ++c)
                        for (uint32_t r = 0; r < 3; ++r)
                            vector[c][r] = steps[0].u.matrix[r][c];
                } else {
                    ColorCurve curves[3];
                    // Channels without a step in the group stay the identity, so a lone curve for
                    // channel 2 leaves channels 0 and 1 unchanged. The code is set too, since it
                    // is part of the atlas key.
                    for (ColorCurve &curve : curves)
                        curve = ColorCurve{group.code, 1, 1, 0, 0, 0, 0, 0};
                    for (uint32_t s = 0; s < group.steps; ++s) {
                        const int32_t channel = steps[s].u.curve.channel;
                        if (channel >= 0 && channel <= 2)
                            color_program_fill_curve(&curves[channel], steps[s]);
                    }
                    if (group.code == kColorStepAtlasCurve) {
                        for (uint32_t channel = 0; channel < 3; ++channel, ++descriptor) {
                            // The coordinates are not known yet. The descriptor keeps the address
                            // of its component in the first of the three vectors, and
                            // color_program_assign_rows() writes through it later.
                            descriptor->curve = curves[channel];
                            descriptor->output = &vector[0][channel];
                        }
                    } else {
                        // Vector v holds the v-th parameter, counted from g, of the three
                        // channels. Code 4 thus stores the three g values, then the a values, then
                        // the b values.
                        for (uint32_t v = 0; v < kColorProgramVectorCounts[group.code]; ++v)
                            for (uint32_t channel = 0; channel < 3; ++channel)
                                vector[v][channel] = (&curves[channel].g)[v];
                    }
                }
                vector += kColorProgramVectorCounts[group.code];
            }
        }
    }
    DRColorCodeFragmentRelease(fragment);
    return program;
}

ColorProgram *build_lookup_color_program(DRColorCodeFragment *fragment)
{
    const uint32_t n = fragment->lookup_size;
    const uint64_t row_bytes64 = uint64_t(n) * 4;
    Render::Image *image = nullptr;
    // The product is formed in 64 bits so that a large size cannot wrap: n = 0x40000000 gives 2^32
    // and is refused.
    if (row_bytes64 <= UINT32_MAX && fragment->lookup_pixels != nullptr) {
        const uint32_t row_bytes = uint32_t(row_bytes64);
        image = Render::Image::new_image(nullptr, 1, n, n, 1, const_cast<uint32_t *>(fragment->lookup_pixels),
                                         &row_bytes, color_program_release_fragment, fragment);
    }
    // The image has not taken over the fragment here, so it is released by hand. From here on,
    // dropping the image is what releases it.
    if (image == nullptr) {
        DRColorCodeFragmentRelease(fragment);
        return nullptr;
    }
    auto *program = static_cast<ColorProgram *>(std::calloc(1, sizeof(ColorProgram)));
    if (program == nullptr) {
        Render::Object::unref(image);
        return nullptr;
    }
    // The flag alone is a non-zero code, which keeps lookup_color_program() from treating the
    // program as needing no conversion.
    program->code = kColorProgramLookup;
    program->lookup_image = image;
    return program;
}

uint32_t ColorLookupAtlas::assign_row(const ColorCurve &key, ColorLookupAtlas *atlas, uint32_t *generation,
                                      float *output)
{
    uint32_t row = kColorAtlasRows;
    // kColorAtlasRows stands for not found. Rows with generation 0 have not been handed out and
    // cannot match.
    for (uint32_t i = 0; i < kColorAtlasRows && row == kColorAtlasRows; ++i)
        if (atlas->rows[i].generation != 0 && atlas->rows[i].curve == key)
            row = i;
    if (row != kColorAtlasRows) {
        atlas->rows[row].stamp = ++atlas->use_counter;
    } else {
        // Untouched rows have stamp 0, below any stamp given out, and the strict comparison keeps
        // the lowest index on a tie, so a new atlas fills from row 0 upwards before a row is
        // reused.
        row = 0;
        for (uint32_t i = 1; i < kColorAtlasRows; ++i)
            if (atlas->rows[i].stamp < atlas->rows[row].stamp)
                row = i;
        Row &taken = atlas->rows[row];
        taken.curve = key;
        taken.stamp = ++atlas->use_counter;
        // The new generation tells descriptors that still name this row that their curve is gone.
        taken.generation = ++atlas->generation_counter;
        fill_row(atlas, row, key);
    }
    // Maps -1.5 to the centre of the first texel and 2.5 to the centre of the last, matching the
    // samples of fill_row(). For width 2048 these are 0.5 / 2048 and 2047.5 / 2048. The v
    // coordinate is the row's centre: row 2 gives 2.5 / 8 = 0.3125.
    const float w = float(atlas->width), s = (w - 1) / w;
    output[0] = 0.25f * s;
    output[3] = 0.375f * s + 0.5f / w;
    output[6] = (float(row) + 0.5f) * 0.125f;
    *generation = atlas->rows[row].generation;
    return row;
}

void ColorLookupAtlas::fill_row(ColorLookupAtlas *atlas, uint32_t row, const ColorCurve &curve)
{
    const uint32_t width = atlas->width;
    // Two bytes per half float, rounded up to a multiple of 32; width 2048 gives 4096.
    const uint32_t row_bytes = (2 * width + 31) & ~31u;
    if (atlas->image == nullptr) {
        uint32_t allocated = 0;
        void *memory = Render::image_memory_allocate(size_t(row_bytes) * kColorAtlasRows, &allocated);
        if (memory == nullptr)
            return;
        std::memset(memory, 0, size_t(row_bytes) * kColorAtlasRows);
        atlas->image = Render::Image::new_image(nullptr, 12, width, kColorAtlasRows, 1, memory, &row_bytes,
                                                color_atlas_release_memory,
                                                reinterpret_cast<void *>(uintptr_t(allocated)));
        if (atlas->image == nullptr) {
            Render::image_memory_free(memory, allocated);
            return;
        }
    }
    auto *texels = reinterpret_cast<uint16_t *>(atlas->image->level_data(0) + size_t(row) * row_bytes);
    for (uint32_t i = 0; i < width; ++i) {
        // Spreads the samples evenly with both ends included: i = 0 gives -1.5 and i = width - 1
        // gives 2.5. Changing this range means changing the scale and offset in assign_row() as
        // well.
        const float x = float(double(i) / double(width - 1) * 4.0 - 1.5);
        texels[i] = float_to_half(curve.evaluate(x));
    }
    // Raised after the texels are written, so the new seed stands for the finished row.
    atlas->image->raise_content_seed();
}

ColorProgramCache *ColorProgramCache::create(DRColorTransformRef destination)
{
    auto *cache = static_cast<ColorProgramCache *>(x_calloc(sizeof(ColorProgramCache)));
    cache->destination = destination != nullptr ? DRColorTransformRetain(destination) : nullptr;
    cache->lookup_table_size = kColorLookupTableSize;
    return cache;
}

// Pointers obtained from lookup_color_program() die here along with the cache.
void ColorProgramCache::destroy(ColorProgramCache *cache)
{
    flush_color_programs(cache);
    if (cache->atlas != nullptr) {
        if (cache->atlas->image != nullptr)
            Render::Object::unref(cache->atlas->image);
        x_free(cache->atlas, sizeof(ColorLookupAtlas));
    }
    if (cache->destination != nullptr)
        DRColorTransformRelease(cache->destination);
    x_free(cache, sizeof(ColorProgramCache));
}

void ColorProgramCache::set_destination_transform(ColorProgramCache *cache, DRColorTransformRef transform)
{
    // Compares the references, not the contents: an equal transform in another object still
    // flushes.
    if (transform == cache->destination)
        return;
    flush_color_programs(cache);
    if (transform != nullptr)
        DRColorTransformRetain(transform);
    if (cache->destination != nullptr)
        DRColorTransformRelease(cache->destination);
    cache->destination = transform;
}

void ColorProgramCache::set_lookup_table_size(ColorProgramCache *cache, uint32_t size)
{
    if (cache->lookup_table_size == size)
        return;
    // A size of 0 turns lookup images off, so a source that cannot be expressed as steps then gets
    // no program.
    cache->lookup_table_size = size;
    flush_color_programs(cache);
}

void ColorProgramCache::set_use_lookup_tables(ColorProgramCache *cache, bool flag)
{
    if (bool(cache->use_lookup_tables) == flag)
        return;
    // Existing programs have the choice built into their codes and vectors, so they must be
    // rebuilt.
    cache->use_lookup_tables = flag;
    flush_color_programs(cache);
}

// Leaves the cache's generation counter running, so programs made afterwards do not repeat the
// numbers of the freed ones.
void flush_color_programs(ColorProgramCache *cache)
{
    while (ColorProgram *program = cache->programs) {
        cache->programs = program->next;
        color_program_free(program);
    }
}

namespace {

// Tries a step program first unless lookup is set, and falls back to a lookup image when the steps
// cannot be had or held. Both builders consume the fragment.
ColorProgram *color_program_make(ColorProgramCache *cache, DRColorSpaceRef source, bool lookup)
{
    // A zero-filled program has code 0. Caching it remembers that this source needs no conversion,
    // so the question is not asked again before a flush.
    if (!DRColorTransformConvertNeedsCMS(cache->destination, source, 0))
        return static_cast<ColorProgram *>(std::calloc(1, sizeof(ColorProgram)));
    ColorProgram *program = nullptr;
    if (!lookup) {
        if (DRColorCodeFragment *fragment =
                DRColorTransformCreateCodeFragment(cache->destination, source, 0, true, 0, 0))
            program = build_color_program(fragment, cache->use_lookup_tables != 0);
    }
    if (program == nullptr) {
        if (cache->lookup_table_size == 0)
            return nullptr;
        DRColorCodeFragment *fragment =
            DRColorTransformCreateCodeFragment(cache->destination, source, 0, false, 0, cache->lookup_table_size);
        if (fragment == nullptr)
            return nullptr;
        program = build_lookup_color_program(fragment);
    }
    return program;
}

// Gives every descriptor a row holding its curve. False when the program's curves do not fit the
// atlas together (more distinct curves than rows), since one of them would read another's row.
bool color_program_assign_rows(ColorProgramCache *cache, ColorProgram *program)
{
    if (cache->atlas == nullptr) {
        cache->atlas = static_cast<ColorLookupAtlas *>(x_calloc(sizeof(ColorLookupAtlas)));
        cache->atlas->width = kColorAtlasWidth;
    }
    ColorLookupAtlas *atlas = cache->atlas;
    for (uint32_t i = 0; i < program->descriptor_count; ++i) {
        ColorLookupDescriptor &d = program->descriptors[i];
        if (d.generation != 0) {
            ColorLookupAtlas::Row &row = atlas->rows[d.row];
            if (row.generation == d.generation) {
                // Refreshing the stamp also protects the row from descriptors later in this loop,
                // which take the least recently used one.
                row.stamp = ++atlas->use_counter;
                continue;
            }
            d.generation = 0;   // the row went to another curve: take a new one now
        }
        d.row = ColorLookupAtlas::assign_row(d.curve, atlas, &d.generation, d.output);
        // The coordinates in the vectors have just changed, so the program needs a new number.
        program->generation = ++cache->generation;
    }
    // A later descriptor may have taken an earlier one's row. With nine distinct curves the ninth
    // takes the row of the first, whose generation then no longer agrees.
    for (uint32_t i = 0; i < program->descriptor_count; ++i) {
        const ColorLookupDescriptor &d = program->descriptors[i];
        if (atlas->rows[d.row].generation != d.generation)
            return false;
    }
    return true;
}

} // namespace

// Finds or makes the program, moves it to the front of the list, then renews its atlas rows, since
// other programs may have taken them since its last use.
ColorProgram *lookup_color_program(ColorProgramCache *cache, DRColorSpaceRef source, bool opaque, bool lookup)
{
    if (color_space_is_native(source))
        return nullptr;
    // Done before the search, so the forced value is part of the key. Programs made under the
    // other setting are passed over and not misused, which is why the flag needs no flush.
    if (cache->force_lookup_tables)
        lookup = true;
    ColorProgram *program = nullptr;
    for (ColorProgram **link = &cache->programs; *link != nullptr; link = &(*link)->next) {
        ColorProgram *p = *link;
        // The lookup field records what was asked for, not what was built: a step request that
        // fell back to an image is found again by the next step request.
        if (bool(p->opaque) == opaque && bool(p->lookup) == lookup &&
            (p->source == source || color_spaces_match(source, p->source))) {
            *link = p->next;
            p->next = cache->programs;
            cache->programs = p;
            program = p;
            break;
        }
    }
    if (program == nullptr) {
        // A failure is not cached, so the next call for this source tries again.
        program = color_program_make(cache, source, lookup);
        if (program == nullptr)
            return nullptr;
        program->generation = ++cache->generation;
        program->source = DRColorSpaceRetain(source);
        program->opaque = opaque;
        program->lookup = lookup;
        // Code 0 must stay 0, or an opaque source needing no conversion would be returned as a
        // real program.
        if (opaque && program->code != 0)
            program->code |= kColorProgramOpaque;
        program->next = cache->programs;
        cache->programs = program;
    }
    // The program stays in the cache after a failure here, and the next call tries the rows again.
    if (program->descriptor_count != 0 && !color_program_assign_rows(cache, program))
        return nullptr;
    return program->code != 0 ? program : nullptr;
}

} // namespace TN
