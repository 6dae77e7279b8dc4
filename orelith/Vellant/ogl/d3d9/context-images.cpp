// The Direct3D 9 context's textures: render images uploaded as managed textures, and the square and
// circle edge images.

#include "ogl/d3d9/context.h"

#include "ogl/d3d9/edge-chains.h"
#include "render/images/image.h"
#include "render/update/update.h"

#include <algorithm>

namespace TN {
namespace OGL {

namespace dx9_context_images {

// Binds render images and edge images to the samplers of the pending state, creating their
// textures on the way. Binding an image finds its cache record, uploads the pixels if the image or
// its content seed has changed, updates the filters and then stores the texture with its stamp in
// the state. Nothing is bound on the device for drawing here: the flush before a draw compares
// these pointers and stamps with what was last applied. Edge images take a texture only when the
// device cannot compute edges in the pixel program.
constexpr uint32_t kFilterNearest = 0x2600;
constexpr uint32_t kFilterTrilinear = 0x2703;
constexpr uint16_t kImageFlipFlag = 0x2;    // image flag: rows already run top-down
constexpr uint32_t kDrawFlipped = 1u << 8;  // draw flag: the caller wants the rows the other way

// Clearing the lowest set bit leaves nothing only for a power of two: 64 & 63 is 0, while 96 & 95
// is 64. Zero would pass that test too, so it is excluded first.
bool is_power_of_two(uint32_t n)
{
    return n != 0 && (n & (n - 1)) == 0;
}

// Every filter other than the nearest one becomes linear, the trilinear one included; its mipmap
// part is chosen in set_image_filters.
DWORD d3d_filter(uint32_t gl_filter)
{
    return gl_filter == kFilterNearest ? D3DTEXF_POINT : D3DTEXF_LINEAR;
}

// Texcoord ranges of the edge images: border addressing puts the transparent border just outside.
constexpr float kBorderRange[2] = {0.0f, 1.0f};
constexpr float kClampRange[2] = {0.25f, 0.75f};

} // namespace dx9_context_images

// Releases the texture if the record still holds one; delete_image_texture nulls the pointer after
// its own release, so the two never release the same reference.
DX9Image::~DX9Image()
{
    if (texture.texture != nullptr)
        texture.texture->Release();
}

Image *DX9Context::new_image()
{
    return new DX9Image;
}

void DX9Context::delete_image_texture(Image *record)
{
    if (record->flags & Image::kImageSurface)
        return;     // a temporary record of composed tiles: no texture of its own
    auto *r = static_cast<DX9Image *>(record);
    // The samplers must let go of the texture before its release, while forget_texture can still
    // match it by its pointer.
    forget_texture(&r->texture);
    if (r->texture.texture != nullptr)
        r->texture.texture->Release();
    r->texture.texture = nullptr;
}

// Uploads the image's levels into the record's texture, dropping the old texture first when size,
// format or level count differ. Returns false for a format without a Direct3D counterpart or when
// the upload fails.
bool DX9Context::upload_image(DX9Image *record, Render::Image *image)
{
    const DX9Format *format = dx9_format(image->format());
    if (format == nullptr)
        return false;
    // Mipmaps are kept only if the device takes them at any size or both sides are powers of two.
    // Without kNonPowerOfTwoMipmaps, a 640 by 480 image is uploaded with its first level alone,
    // while a 512 by 256 one keeps all its levels.
    const bool mipmaps = image->level_count() > 1 &&
                         ((_caps.flags & DX9Caps::kNonPowerOfTwoMipmaps) ||
                          (dx9_context_images::is_power_of_two(image->width()) &&
                           dx9_context_images::is_power_of_two(image->height())));
    const uint32_t levels = mipmaps ? image->level_count() : 1;
    forget_texture(&record->texture);
    if (record->texture.texture != nullptr &&
        (record->width != image->width() || record->height != image->height() ||
         record->format != image->format() || record->levels != levels)) {
        record->texture.texture->Release();     // another image of the same block, of another shape
        record->texture.texture = nullptr;
    }
    DX9Level level_data[Render::Image::kMaxLevels];
    uint64_t bytes = 0;
    for (uint32_t level = 0; level < levels; ++level) {
        level_data[level] = {image->level_data(level), ptrdiff_t(image->row_bytes(level))};
        bytes += uint64_t(image->row_bytes(level)) * image->level_height(level);
    }
    if (!dx9_upload_levels(device(), &record->texture, *format, image->width(), image->height(), levels, level_data))
        return false;
    // The record is updated only after a successful upload, so a failure leaves the old source and
    // seed in place and bind_image does not take the new content for uploaded.
    record->width = image->width();
    record->height = image->height();
    record->format = image->format();
    if (record->levels != levels) {
        record->levels = levels;
        record->min_filter = 0;     // the mip filter depends on the levels: set again
    }
    record->uploaded_from = image;
    record->upload_seed = image->content_seed();
    // The running total stops at UINT32_MAX instead of wrapping round to a small number.
    _uploaded_bytes = uint32_t(std::min<uint64_t>(uint64_t(_uploaded_bytes) + bytes, UINT32_MAX));
    return true;
}

// Translates the filters into Direct3D ones and raises the texture's stamp, which is how
// flush_samplers learns that the same texture needs its sampler states set again. Unchanged values
// return early and so cost no device calls.
void DX9Context::set_image_filters(DX9Image *record, uint32_t min_filter, uint32_t mag_filter, float bias)
{
    if (record->min_filter == min_filter && record->mag_filter == mag_filter && record->bias == bias)
        return;
    record->min_filter = uint16_t(min_filter);
    record->mag_filter = uint16_t(mag_filter);
    record->bias = bias;
    DX9Texture &t = record->texture;
    t.mag_filter = dx9_context_images::d3d_filter(mag_filter);
    t.min_filter = dx9_context_images::d3d_filter(min_filter);
    // Without mipmaps a trilinear minification is linear.
    t.mip_filter = min_filter == dx9_context_images::kFilterTrilinear && record->levels > 1 ? D3DTEXF_LINEAR
                                                                                           : D3DTEXF_NONE;
    t.lod_bias = bias;
    ++t.stamp;
}

// Returns the record with its texture placed at first_sampler, or nullptr when the image cannot be
// drawn with a texture. The pending state is written only after the checks and the upload have
// succeeded, so a failed bind leaves it as it was.
Image *DX9Context::bind_image(uint32_t first_sampler, Render::Texture *texture, uint32_t draw_flags,
                              uint32_t min_filter, uint32_t mag_filter, float lod_bias, float texcoords[4])
{
    if (texture == nullptr || texture->type() != Render::kTypeImage || first_sampler >= kMaxSamplers)
        return nullptr;
    auto *image = static_cast<Render::Image *>(texture);
    const DX9Format *format = dx9_format(image->format());
    if (format == nullptr)
        return nullptr;     // formats without a texture format are not uploaded
    auto *record = static_cast<DX9Image *>(image_record(texture, true));
    if (record == nullptr)
        return nullptr;     // no image cache: an uncached record would never be collected
    if (_update != nullptr)
        record->seed = _update->seed();
    record->stage_kind = format->source_kind;
    if (image->flags() & dx9_context_images::kImageFlipFlag)
        record->flags &= ~Image::kImageFlipped;
    else
        record->flags |= Image::kImageFlipped;
    if (record->texture.texture == nullptr && !record->refused) {
        record->texture.address = D3DTADDRESS_CLAMP;
        record->refused = dx9_image_too_large(_caps, int32_t(std::min<uint32_t>(image->width(), INT32_MAX)),
                                              int32_t(std::min<uint32_t>(image->height(), INT32_MAX)));
    }
    if (record->refused)
        return nullptr;     // too large: reported once, drawn without it
    // The seed is compared as well as the image, because the same image object may have new
    // content.
    const bool current = record->texture.texture != nullptr && record->uploaded_from == image &&
                         record->upload_seed == image->content_seed();
    if (!current && !upload_image(record, image))
        return nullptr;
    // This has to come before the stamp is copied into the state below, since it may raise the
    // stamp.
    set_image_filters(record, min_filter, mag_filter, lod_bias);

    _state->sampler_texture[first_sampler] = &record->texture;
    _state->sampler_stamp[first_sampler] = record->texture.stamp;
    uint32_t sampler = 0;
    // A unit may take several samplers, so the unit that starts at first_sampler is found by
    // adding up the counts of the units before it. The scale is 1 because the texture coordinates
    // already run from 0 to 1.
    for (uint32_t unit = 0; unit < 3; ++unit) {
        if (sampler == first_sampler) {
            _state->source_kind[unit] = format->source_kind;
            _state->texcoord_scale[unit][0] = _state->texcoord_scale[unit][1] = 1;
            break;
        }
        sampler += sampler_count(_state, unit);
    }
    const bool flipped = (record->flags & Image::kImageFlipped) != 0;
    // Two flips cancel out. An image with flipped rows and a plain draw gives f = 1 and the
    // coordinates 0, 1, 1, 0; with kDrawFlipped as well, f = 0 and they are 0, 0, 1, 1.
    const float f = float(((draw_flags & dx9_context_images::kDrawFlipped) != 0) ^ flipped);
    texcoords[0] = 0;
    texcoords[1] = f;
    texcoords[2] = 1;
    texcoords[3] = 1 - f;
    return record;
}

// Places an edge texture at the unit's first sampler and returns its coordinate range. The texture
// is made at first use and kept until release_device_objects; if making it fails, the entry stays
// null and the next bind tries again.
void DX9Context::bind_edge_image(uint32_t image, uint32_t unit, float range[2])
{
    // The same flag selects the texture variant here and the range at the end; the two must agree,
    // as the range is laid out for that variant.
    const bool border = (_caps.flags & DX9Caps::kBorderAddressing) != 0;
    DX9Texture *&record = _edge_textures[image];
    if (record == nullptr)
        record = make_edge_texture(device(), _caps,
                                   edge_chain(EdgeImage(image), border ? kEdgeVariantBorder : kEdgeVariantClamp));
    uint32_t sampler = 0;
    for (uint32_t u = 0; u < unit; ++u)
        sampler += sampler_count(_state, u);
    if (sampler < kMaxSamplers) {
        _state->sampler_texture[sampler] = record;
        _state->sampler_stamp[sampler] = record ? record->stamp : 0;
    }
    _state->source_kind[unit] = kSourceRed;     // coverage in the red channel
    _state->texcoord_scale[unit][0] = _state->texcoord_scale[unit][1] = 1;
    const float *r = border ? dx9_context_images::kBorderRange : dx9_context_images::kClampRange;
    range[0] = r[0];
    range[1] = r[1];
}

// With procedural edges the base class does the binding and no edge texture is made.
void DX9Context::bind_square_image(uint32_t unit, float range[2])
{
    if (_caps.flags & DX9Caps::kProceduralEdges)
        Context::bind_square_image(unit, range);
    else
        bind_edge_image(kEdgeImageSquare, unit, range);
}

void DX9Context::bind_circle_image(uint32_t unit, float range[2])
{
    if (_caps.flags & DX9Caps::kProceduralEdges)
        Context::bind_circle_image(unit, range);
    else
        bind_edge_image(kEdgeImageCircle, unit, range);
}

} // namespace OGL
} // namespace TN
