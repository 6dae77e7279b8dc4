// The software context: parameters, images, surfaces, targets and the destination.

#include "ogl/software/context.h"

#include "render/images/color-program.h"
#include "ogl/software/sampler.h"
#include "render/images/image-memory.h"
#include "render/images/image.h"
#include "render/images/pixel-buffer.h"
#include "render/update/update.h"
#include "x-log.h"

#include <cstring>

namespace TN {
namespace OGL {

namespace {

// The pixel of the null surface: transparent.
alignas(16) uint8_t sw_null_pixel[16];

// The image a texture samples: an image itself, or the image a pixel buffer makes over its memory
// (null when its pixel type has no format here).
Render::Image *sw_sampled_image(Render::Texture *texture)
{
    // Null, and any texture that is neither an image nor a pixel buffer, gives null here, which
    // bind_image reports as nothing bound.
    if (texture == nullptr)
        return nullptr;
    if (texture->type() == Render::kTypeImage)
        return static_cast<Render::Image *>(texture);
    if (texture->type() == Render::kTypePixelBuffer)
        return static_cast<Render::PixelBuffer *>(texture)->image();
    return nullptr;
}

} // namespace

SWContext::SWContext()
{
    _solid_threshold = 0;
}

SWContext::~SWContext() = default;

int SWContext::get_parameter(uint32_t kind)
{
    switch (kind) {
    case kParameterMaxVertexIndex:
    case kParameterMaxVertices:
        return 4096;
    case kParameterTextureUnits:
        return 3;
    case kParameterQuads:
        return 1;
    case kParameterLookupTableSize:
        return int(kColorLookupTableSize);
    default:
        return 0;
    }
}

// Shared by the square and circle edge images, which have no pixels in memory: the sampler gets
// only a number for the kind, and range tells the caller which texcoords span the image.
void SWContext::bind_edge_image(uint32_t unit, uintptr_t kind, float range[2])
{
    // A unit can own more than one sampler, so its first sampler is found by adding up the counts
    // of the units below it. The lower units must therefore be set up before this one.
    uint32_t first = 0;
    for (uint32_t u = 0; u < unit; ++u)
        first += sampler_count(_state, u);
    _state->source_kind[unit] = kSourceTexel;
    _state->sampler_stamp[first] = kStampProcedural;
    // This slot holds the kind number cast to a pointer. Code that reads it must look at the stamp
    // first and never dereference it under kStampProcedural.
    _state->sampler_texture[first] = reinterpret_cast<void *>(kind);
    _state->texcoord_scale[unit][0] = _state->texcoord_scale[unit][1] = 1;
    range[0] = -1;
    range[1] = 1;
}

void SWContext::bind_square_image(uint32_t unit, float range[2])
{
    bind_edge_image(unit, kProceduralSquare, range);
}

void SWContext::bind_circle_image(uint32_t unit, float range[2])
{
    bind_edge_image(unit, kProceduralCircle, range);
}

// Takes a sampler index, where bind_surface takes a unit and works the index out. Every failing
// path returns before the sampler state and texcoords are written, so on null the caller must not
// use texcoords.
Image *SWContext::bind_image(uint32_t first_sampler, Render::Texture *texture, uint32_t draw_flags,
                             uint32_t min_filter, uint32_t mag_filter, float, float texcoords[4])
{
    Render::Image *image = sw_sampled_image(texture);
    if (image == nullptr || first_sampler >= 6)
        return nullptr;
    if (image->width() > kMaxImageSide || image->height() > kMaxImageSide) {
        x_warn("Tarnel: %d by %d image is too large for software renderer, ignoring\n", int(image->width()),
               int(image->height()));
        return nullptr;
    }
    if (image->format() >= 10)
        return nullptr;     // half and float formats have no sampler here
    auto *record = static_cast<SWImage *>(image_record(texture, true));
    if (record == nullptr)
        return nullptr;     // no image cache: an uncached record would never be collected
    // The record keeps the pixels in use, not the image: the image may be finalised (and its record
    // collected) while the record still samples it. Images of one shared block share the record.
    if (record->image != image) {
        // The new image's data is retained before the old one's is released: when both share one
        // block, the other order could drop the last hold on pixels about to be sampled.
        image->retain_data();
        if (record->image != nullptr)
            record->image->release_data();
        record->image = image;
    }
    // Outside an update the record keeps the seed it had.
    if (_update != nullptr)
        record->seed = _update->seed();
    const uint16_t flags = image->flags();
    record->stamp = (flags & 0x1) ? kStampOpaqueImage : kStampImage;
    record->min_filter = uint16_t(min_filter);
    record->mag_filter = uint16_t(mag_filter);
    record->flipped = (flags & 0x2) == 0;
    record->flags = record->flipped ? record->flags | Image::kImageFlipped : record->flags & ~Image::kImageFlipped;
    record->flag16 = flags & 0x1;
    _state->sampler_stamp[first_sampler] = record->stamp;
    _state->sampler_texture[first_sampler] = record;
    // Two flips cancel. With only one of the draw flag and the record's flip set, f is 1 and the
    // corners become (0, 1, 1, 0), so v runs backwards; with both or neither they are (0, 0, 1,
    // 1).
    const float f = float(((draw_flags >> 8) & 1) ^ record->flipped);
    texcoords[0] = 0;
    texcoords[1] = f;
    texcoords[2] = 1;
    texcoords[3] = 1 - f;
    return record;
}

Image *SWContext::new_image()
{
    return new SWImage;
}

// Nothing to free: the record samples the image's own pixels and no separate texture is made for
// it.
void SWContext::delete_image_texture(Image *) {}

// The pixels are not cleared here, whether new or reused. needs_clear leaves that to set_target,
// so a surface has to be made the target before it is sampled.
Surface *SWContext::new_surface(const IntRect &rect)
{
    if (rect.width < 1 || rect.height < 1 || rect.width > int32_t(kMaxSurfaceSide) ||
        rect.height > int32_t(kMaxSurfaceSide))
        return nullptr;
    // Rows are rounded up to a multiple of 16 bytes: a width of 5 needs 20 bytes and gets 32.
    const uint32_t row_bytes = (4 * uint32_t(rect.width) + 15) & ~15u;
    const uint64_t bytes = uint64_t(row_bytes) * uint64_t(rect.height);
    // Takes the first free surface that is large enough, not the best fit. Walking the links
    // rather than the nodes lets the head be unlinked like any other entry.
    for (Surface **link = &_free_surfaces; *link != nullptr; link = &(*link)->next) {
        auto *s = static_cast<SWSurface *>(*link);
        // A surface that does not own its memory has allocated at 0 and is passed over.
        if (s->capacity >= bytes && s->allocated != 0) {
            *link = s->next;
            s->next = nullptr;
            s->count = 1;
            s->rect = rect;
            // The row size follows the new width while capacity keeps the size of the real
            // allocation, so a large block used for a small surface can serve a large one again
            // later.
            s->row_bytes = row_bytes;
            s->needs_clear = 1;
            s->cleared = 0;
            s->blurred = 0;
            s->flags &= ~Surface::kSurfaceCleared;
            return s;
        }
    }
    uint32_t allocated = 0;
    void *pixels = Render::image_memory_allocate(size_t(bytes), &allocated);
    if (pixels == nullptr)
        return nullptr;
    // The zeroed memory stands in for a constructor: fields not set below, such as next and
    // alpha_only, start at 0.
    auto *s = static_cast<SWSurface *>(x_calloc(sizeof(SWSurface)));
    s->count = 1;
    s->rect = rect;
    s->row_bytes = row_bytes;
    s->pixels = static_cast<uint8_t *>(pixels);
    s->allocated = allocated;
    s->capacity = bytes;
    s->needs_clear = 1;
    s->min_filter = s->mag_filter = uint16_t(kFilterNearest);
    return s;
}

// All null surfaces share one static pixel. allocated stays 0, which keeps delete_surface from
// freeing that pixel and new_surface from reusing it.
Surface *SWContext::new_null_surface()
{
    auto *s = static_cast<SWSurface *>(x_calloc(sizeof(SWSurface)));
    s->count = 1;
    s->rect = IntRect{0, 0, 1, 1};
    s->row_bytes = 4;
    s->pixels = sw_null_pixel;
    s->min_filter = s->mag_filter = uint16_t(kFilterNearest);
    s->flags = Surface::kSurfaceCleared;
    return s;
}

void SWContext::delete_surface(Surface *surface)
{
    auto *s = static_cast<SWSurface *>(surface);
    if (s->allocated != 0)
        Render::image_memory_free(s->pixels, s->allocated);
    x_free(s, sizeof(SWSurface));
}

// The filters are stored on the surface itself, so a surface bound on two units has those of the
// latest call.
void SWContext::bind_surface(Surface *surface, uint32_t unit, uint32_t min_filter, uint32_t mag_filter)
{
    auto *s = static_cast<SWSurface *>(surface);
    s->min_filter = uint16_t(min_filter);
    s->mag_filter = uint16_t(mag_filter);
    uint32_t first = 0;
    for (uint32_t u = 0; u < unit; ++u)
        first += sampler_count(_state, u);
    _state->source_kind[unit] = kSourceTexel;
    _state->sampler_stamp[first] = kStampSurface;
    _state->sampler_texture[first] = s;
    // Turns texcoords in pixels into fractions of the surface: at a width of 200, 50 becomes 0.25.
    // The width is at least 1, as new_surface refuses anything smaller.
    _state->texcoord_scale[unit][0] = 1.0f / float(s->rect.width);
    _state->texcoord_scale[unit][1] = 1.0f / float(s->rect.height);
}

// Also resets the clip to the whole target, so any narrower clip has to be set again after each
// change of target. The far sides are exclusive: x = 10 and width = 20 give 10 to 30.
void SWContext::use_planes(const SWTarget &target)
{
    _planes = target;
    _clip_x0 = target.x;
    _clip_y0 = target.y;
    _clip_x1 = int32_t(int64_t(target.x) + target.width);
    _clip_y1 = int32_t(int64_t(target.y) + target.height);
    _has_target = 1;
}

// Null returns to the planes last stored by set_destination.
void SWContext::set_target(Surface *surface)
{
    _drawn_target = surface;
    if (surface == nullptr) {
        use_planes(_destination);
        return;
    }
    auto *s = static_cast<SWSurface *>(surface);
    SWTarget t = {};
    // An alpha-only surface is drawn through the second plane alone; plane1 stays null and
    // bytes_per_pixel 0.
    if (s->alpha_only) {
        t.plane2 = s->pixels;
        t.row_bytes2 = s->row_bytes;
    } else {
        t.plane1 = s->pixels;
        t.row_bytes1 = s->row_bytes;
        t.bytes_per_pixel = 4;
    }
    t.x = s->rect.x;
    t.y = s->rect.y;
    t.width = s->rect.width;
    t.height = s->rect.height;
    // The first use as a target clears the rows in use, not the whole capacity. The mark is then
    // dropped, so coming back to the surface later keeps what was drawn in it.
    if (s->needs_clear) {
        std::memset(s->pixels, 0, size_t(s->row_bytes) * size_t(s->rect.height));
        s->needs_clear = 0;
        s->cleared = 1;
        s->flags |= Surface::kSurfaceCleared;
    }
    use_planes(t);
}

bool SWContext::can_draw_combiner()
{
    const uint32_t combiner = _state->combiner;
    // The blur combiners read a surface of this back end through plain texcoords.
    if (sw_is_blur_combiner(combiner) &&
        (_state->sampler_stamp[0] != kStampSurface || _state->texcoord_mode[0] != 0))
        return false;
    if (combiner > kCombinerBlur8 && combiner != kCombinerNone)
        return false;
    // All three units are checked, whether or not the combiner reads them, so a unit left in
    // another state by an earlier draw is enough to refuse this one.
    for (uint32_t unit = 0; unit < 3; ++unit)
        if (_state->source_kind[unit] != kSourceTexel || _state->texcoord_mode[unit] > 1)
            return false;
    return true;
}

// Values past the fourth are ignored, and a shorter count leaves the rest of the register as it
// was: a count of 2 changes an offset's x and y only.
void SWContext::set_combiner_parameters(uint32_t reg, uint32_t count, const float *values)
{
    if (reg >= kSWBlurRegisters || values == nullptr)
        return;
    for (uint32_t i = 0; i < count && i < 4; ++i)
        _combiner_registers[reg][i] = values[i];
}

bool SWContext::set_destination(void *pixels, size_t row_bytes, uint32_t bits_per_pixel, void *plane,
                                size_t plane_row_bytes, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // The old destination is dropped before the arguments are checked, so a failed call leaves
    // none. A surface being drawn to at that moment stays the target; only success switches away
    // from it.
    _destination = SWTarget{};
    if (_drawn_target == nullptr)
        _planes = SWTarget{}, _clip_x0 = _clip_x1 = _clip_y0 = _clip_y1 = 0;
    if (width <= 0 || height <= 0 || (pixels == nullptr && plane == nullptr))
        return false;
    if (pixels != nullptr && bits_per_pixel != 32 && bits_per_pixel != 16)
        return false;
    // A 32-bit pixel carries its own alpha, so a plane at the same address is the same buffer and
    // must not be written a second time as bytes.
    if (bits_per_pixel == 32 && plane == pixels)
        plane = nullptr;
    const bool top_down = (_effective_flags & kFeatureTopDown) != 0;
    SWTarget t = {};
    if (pixels != nullptr) {
        // The upper bound keeps the conversion to a signed stride, and its negation below, in
        // range. The lower one makes a row hold its pixels: 100 pixels of 16 bits need 200 bytes.
        if (row_bytes > size_t(PTRDIFF_MAX) || row_bytes < size_t(width) * (bits_per_pixel / 8))
            return false;
        t.bytes_per_pixel = bits_per_pixel / 8;
        t.plane1 = static_cast<uint8_t *>(pixels);
        t.row_bytes1 = ptrdiff_t(row_bytes);
        // For bottom-up memory the first row drawn is the last one stored, and the stride is
        // negative. With 3 rows of 400 bytes the rows start at 800, 400 and 0.
        if (!top_down) {
            t.plane1 += row_bytes * size_t(height - 1);
            t.row_bytes1 = -t.row_bytes1;
        }
    }
    // The second plane holds one byte a pixel and follows the same row order as the first.
    if (plane != nullptr) {
        if (plane_row_bytes > size_t(PTRDIFF_MAX) || plane_row_bytes < size_t(width))
            return false;
        t.plane2 = static_cast<uint8_t *>(plane);
        t.row_bytes2 = ptrdiff_t(plane_row_bytes);
        if (!top_down) {
            t.plane2 += plane_row_bytes * size_t(height - 1);
            t.row_bytes2 = -t.row_bytes2;
        }
    }
    t.x = x;
    t.y = y;
    t.width = width;
    t.height = height;
    // Only the pointers are kept, so the caller's memory must outlive its use as the destination,
    // including later returns to it through set_target.
    _destination = t;
    _drawn_target = nullptr;
    use_planes(t);
    return true;
}

Context *new_software_context(void *, void *)
{
    return new SWContext;
}

} // namespace OGL
} // namespace TN
