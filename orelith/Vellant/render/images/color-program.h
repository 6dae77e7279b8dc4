#ifndef ORELITH_RENDER_IMAGES_COLOR_PROGRAM_H
#define ORELITH_RENDER_IMAGES_COLOR_PROGRAM_H

// Colour-matching programs: the compact description of a conversion from a texture's colour space
// into the renderer's destination space, read by whoever evaluates it on a texture unit. A program is
// either a short list of steps (3 x 3 matrices, tone curves) with their parameters as vectors of three
// floats, or a lookup image of converted colours. Tone curves may instead be sampled into the rows of
// a shared half-float lookup image (the atlas).
//
// Threads: a cache belongs to one renderer and is used on its rendering thread only; it has no lock.
// The atlas image's content seed is raised atomically, since renderers read it when they upload.

#include <Dravia/DRColor.h>

#include <cstdint>

namespace TN {
namespace Render {
class Image;
}

// Step codes, four bits each in a program's code word, first step in the low bits.
enum ColorStepCode : uint32_t {
    kColorStepMatrix = 1,
    kColorStepMatrixOffset = 2,
    kColorStepCurve0 = 3,       // curve kinds 0-4 are codes 3-7
    kColorStepAtlasCurve = 8,   // curve read from the atlas
};

enum : uint32_t {
    kColorProgramOpaque = 0x40000000,   // added to a non-zero code word made for an opaque source
    kColorProgramLookup = 0x80000000,   // a lookup-image program: no steps
    kColorProgramMaxSteps = 7,          // so neither flag bit ever lands in a step's code
    kColorAtlasRows = 8,
    kColorAtlasWidth = 2048,
    kColorLookupTableSize = 32,         // the cache's lookup-table size at creation
};

// One channel's tone curve: y = sign(x) ((a|x| + b)^g + e) when d <= |x|, else sign(x) (c|x| + f).
// {code, 1, 1, 0, 0, 0, 0, 0} is the identity. Also the key of an atlas row.
struct ColorCurve {
    uint32_t code;
    float g, a, b, c, d, e, f;

    bool operator==(const ColorCurve &o) const
    {
        return code == o.code && g == o.g && a == o.a && b == o.b && c == o.c && d == o.d && e == o.e &&
               f == o.f;
    }
    float evaluate(float x) const;
};
static_assert(sizeof(ColorCurve) == 32, "eight words");

// One channel of an atlas step: its curve, the atlas row it was given (generation 0: none yet), and
// where its coordinates go: output[0], output[3] and output[6] are the channel's component of the
// step's three vectors (u scale, u offset, v).
struct ColorLookupDescriptor {
    ColorCurve curve;
    uint32_t row;
    uint32_t generation;
    float *output;
};

// A program: one zero-filled block holding the record, its vectors, then its descriptors.
struct ColorProgram {
    ColorProgram *next;             // the cache's list
    uint32_t generation;            // raised whenever its parameters change
    DRColorSpaceRef source;         // retained
    uint32_t code;                  // 0: no conversion needed
    uint32_t vector_count;
    float (*vectors)[3];
    uint32_t descriptor_count;
    ColorLookupDescriptor *descriptors;
    Render::Image *lookup_image;    // one reference, or null
    uint8_t opaque;
    uint8_t lookup;
};

// Eight rows of 2048 half floats, one curve per row, handed out least recently used first.
struct ColorLookupAtlas {
    struct Row {
        ColorCurve curve;
        uint32_t stamp;
        uint32_t generation;
    };
    Row rows[kColorAtlasRows];
    uint32_t width;
    Render::Image *image;           // made when the first row is filled
    uint32_t use_counter;
    uint32_t generation_counter;

    // The row holding key (a new one, filled, when none does); writes the row's coordinates through
    // output (as ColorLookupDescriptor::output) and its generation to *generation.
    static uint32_t assign_row(const ColorCurve &key, ColorLookupAtlas *atlas, uint32_t *generation,
                               float *output);
    // Samples the curve over -1.5 .. 2.5 into the row. Without memory for the image the row stays
    // unfilled.
    static void fill_row(ColorLookupAtlas *atlas, uint32_t row, const ColorCurve &curve);
};

// The programs of one renderer for its destination.
struct ColorProgramCache {
    DRColorTransformRef destination;    // retained
    ColorProgram *programs;             // most recently used first
    ColorLookupAtlas *atlas;
    uint32_t lookup_table_size;
    uint32_t generation;
    uint8_t use_lookup_tables;
    uint8_t force_lookup_tables;        // stored without a flush

    // A cache for the destination transform (retained); never null (the allocator aborts).
    static ColorProgramCache *create(DRColorTransformRef destination);
    static void destroy(ColorProgramCache *cache);
    // Each flushes the programs when the value changes.
    static void set_destination_transform(ColorProgramCache *cache, DRColorTransformRef transform);
    static void set_lookup_table_size(ColorProgramCache *cache, uint32_t size);
    static void set_use_lookup_tables(ColorProgramCache *cache, bool flag);
};

// Frees every program; the atlas and its rows stay.
void flush_color_programs(ColorProgramCache *cache);

// The program converting source into the cache's destination, or null to draw without conversion
// (a native source, no conversion needed, or a failure). The program belongs to the cache and lives
// until its next flush.
ColorProgram *lookup_color_program(ColorProgramCache *cache, DRColorSpaceRef source, bool opaque, bool lookup);

// A program of the fragment's steps, or null when there are none, more than kColorProgramMaxSteps,
// or a step of unknown kind. The fragment is released in every case.
ColorProgram *build_color_program(DRColorCodeFragment *fragment, bool use_lookup_tables);
// A program of the fragment's lookup image, or null. The image keeps the fragment, released with it;
// on failure it is released at once.
ColorProgram *build_lookup_color_program(DRColorCodeFragment *fragment);

} // namespace TN

#endif
