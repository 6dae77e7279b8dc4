// Bitmap contexts over caller memory, drawn with cairo. Layouts that cairo draws natively (premultiplied
// ARGB and RGB words, 8-bit alpha) are wrapped directly; every other layout is drawn through a shadow
// ARGB buffer: read in before each drawing call and written back after it, pixel by pixel and only
// where the drawing changed something, so untouched pixels keep their exact bytes.
#include "color.h"
#include "dr-guard.h"
#include "color-space.h"
#include "color-transform.h"
#include "dr-object.h"
#include "image.h"
#include "path.h"
#include "pattern.h"
#include "pixel-layout.h"
#include "region.h"

#include <Dravia/DRContext.h>

#include <cairo.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace dr {

namespace {

// cairo's image surfaces stop at 32767 pixels a side.
constexpr size_t max_side = 32767;

// What the context itself keeps for one save level; matrix, clip and the operator in force live in
// the cairo context. Each entry owns a reference to its fill colour.
struct GState
{
    DRColorRef fill; // null: `rgba` holds a plain colour
    // Straight, not premultiplied, and already converted for the context's space, so that plain
    // fills need no conversion when drawing.
    float rgba[4];
    DRCompositeOperation operation;
    DRInterpolationQuality quality;
};

// A context is bound while `cr` is set: `surface` then points at `data` or, for a shadowed layout,
// at the words of `shadow`. Unbound, `cr`, `surface` and `data` are null, while the colour space
// and bitmap information stay for the next binding.
struct ContextBody
{
    DRColorSpaceRef space;
    uint32_t bitmap_info;
    uint8_t *data;
    // True when bind allocated the pixels itself; unbind frees them then and leaves a caller's
    // memory alone.
    bool owns_data;
    size_t width, height, bits_per_component, bits_per_pixel, bytes_per_row;
    // Position of the user-space origin in pixels from the left and bottom edges of the bitmap.
    size_t origin_x, origin_y;
    PixelLayout layout;
    cairo_surface_t *surface;
    cairo_t *cr;
    bool shadowed;
    // One ARGB word a pixel, without row padding. `before` is the copy of `shadow` taken when a
    // drawing call starts, which end() compares against.
    std::vector<uint32_t> shadow, before;
    // The last entry is the current state. The code that draws or binds reads back() without a
    // check, so the stack must hold at least one entry outside the short resets.
    std::vector<GState> states;
};

ContextBody *context_body(DRContextRef context)
{
    return body<ContextBody>(context);
}

GState default_state()
{
    return GState{nullptr, {0, 0, 0, 1}, kDRCompositeSourceOver, kDRInterpolationDefault};
}

// Leaves the stack empty: a caller that goes on using the context must push a default state before
// anything reads back().
void release_states(ContextBody *c)
{
    for (GState &g : c->states)
        DRColorRelease(g.fill);
    c->states.clear();
}

// Lets go of cairo first and the pixels last, because the surface holds plain pointers into `data`
// or `shadow`. It can run again on an unbound context, as every pointer it frees is set to null.
void unbind(ContextBody *c)
{
    if (c->cr != nullptr)
        cairo_destroy(c->cr);
    if (c->surface != nullptr)
        cairo_surface_destroy(c->surface);
    c->cr = nullptr;
    c->surface = nullptr;
    // Swapping with an empty vector returns the memory at once, whereas clear() would keep the
    // capacity, which can be as large as the bitmap.
    std::vector<uint32_t>().swap(c->shadow);
    std::vector<uint32_t>().swap(c->before);
    if (c->owns_data)
        std::free(c->data);
    c->data = nullptr;
    c->owns_data = false;
}

void context_finalize(const void *object)
{
    ContextBody *c = body<ContextBody>(object);
    unbind(c);
    release_states(c);
    DRColorSpaceRelease(c->space);
    destroy<ContextBody>(object);
}

const Class context_class = {"DRContext", context_finalize, nullptr, nullptr};

// Both sides use the same convention, so the six numbers pass over in order: cairo's xx, yx, xy,
// yy, x0, y0 are a, b, c, d, tx, ty.
cairo_matrix_t to_cairo(const DRAffineTransform &t)
{
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    return m;
}

bool invertible(const cairo_matrix_t &m)
{
    // cairo_matrix_invert works in place, so it gets a copy and the caller's matrix stays as it
    // was.
    cairo_matrix_t copy = m;
    const double det = m.xx * m.yy - m.yx * m.xy;
    return std::isfinite(det) && det != 0 && std::isfinite(m.x0) && std::isfinite(m.y0) &&
           cairo_matrix_invert(&copy) == CAIRO_STATUS_SUCCESS;
}

// For a height of 100 and no offset, user (10, 30) lands on device (10, 70). With the offset (5,
// 20), user (0, 0) lands on (5, 80).
cairo_matrix_t base_matrix(const ContextBody *c)
{
    // User space: origin at the bottom-left (moved by the origin offset), y up.
    cairo_matrix_t m;
    cairo_matrix_init(&m, 1, 0, 0, -1, double(c->origin_x), double(c->height) - double(c->origin_y));
    return m;
}

// Passes only the operator to cairo; fill and interpolation quality are read from the state when
// something is drawn.
void apply_state(ContextBody *c)
{
    // Indexed by the DRCompositeOperation value, so the order must follow that enum.
    // DRContextSetCompositeOperation refuses values outside the range before they get here. Index
    // 11 draws as plain source-over, like index 2.
    static const cairo_operator_t operators[] = {
        CAIRO_OPERATOR_CLEAR,    CAIRO_OPERATOR_SOURCE,   CAIRO_OPERATOR_OVER,      CAIRO_OPERATOR_IN,
        CAIRO_OPERATOR_OUT,      CAIRO_OPERATOR_ATOP,     CAIRO_OPERATOR_DEST_OVER, CAIRO_OPERATOR_DEST_IN,
        CAIRO_OPERATOR_DEST_OUT, CAIRO_OPERATOR_DEST_ATOP, CAIRO_OPERATOR_XOR,      CAIRO_OPERATOR_OVER,
        CAIRO_OPERATOR_ADD};
    cairo_set_operator(c->cr, operators[c->states.back().operation]);
}

// (Re)binds the context to memory; false leaves it unbound (drawing calls do nothing).
bool bind(ContextBody *c, void *data, size_t width, size_t height, size_t bpc, size_t bpp, size_t bytes_per_row)
{
    // The old binding goes before the new arguments are checked, so a refused call also ends up
    // unbound.
    unbind(c);
    const size_t components = DRColorSpaceGetNumberOfComponents(c->space);
    const PixelLayout layout = resolve_layout(bpc, bpp, c->bitmap_info, components);
    uint64_t row = 0;
    if (!layout.valid() || width == 0 || height == 0 || width > max_side || height > max_side ||
        !row_size(width, bpp, row))
        return false;
    // Memory allocated here gets rows rounded up to 4 bytes, which cairo's surfaces need: 5 bytes
    // become 8. With caller memory the row length must be given, since 0 fails the next check.
    if (bytes_per_row == 0 && data == nullptr)
        bytes_per_row = size_t((row + 3) & ~uint64_t(3));
    if (bytes_per_row < row || bytes_per_row > (size_t(1) << 31))
        return false;
    if (data == nullptr) {
        // Sizes in 64 bits: both factors are bounded above, so the product cannot wrap.
        const uint64_t size = uint64_t(bytes_per_row) * height;
        // Zeroed memory makes a new bitmap with alpha start out transparent.
        data = std::calloc(1, size_t(size));
        if (data == nullptr) {
            dr::note_refusal();
            return false;
        }
        c->owns_data = true;
    }
    c->data = static_cast<uint8_t *>(data);
    c->width = width;
    c->height = height;
    c->bits_per_component = bpc;
    c->bits_per_pixel = bpp;
    c->bytes_per_row = bytes_per_row;
    c->layout = layout;

    // cairo needs rows that start on 4-byte boundaries. An 8-bit alpha bitmap 10 pixels wide with
    // 10 bytes a row therefore goes through the shadow, while with 12 bytes a row it can be drawn
    // directly.
    const bool aligned = (reinterpret_cast<uintptr_t>(data) & 3) == 0 && bytes_per_row % 4 == 0;
    cairo_format_t format = CAIRO_FORMAT_INVALID;
    if (aligned && layout.is_cairo_argb32())
        format = CAIRO_FORMAT_ARGB32;
    else if (aligned && layout.is_cairo_rgb24())
        format = CAIRO_FORMAT_RGB24;
    else if (aligned && layout.is_alpha8())
        format = CAIRO_FORMAT_A8;
    c->shadowed = format == CAIRO_FORMAT_INVALID;
    if (c->shadowed) {
        try {
            c->shadow.assign(width * height, 0);
        } catch (const std::bad_alloc &) {
            dr::note_refusal();
            unbind(c);
            return false;
        }
        // The surface keeps this raw pointer, so from here on `shadow` must not be resized or
        // swapped until the surface is destroyed.
        c->surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char *>(c->shadow.data()),
                                                         CAIRO_FORMAT_ARGB32, int(width), int(height), int(width * 4));
    } else
        c->surface = cairo_image_surface_create_for_data(c->data, format, int(width), int(height), int(bytes_per_row));
    c->cr = cairo_create(c->surface);
    // cairo reports failure through an error object instead of null, and a context made on a
    // failed surface takes over its error, so this one test covers both calls.
    if (cairo_status(c->cr) != CAIRO_STATUS_SUCCESS) {
        unbind(c);
        return false;
    }
    const cairo_matrix_t base = base_matrix(c);
    cairo_set_matrix(c->cr, &base);
    cairo_set_fill_rule(c->cr, CAIRO_FILL_RULE_WINDING);
    // A fresh cairo context starts with source-over. The state stack must already have an entry
    // here, which is why both callers push one before binding.
    apply_state(c);
    return true;
}

// Opens a drawing call. When it returns true the caller must finish with end(), or a shadowed
// bitmap never receives the result; when it returns false nothing may be drawn.
bool begin(ContextBody *c)
{
    // An error in a cairo context is permanent, so a failed context draws nothing until it is
    // rebound or reset.
    if (c->cr == nullptr || cairo_status(c->cr) != CAIRO_STATUS_SUCCESS)
        return false;
    if (c->shadowed) {
        // The shadow is refilled on each call because the owner of the memory may have written to
        // it since the last one.
        for (size_t y = 0; y < c->height; ++y)
            read_row(c->layout, c->data + y * c->bytes_per_row, c->shadow.data() + y * c->width, c->width);
        try {
            c->before = c->shadow;
        } catch (const std::bad_alloc &) {
            dr::note_refusal();
            return false;
        }
    }
    // Tells cairo that the pixels changed behind its back, so that it drops anything it has cached
    // about them.
    cairo_surface_mark_dirty(c->surface);
    return true;
}

// Closes what begin() opened. For a shadowed layout the cost follows the size of the bitmap, not
// of the drawing: filling one pixel of a 100 by 100 bitmap still reads and compares 10000 pixels,
// then writes back one.
void end(ContextBody *c)
{
    // Pending drawing must reach the pixels before they are compared below or read by the caller.
    cairo_surface_flush(c->surface);
    if (!c->shadowed)
        return;
    const size_t bytes = c->bits_per_pixel / 8;
    for (size_t y = 0; y < c->height; ++y) {
        const uint32_t *now = c->shadow.data() + y * c->width, *was = c->before.data() + y * c->width;
        uint8_t *row = c->data + y * c->bytes_per_row;
        for (size_t x = 0; x < c->width; ++x)
            if (now[x] != was[x])
                write_pixel(c->layout, now[x], row + x * bytes);
    }
}

cairo_filter_t filter_for(const ContextBody *c, bool interpolate)
{
    // An image that asks for no interpolation gets none, whatever the quality set in the context.
    if (!interpolate)
        return CAIRO_FILTER_NEAREST;
    switch (c->states.back().quality) {
    case kDRInterpolationNone: return CAIRO_FILTER_NEAREST;
    case kDRInterpolationLow: return CAIRO_FILTER_BILINEAR;
    // cairo's best filter rings on downscaling (a checkerboard halves to 121 and 134, not gray); its
    // good filter averages boxes, which is what mip levels and thumbnails need.
    case kDRInterpolationHigh: return CAIRO_FILTER_GOOD;
    case kDRInterpolationDefault: break;
    }
    return CAIRO_FILTER_GOOD;
}

// An image as a cairo surface: over its own bytes when cairo can read them as they are, otherwise over a
// converted copy kept in `storage`.
cairo_surface_t *image_surface(const ContextBody *c, DRImageRef image, std::vector<uint32_t> &storage)
{
    const ImageBody *i = image_body(image);
    if (i->width > max_side || i->height > max_side)
        return nullptr;
    // Used only to look at the address and to wrap it. A surface made over these bytes holds no
    // reference to the image, so the callers drop it from cairo before they return.
    const void *bytes = DRDataProviderGetBytePointer(i->provider);
    const bool aligned = (reinterpret_cast<uintptr_t>(bytes) & 3) == 0 && i->bytes_per_row % 4 == 0 &&
                         i->bytes_per_row <= size_t(INT_MAX);
    // Without a context space only alpha is kept, so any image space will do. A mask has no space,
    // never matches and always takes the converting path.
    const bool matched = i->space != nullptr && (c->space == nullptr || same_encoding(i->space, c->space));
    cairo_surface_t *surface = nullptr;
    if (bytes != nullptr && aligned && matched && (i->layout.is_cairo_argb32() || i->layout.is_cairo_rgb24()))
        surface = cairo_image_surface_create_for_data(
            static_cast<unsigned char *>(const_cast<void *>(bytes)),
            i->layout.is_cairo_argb32() ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, int(i->width), int(i->height),
            int(i->bytes_per_row));
    DRDataProviderUngetBytePointer(i->provider, bytes);
    if (surface != nullptr)
        return surface;
    // The surface returned below points into `storage`, which must stay alive and unchanged for as
    // long as cairo can read from it. The caller destroys the surface.
    if (!image_to_argb(image, c->space, storage))
        return nullptr;
    return cairo_image_surface_create_for_data(reinterpret_cast<unsigned char *>(storage.data()), CAIRO_FORMAT_ARGB32,
                                               int(i->width), int(i->height), int(i->width * 4));
}

// Sets the fill colour or pattern as cairo's source; false when there is nothing to fill with.
bool set_fill_source(ContextBody *c, std::vector<uint32_t> &storage)
{
    const GState &g = c->states.back();
    DRPatternRef pattern = DRColorGetPattern(g.fill);
    if (pattern == nullptr) {
        cairo_set_source_rgba(c->cr, g.rgba[0], g.rgba[1], g.rgba[2], g.rgba[3]);
        return true;
    }
    const PatternBody *p = pattern_body(pattern);
    cairo_surface_t *surface = image_surface(c, p->image, storage);
    if (surface == nullptr)
        return false;
    // Cell pixels -> pattern space (upright cell) -> base space -> device -> current user space.
    const double h = double(DRImageGetHeight(p->image));
    // cairo_matrix_multiply applies its second argument first and its third afterwards, so the
    // products below read in the order of the mapping. `flip` puts the first row of the cell at
    // the top: with a height of 8, row edge 0 goes to y = 8 and edge 8 to y = 0.
    cairo_matrix_t flip, pattern_matrix = to_cairo(p->matrix), base = base_matrix(c), user, m;
    cairo_matrix_init(&flip, 1, 0, 0, -1, 0, h);
    cairo_get_matrix(c->cr, &user);
    // Undoing the current matrix ties the cells to the base space: scaling or moving the user
    // space changes the shape being filled, but not the pattern inside it.
    cairo_matrix_invert(&user);
    cairo_matrix_multiply(&m, &flip, &pattern_matrix);
    cairo_matrix_multiply(&m, &m, &base);
    cairo_matrix_multiply(&m, &m, &user);
    if (!invertible(m)) {
        cairo_surface_destroy(surface);
        return false;
    }
    // cairo wants the opposite direction, from user space to the pixels of the surface.
    cairo_matrix_invert(&m);
    cairo_pattern_t *source = cairo_pattern_create_for_surface(surface);
    // The pattern now holds its own reference to the surface, so ours can go; the same holds below
    // for the context and the pattern.
    cairo_surface_destroy(surface);
    cairo_pattern_set_matrix(source, &m);
    cairo_pattern_set_extend(source, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(source, filter_for(c, DRImageGetShouldInterpolate(p->image)));
    cairo_set_source(c->cr, source);
    cairo_pattern_destroy(source);
    return true;
}

// Drops cairo's reference to a source whose pixels are about to go.
void clear_source(ContextBody *c)
{
    cairo_set_source_rgb(c->cr, 0, 0, 0);
}

// Runs `draw` with the current path set aside, so that rectangle calls leave the caller's path alone.
template <class F> void with_saved_path(ContextBody *c, F draw)
{
    // The copy is in user space, so `draw` must leave the matrix as it found it, or the path would
    // come back in another place.
    cairo_path_t *saved = cairo_copy_path(c->cr);
    cairo_new_path(c->cr);
    draw();
    cairo_new_path(c->cr);
    if (saved != nullptr) {
        // Appending a failed copy would put the cairo context itself into an error state; without
        // it the caller's path is lost but drawing still works.
        if (saved->status == CAIRO_STATUS_SUCCESS)
            cairo_append_path(c->cr, saved);
        cairo_path_destroy(saved);
    }
}

void set_fill_rgba(ContextBody *c, DRColorRef color)
{
    GState &g = c->states.back();
    DRColorRelease(g.fill);
    g.fill = DRColorRetain(color);
    // A pattern is read from the colour when something is filled, so `rgba` can keep its old
    // value.
    if (color == nullptr || DRColorGetPattern(color) != nullptr)
        return;
    const ColorBody *b = color_body(color);
    float converted[3] = {0, 0, 0};
    if (c->space == nullptr || !convert_components(b->space, c->space, b->components, converted))
        std::memcpy(converted, b->components, sizeof(float) * std::min<size_t>(3, b->count - 1));
    // A gray context still draws in ARGB, so the one converted value goes into all three channels:
    // 0.5 becomes (0.5, 0.5, 0.5).
    if (DRColorSpaceGetNumberOfComponents(c->space) == 1)
        converted[1] = converted[2] = converted[0];
    for (int i = 0; i < 3; ++i)
        g.rgba[i] = converted[i];
    // Alpha is the last component whatever the colour space, and needs no conversion.
    g.rgba[3] = b->components[b->count - 1];
}

// The infinite rectangle passes this test, because FLT_MAX is a finite number. Callers therefore
// send it through finite() first or test for it themselves.
bool valid_rect(const DRRect &r)
{
    return !DRRectIsEmpty(r) && std::isfinite(r.origin.x) && std::isfinite(r.origin.y) &&
           std::isfinite(r.size.width) && std::isfinite(r.size.height);
}

DRRect finite(DRRect r)
{
    // The infinite rectangle fills as a very large finite one.
    if (DRRectIsInfinite(r))
        return DRRectMake(-1e9f, -1e9f, 2e9f, 2e9f);
    return DRRectStandardize(r);
}

} // namespace

} // namespace dr

using namespace dr;

extern "C" {

DR_EXPORT DRTypeID DRContextGetTypeID(void)
{
    return type_id(context_class);
}

DR_EXPORT DRContextRef DRBitmapContextCreate(void *data, size_t width, size_t height, size_t bpc, size_t bytes_per_row,
                                             DRColorSpaceRef space, uint32_t bitmap_info)
{
    const bool alpha_only = (bitmap_info & kDRBitmapAlphaInfoMask) == kDRImageAlphaOnly;
    // A context without a colour space can hold only alpha, and a pattern space has no pixel
    // values of its own to store.
    if ((space == nullptr && !alpha_only) || (space != nullptr && space_body(space)->profile == Profile::Pattern))
        return nullptr;
    // Bits per pixel follow from the layout: the components with alpha or its skipped slot.
    const size_t components = DRColorSpaceGetNumberOfComponents(space);
    const uint32_t alpha = bitmap_info & kDRBitmapAlphaInfoMask;
    // For example, 8-bit RGB gives 32 bits with alpha or a skipped slot and 24 without, and 8-bit
    // gray without alpha gives 8. The 5-bit layout is fixed at 16, as its extra slot is one bit
    // and not five.
    size_t bpp = 0;
    if (alpha_only)
        bpp = bpc;
    else if (components == 3 && bpc == 5)
        bpp = 16;
    else
        bpp = bpc * (components + (alpha == kDRImageAlphaNone ? 0 : 1));
    // Half floats are RGBA (64 bits); 32-bit components are RGBA floats with the float flag and one float
    // (an alpha plane) without it. One half float a pixel needs DRBitmapContextSetData, which takes the
    // bits per pixel.
    if (components == 3 && bpc == 16)
        bpp = 64;
    if (components == 3 && bpc == 32)
        bpp = (bitmap_info & kDRBitmapFloatComponents) != 0 ? 128 : 32;
    auto context = create<DRContextRef, ContextBody>(context_class);
    if (context == nullptr)
        return nullptr;
    ContextBody *c = context_body(context);
    c->space = DRColorSpaceRetain(space);
    c->bitmap_info = bitmap_info;
    try {
        // Pushed before bind(), which already reads the current operator.
        c->states.push_back(default_state());
    } catch (const std::bad_alloc &) {
        dr::note_refusal();
        release(context);
        return nullptr;
    }
    if (!bind(c, data, width, height, bpc, bpp, bytes_per_row)) {
        release(context);
        return nullptr;
    }
    return context;
}

// Points an existing context at other memory, which may have another size and depth; colour space
// and bitmap information stay as created. Null data is refused here, whereas creation takes it as
// a request to allocate. After a false result from bind() the context is unbound.
DR_EXPORT bool DRBitmapContextSetData(DRContextRef context, size_t x, size_t y, size_t width, size_t height,
                                      void *data, size_t bpc, size_t bpp, size_t bytes_per_row)
{
    if (context == nullptr || data == nullptr)
        return false;
    ContextBody *c = context_body(context);
    // The saved cairo levels disappear with the old cairo context, so the saved states must go
    // too.
    release_states(c);
    // Clearing the vector kept its capacity, so this push does not allocate. The origin set next
    // must also be in place before bind() builds the base matrix from it.
    c->states.push_back(default_state());
    c->origin_x = x;
    c->origin_y = y;
    return bind(c, data, width, height, bpc, bpp, bytes_per_row);
}

DR_EXPORT void *DRBitmapContextGetData(DRContextRef context)
{
    return context == nullptr ? nullptr : context_body(context)->data;
}

DR_EXPORT size_t DRBitmapContextGetWidth(DRContextRef context)
{
    return context == nullptr ? 0 : context_body(context)->width;
}

DR_EXPORT size_t DRBitmapContextGetHeight(DRContextRef context)
{
    return context == nullptr ? 0 : context_body(context)->height;
}

// The row length in use, which for memory allocated by the context may be the rounded one and not
// the 0 passed in.
DR_EXPORT size_t DRBitmapContextGetBytesPerRow(DRContextRef context)
{
    return context == nullptr ? 0 : context_body(context)->bytes_per_row;
}

DR_EXPORT size_t DRBitmapContextGetBitsPerComponent(DRContextRef context)
{
    return context == nullptr ? 0 : context_body(context)->bits_per_component;
}

DR_EXPORT size_t DRBitmapContextGetBitsPerPixel(DRContextRef context)
{
    return context == nullptr ? 0 : context_body(context)->bits_per_pixel;
}

DR_EXPORT uint32_t DRBitmapContextGetBitmapInfo(DRContextRef context)
{
    return context == nullptr ? 0 : context_body(context)->bitmap_info;
}

// The context keeps its reference: the caller must retain the space to use it longer than the
// context.
DR_EXPORT DRColorSpaceRef DRBitmapContextGetColorSpace(DRContextRef context)
{
    return context == nullptr ? nullptr : context_body(context)->space;
}

DR_EXPORT DRContextRef DRContextRetain(DRContextRef context)
{
    return static_cast<DRContextRef>(const_cast<void *>(retain(context)));
}

DR_EXPORT void DRContextRelease(DRContextRef context)
{
    release(context);
}

DR_EXPORT void DRContextFlush(DRContextRef context)
{
    if (context != nullptr && context_body(context)->surface != nullptr)
        cairo_surface_flush(context_body(context)->surface);
}

// Keeps two stacks in step, the context's own states and cairo's saved levels;
// DRContextRestoreGState takes one from each.
DR_EXPORT void DRContextSaveGState(DRContextRef context)
{
    if (context == nullptr || context_body(context)->cr == nullptr)
        return;
    ContextBody *c = context_body(context);
    GState copy = c->states.back();
    try {
        // The step that can fail comes first. Until it succeeds no colour is retained and cairo
        // has saved nothing, so a failure leaves both stacks level.
        c->states.push_back(copy);
    } catch (const std::bad_alloc &) {
        dr::note_refusal();
        return; // nothing saved: the matching restore finds nothing to restore
    }
    DRColorRetain(copy.fill);
    cairo_save(c->cr);
}

DR_EXPORT void DRContextRestoreGState(DRContextRef context)
{
    // The first state is never popped, so back() stays valid. Stopping here also keeps a surplus
    // restore away from cairo, which would go into an error state for it.
    if (context == nullptr || context_body(context)->cr == nullptr || context_body(context)->states.size() < 2)
        return;
    ContextBody *c = context_body(context);
    DRColorRelease(c->states.back().fill);
    c->states.pop_back();
    // This brings back the operator along with matrix and clip, so apply_state is not needed. The
    // current path is not part of the saved state and stays.
    cairo_restore(c->cr);
}

DR_EXPORT void DRContextResetState(DRContextRef context)
{
    if (context == nullptr)
        return;
    ContextBody *c = context_body(context);
    release_states(c);
    c->states.push_back(default_state());
    if (c->cr == nullptr)
        return;
    // A fresh cairo state over the same surface: no saved levels, no clip, no path.
    cairo_destroy(c->cr);
    // The surface survived because the context holds its own reference to it. The pixels are
    // untouched, and the winding fill rule set by bind() is also cairo's default.
    c->cr = cairo_create(c->surface);
    const cairo_matrix_t base = base_matrix(c);
    cairo_set_matrix(c->cr, &base);
    apply_state(c);
}

// cairo's matrix includes the flip and origin offset of the base matrix; multiplying by its
// inverse takes them out. A fresh context thus gives the identity, and after a translation by (10,
// 20) the result has tx 10 and ty 20.
DR_EXPORT DRAffineTransform DRContextGetCTM(DRContextRef context)
{
    if (context == nullptr || context_body(context)->cr == nullptr)
        return DRAffineTransformIdentity;
    ContextBody *c = context_body(context);
    cairo_matrix_t m, base = base_matrix(c), r;
    cairo_get_matrix(c->cr, &m);
    cairo_matrix_invert(&base);
    cairo_matrix_multiply(&r, &m, &base);
    return DRAffineTransformMake(DRFloat(r.xx), DRFloat(r.yx), DRFloat(r.xy), DRFloat(r.yy), DRFloat(r.x0), DRFloat(r.y0));
}

DR_EXPORT void DRContextConcatCTM(DRContextRef context, DRAffineTransform transform)
{
    if (context == nullptr || context_body(context)->cr == nullptr)
        return;
    const cairo_matrix_t m = to_cairo(transform);
    // A singular matrix would put cairo in an error state for good: refuse it.
    if (!invertible(m))
        return;
    // The new transform acts before the ones already there, the same order as
    // DRAffineTransformConcat(transform, current).
    cairo_transform(context_body(context)->cr, &m);
}

// A factor of 0 makes the matrix singular, so such a call is ignored and the current matrix stays.
DR_EXPORT void DRContextScaleCTM(DRContextRef context, DRFloat sx, DRFloat sy)
{
    DRContextConcatCTM(context, DRAffineTransformMakeScale(sx, sy));
}

DR_EXPORT void DRContextTranslateCTM(DRContextRef context, DRFloat tx, DRFloat ty)
{
    DRContextConcatCTM(context, DRAffineTransformMakeTranslation(tx, ty));
}

DR_EXPORT void DRContextSetCompositeOperation(DRContextRef context, DRCompositeOperation operation)
{
    // The cast turns negative values into very large ones, so one comparison keeps the index
    // inside the operator table.
    if (context == nullptr || unsigned(operation) > kDRCompositePlusLighter || context_body(context)->cr == nullptr)
        return;
    context_body(context)->states.back().operation = operation;
    apply_state(context_body(context));
}

DR_EXPORT void DRContextSetInterpolationQuality(DRContextRef context, DRInterpolationQuality quality)
{
    if (context == nullptr || unsigned(quality) > kDRInterpolationHigh)
        return;
    // Nothing to tell cairo yet: filter_for reads the quality whenever an image or pattern is
    // drawn.
    context_body(context)->states.back().quality = quality;
}

DR_EXPORT void DRContextSetFillColorWithColor(DRContextRef context, DRColorRef color)
{
    if (context == nullptr || color == nullptr)
        return;
    set_fill_rgba(context_body(context), color);
}

DR_EXPORT void DRContextSetRGBFillColor(DRContextRef context, DRFloat red, DRFloat green, DRFloat blue, DRFloat alpha)
{
    if (context == nullptr)
        return;
    DRColorSpaceRef space = DRColorSpaceCreateDeviceRGB();
    const DRFloat components[4] = {red, green, blue, alpha};
    DRColorRef color = DRColorCreate(space, components);
    // The state retains the colour, so both local references can be released right after.
    DRContextSetFillColorWithColor(context, color);
    DRColorRelease(color);
    DRColorSpaceRelease(space);
}

DR_EXPORT void DRContextBeginPath(DRContextRef context)
{
    if (context != nullptr && context_body(context)->cr != nullptr)
        cairo_new_path(context_body(context)->cr);
}

// The points are mapped by the matrix in force now; later changes to it do not move what has been
// added.
DR_EXPORT void DRContextAddPath(DRContextRef context, DRPathRef path)
{
    if (context != nullptr && context_body(context)->cr != nullptr)
        add_path_to_cairo(context_body(context)->cr, path);
}

DR_EXPORT void DRContextAddRect(DRContextRef context, DRRect rect)
{
    if (context == nullptr || context_body(context)->cr == nullptr || !valid_rect(finite(rect)))
        return;
    const DRRect r = finite(rect);
    cairo_rectangle(context_body(context)->cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
}

// Region coordinates are whole pixels counted from the bottom-left corner of the bitmap, so
// neither the current matrix nor the origin offset applies. A null region leaves an empty path.
DR_EXPORT void DRContextReplacePathWithShapePath(DRContextRef context, DRSRegionRef region)
{
    if (context == nullptr || context_body(context)->cr == nullptr)
        return;
    ContextBody *c = context_body(context);
    cairo_new_path(c->cr);
    if (region == nullptr)
        return;
    cairo_matrix_t saved;
    cairo_get_matrix(c->cr, &saved);
    cairo_identity_matrix(c->cr);
    DRSRegionEnumeratorRef e = DRSRegionEnumerator(region);
    // Turns y over by hand, as the identity matrix has y down: in a bitmap 100 high, a rectangle
    // at y 10 with height 20 starts at 100 - 10 - 20 = 70.
    while (const DRRect *r = DRSNextRect(e))
        cairo_rectangle(c->cr, r->origin.x, double(c->height) - r->origin.y - r->size.height, r->size.width,
                        r->size.height);
    DRSReleaseRegionEnumerator(e);
    // cairo has already stored the path in device space, so putting the matrix back does not move
    // it.
    cairo_set_matrix(c->cr, &saved);
}

// Intersects the path with the clip in force and uses the path up. A clip can only shrink this
// way; restoring a saved state or resetting widens it again.
DR_EXPORT void DRContextClip(DRContextRef context)
{
    if (context != nullptr && context_body(context)->cr != nullptr)
        cairo_clip(context_body(context)->cr);
}

DR_EXPORT void DRContextClipToRect(DRContextRef context, DRRect rect)
{
    if (context == nullptr || context_body(context)->cr == nullptr)
        return;
    ContextBody *c = context_body(context);
    with_saved_path(c, [&] {
        if (valid_rect(finite(rect))) {
            const DRRect r = finite(rect);
            cairo_rectangle(c->cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
        }
        cairo_clip(c->cr); // an empty rectangle clips everything away
    });
}

DR_EXPORT void DRContextFillPath(DRContextRef context)
{
    if (context == nullptr)
        return;
    ContextBody *c = context_body(context);
    if (!begin(c))
        return;
    // Backs the pattern pixels while cairo reads them, so it is declared outside the fill and the
    // source is cleared before it goes.
    std::vector<uint32_t> storage;
    // Both branches leave the current path empty, so a failed fill uses it up just as a successful
    // one does.
    if (set_fill_source(c, storage))
        cairo_fill(c->cr);
    else
        cairo_new_path(c->cr);
    clear_source(c);
    end(c);
}

DR_EXPORT void DRContextFillRect(DRContextRef context, DRRect rect)
{
    if (context == nullptr || !valid_rect(finite(rect)))
        return;
    ContextBody *c = context_body(context);
    if (!begin(c))
        return;
    const DRRect r = finite(rect);
    // Declared outside the lambda so that the pixels outlive the fill made inside it.
    std::vector<uint32_t> storage;
    with_saved_path(c, [&] {
        if (!set_fill_source(c, storage))
            return;
        cairo_rectangle(c->cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
        cairo_fill(c->cr);
        clear_source(c);
    });
    end(c);
}

DR_EXPORT void DRContextDrawImage(DRContextRef context, DRRect rect, DRImageRef image)
{
    // An infinite rectangle is refused here, not replaced by a large one as in fills, since the
    // image would have to be stretched over it.
    if (context == nullptr || image == nullptr || !valid_rect(rect) || DRRectIsInfinite(rect))
        return;
    ContextBody *c = context_body(context);
    std::vector<uint32_t> storage;
    // Made before begin(), so that an image that cannot be read costs no pass over the shadow.
    cairo_surface_t *surface = image_surface(c, image, storage);
    if (surface == nullptr)
        return;
    if (!begin(c)) {
        cairo_surface_destroy(surface);
        return;
    }
    const DRRect r = DRRectStandardize(rect);
    const double iw = double(DRImageGetWidth(image)), ih = double(DRImageGetHeight(image));
    // User space -> image pixels: the image's first row at the top of the rectangle.
    cairo_matrix_t m;
    // For a 200 by 100 image in the rectangle (10, 20, 100, 50) the scales are 2 and -2 and the
    // offsets -20 and 140. The top-left corner (10, 70) then maps to pixel (0, 0) and the
    // bottom-right (110, 20) to (200, 100).
    cairo_matrix_init(&m, iw / r.size.width, 0, 0, -ih / r.size.height, -double(r.origin.x) * iw / r.size.width,
                      (double(r.origin.y) + r.size.height) * ih / r.size.height);
    cairo_pattern_t *pattern = cairo_pattern_create_for_surface(surface);
    cairo_surface_destroy(surface);
    cairo_pattern_set_matrix(pattern, &m);
    // Samples just outside the image repeat its edge pixels, so filtering does not fade the
    // borders into transparency. The clip below keeps the repeated pixels inside the rectangle.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, filter_for(c, DRImageGetShouldInterpolate(image)));
    // Separate from `storage`, because a mask filled with a pattern needs the pixels of both
    // images at the same time.
    std::vector<uint32_t> fill_storage;
    with_saved_path(c, [&] {
        // The clip to the rectangle must not outlast this call; the restore below removes it and
        // the source set in between.
        cairo_save(c->cr);
        cairo_rectangle(c->cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
        cairo_clip(c->cr);
        // For a mask the image supplies only coverage, through its alpha, and the colour comes
        // from the current fill. Any other image is itself the source.
        if (DRImageIsMask(image)) {
            if (set_fill_source(c, fill_storage))
                cairo_mask(c->cr, pattern);
        } else {
            cairo_set_source(c->cr, pattern);
            cairo_paint(c->cr);
        }
        cairo_restore(c->cr);
    });
    cairo_pattern_destroy(pattern);
    // Leaves cairo with no source that refers to the image or to the two local buffers, which go
    // when this function returns.
    clear_source(c);
    end(c);
}

}
