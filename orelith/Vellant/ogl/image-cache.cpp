// Image records and texture binding: the image cache, bind and unbind of textures on units, colour
// programs on units, and the renderer's sub-image cache.

#include "ogl/context.h"

#include "render/images/color-program.h"
#include "ogl/image.h"
#include "ogl/layer-content.h"
#include "ogl/surface.h"
#include "ogl/tiled-draw.h"
#include "render/images/image.h"
#include "render/images/subimage-cache.h"
#include "render/images/tiled-texture.h"
#include "render/update/update.h"

namespace TN {
namespace OGL {

namespace {

enum : uint32_t {
    kImageCacheSharedSource = 0x8,      // object flag of a shared-memory block holding an image
    kImageCacheTextureOpaque = 0x1,     // texture object flags read for colour matching
    kImageCacheTextureLookup = 0x20,
    // Draw flags that keep a draw from being an exact texel copy.
    kImageCacheFilteredDraw = kDrawOffGridX | kDrawMinifiedX | kDrawMagnifiedX | kDrawOffGridY | kDrawMinifiedY |
                              kDrawMagnifiedY | kDrawSubRect,
};

// Maps the corners t of the whole texture into the sub-rect s (fractions of the texture).
void image_cache_lerp_sub_rect(float t[4], const float s[4])
{
    const float o[4] = {t[0], t[1], t[2], t[3]};
    t[0] = o[0] + (o[2] - o[0]) * s[0];
    t[1] = o[1] + (o[3] - o[1]) * s[1];
    t[2] = o[0] + (o[2] - o[0]) * s[2];
    t[3] = o[1] + (o[3] - o[1]) * s[3];
}

// The key of texture's record: a shared-memory source for images made from one.
void *image_cache_key(Render::Texture *texture)
{
    if (texture->type() == Render::kTypeImage) {
        Render::Object *source = static_cast<Render::Image *>(texture)->source();
        if (source != nullptr && source->has_flags(kImageCacheSharedSource))
            return source;
    }
    return texture;
}

} // namespace

Image *Context::image_record(Render::Texture *texture, bool create)
{
    if (texture == nullptr)
        return nullptr;
    void *key = image_cache_key(texture);
    X::SpinLockGuard guard(&_queue_lock);
    if (_image_cache == nullptr)
        return nullptr;
    auto *record = static_cast<Image *>(x_hash_table_lookup(_image_cache, key));
    if (record == nullptr && create) {
        record = new_image();
        record->texture = static_cast<Render::Texture *>(key);
        x_hash_table_set(_image_cache, key, record, false);
    }
    return record;
}

Image *Context::bind_texture(uint32_t unit, Render::Texture *texture, uint32_t draw_flags, uint32_t min_filter,
                             uint32_t mag_filter, float lod_bias, const ContentsGeometry *geometry, float texcoords[4])
{
    if (texture == nullptr || _state == nullptr || unit >= 3)
        return nullptr;
    Image *record = nullptr;
    Render::TiledTexture *tiled = nullptr;
    if (!(draw_flags & kDrawNotTiled)) {
        tiled = texture->as_tiled_texture();
        if (tiled == nullptr && can_bind_natively(texture))
            tiled = texture->tiled_view((draw_flags & kDrawFlip) != 0);
    }
    if (tiled != nullptr) {
        TiledDraw draw;
        draw.choose_level(tiled, this, draw_flags, min_filter, mag_filter, lod_bias, geometry);
        record = draw.bind(unit, texcoords);
    } else {
        if (!(draw_flags & kImageCacheFilteredDraw))
            min_filter = mag_filter = kFilterCodeNearest;   // pixel-aligned and unscaled: exact texel copies
        else if (min_filter == kFilterCodeLanczos)
            min_filter = kFilterCodeTrilinear;
        if (mag_filter == kFilterCodeLanczos)
            mag_filter = kFilterCodeLinear;
        uint32_t first = 0;
        for (uint32_t u = 0; u < unit; ++u)
            first += sampler_count(_state, u);
        record = bind_image(first, texture, draw_flags, min_filter, mag_filter, lod_bias, texcoords);
        if (record != nullptr) {
            _state->source_kind[unit] = record->stage_kind;
            _state->texcoord_scale[unit][0] = _state->texcoord_scale[unit][1] = 1;
        }
    }
    if (record == nullptr)
        return nullptr;
    if (!(_effective_flags & kFeatureNoColorMatching) && texture->color_space() != nullptr) {
        set_unit_color_program(unit, color_program_for(texture->color_space(),
                                                       texture->has_flags(kImageCacheTextureOpaque),
                                                       texture->has_flags(kImageCacheTextureLookup)));
    }
    if (_update != nullptr && !(record->flags & Image::kImageSurface))
        record->seed = _update->seed();
    if ((draw_flags & kDrawSubRect) && geometry != nullptr)
        image_cache_lerp_sub_rect(texcoords, geometry->sub_rect);
    return record;
}

void Context::unbind_texture(Image *record, uint32_t unit)
{
    if (record != nullptr && record->surface != nullptr) {
        unbind_unit(unit);
        release_surface(this, record->surface);
        record->surface = nullptr;
        delete record;
        return;
    }
    unbind_unit(unit);
}

const ColorProgram *Context::color_program_for(DRColorSpaceRef space, bool opaque, bool lookup)
{
    ColorProgramCache *cache = color_program_cache();
    return cache != nullptr ? lookup_color_program(cache, space, opaque, lookup) : nullptr;
}

void Context::set_unit_color_program(uint32_t unit, const ColorProgram *program)
{
    const ColorProgram *old = _state->color_transform[unit];
    if (old != nullptr && old->lookup_image != nullptr && old != program)
        unbind_color_transform(unit);
    _state->color_transform[unit] = program;
    if (program != nullptr && program->lookup_image != nullptr && program != old)
        bind_color_transform(unit, program->lookup_image);
}

Render::SubimageCache *Context::subimage_cache()
{
    if (_subimage_cache == nullptr) {
        _subimage_cache = static_cast<Render::SubimageCache *>(x_calloc(sizeof(Render::SubimageCache)));
        _subimage_cache->init(subimage_released, this);
    }
    return _subimage_cache;
}

// The cache drops (or redraws) an image: its device texture is out of date unless a frame still
// pending may draw it.
void Context::subimage_released(void *context, Render::Image *image)
{
    auto *self = static_cast<Context *>(context);
    Image *record = self->image_record(image, false);
    if (record == nullptr)
        return;
    if (self->_update != nullptr && self->_update->seed() >= record->seed)
        return;
    self->invalidate_image(record);
}

} // namespace OGL
} // namespace TN
