// Image sources: the whole file read through its URL, its type told by its first bytes, and the picture
// decoded when asked for. A failed decode leaves the reason in the source's status and message.
#include "color-space.h"
#include "decoded-image.h"
#include "dr-guard.h"
#include "dr-object.h"

#include <Obrion/OBData.h>

#include <cstdlib>
#include <mutex>
#include <string>

namespace dr {

namespace {

// Settled from the first bytes when the source is created and not changed after, so it is read
// without the lock.
enum class Kind { Unknown, Png, Jpeg };

const char unknown_type_message[] = "the data is neither a PNG nor a JPEG picture";

struct SourceBody
{
    OBDataRef data;
    Kind kind;
    // Guards status and message, which a decode rewrites; data and kind are fixed once the source
    // is handed out.
    std::mutex lock;
    DRImageSourceStatus status;
    std::string message; // of the last decode
};

// The body owns one reference to the file's data, so that is released before the body is
// destroyed.
void source_finalize(const void *object)
{
    OBRelease(body<SourceBody>(object)->data);
    destroy<SourceBody>(object);
}

const Class source_class = {"DRImageSource", source_finalize, nullptr, nullptr};

// Pairs with the std::malloc that the JPEG decoder uses for its pixels; the two must change
// together.
void free_pixels(void *, const void *data, size_t)
{
    std::free(const_cast<void *>(data));
}

// Hands the pixel buffer to a provider. If no provider can be made, `decoded` still holds the
// buffer; otherwise its pointer is cleared so that the buffer never has two owners.
DRImageRef image_of(DecodedImage &decoded)
{
    // Rows are packed at 4 bytes a pixel: 800 x 600 gives a row of 3200 bytes and 1920000 in all.
    const size_t row = decoded.width * 4, size = row * decoded.height;
    DRDataProviderRef provider = DRDataProviderCreateWithData(nullptr, decoded.pixels, size, free_pixels);
    if (provider == nullptr)
        return nullptr;
    decoded.pixels = nullptr; // the provider frees them now
    DRColorSpaceRef space = make_named_space(kDRColorSpaceIDSRGB);
    // A little-endian word with alpha on top lies in memory as B, G, R, A, the order the JPEG
    // decoder writes; without alpha the fourth byte is ignored.
    const uint32_t info = decoded.has_alpha ? kDRBitmapByteOrder32Little | kDRImageAlphaPremultipliedFirst
                                            : kDRBitmapByteOrder32Little | kDRImageAlphaNoneSkipFirst;
    DRImageRef image = DRImageCreate(decoded.width, decoded.height, 8, 32, row, space, info, provider, nullptr, true,
                                     kDRRenderingIntentDefault);
    // DRImageCreate retains both for itself, so only the local references go here.
    DRColorSpaceRelease(space);
    DRDataProviderRelease(provider);
    return image;
}

} // namespace

} // namespace dr

using namespace dr;

extern "C" {

DR_EXPORT DRTypeID DRImageSourceGetTypeID(void)
{
    return type_id(source_class);
}

DR_EXPORT DRImageSourceRef DRImageSourceCreateWithURL(OBURLRef url, OBDictionaryRef)
{
    if (url == nullptr)
        return nullptr;
    OBDataRef data = nullptr;
    int32_t error = 0;
    if (!OBURLCreateDataAndPropertiesFromResource(nullptr, url, &data, nullptr, nullptr, &error) || data == nullptr)
        return nullptr;
    auto source = create<DRImageSourceRef, SourceBody>(source_class);
    // No body exists yet to own the data, so it is released here; after the assignment below the
    // finalizer does that.
    if (source == nullptr) {
        OBRelease(data);
        return nullptr;
    }
    SourceBody *s = body<SourceBody>(source);
    s->data = data;
    const uint8_t *bytes = OBDataGetBytePtr(data);
    const size_t size = size_t(OBDataGetLength(data));
    // Unrecognised data still gives a source, not null: it has a count of 0 and the unknown-type
    // status. A known type starts as complete before anything has been decoded.
    s->kind = is_png(bytes, size) ? Kind::Png : is_jpeg(bytes, size) ? Kind::Jpeg : Kind::Unknown;
    s->status = s->kind == Kind::Unknown ? kDRImageStatusUnknownType : kDRImageStatusComplete;
    return source;
}

DR_EXPORT DRImageSourceRef DRImageSourceRetain(DRImageSourceRef source)
{
    return static_cast<DRImageSourceRef>(const_cast<void *>(retain(source)));
}

DR_EXPORT void DRImageSourceRelease(DRImageSourceRef source)
{
    release(source);
}

DR_EXPORT size_t DRImageSourceGetCount(DRImageSourceRef source)
{
    return source == nullptr || body<SourceBody>(source)->kind == Kind::Unknown ? 0 : 1;
}

// Decodes afresh on each call and keeps no picture in the source. The lock is taken only to store
// the outcome, so decodes may overlap, and the last to finish sets the status and message.
DR_EXPORT DRImageRef DRImageSourceCreateImageAtIndex(DRImageSourceRef source, size_t index, OBDictionaryRef)
{
    // An unknown type has a count of 0 and stops here, which is why the choice below needs only
    // PNG or JPEG.
    if (source == nullptr || index >= DRImageSourceGetCount(source))
        return nullptr;
    SourceBody *s = body<SourceBody>(source);
    const uint8_t *bytes = OBDataGetBytePtr(s->data);
    const size_t size = size_t(OBDataGetLength(s->data));
    // The decoders' messages may throw; nothing does once the image is made.
    return guard(nullptr, [&] {
        DecodedImage decoded;
        if (s->kind == Kind::Png)
            decode_png(bytes, size, decoded);
        else
            decode_jpeg(bytes, size, decoded);
        DRImageRef image = decoded.status == kDRImageStatusComplete ? image_of(decoded) : nullptr;
        // The decode worked but the image could not be made: the status is changed so that a null
        // result does not go with "complete".
        if (image == nullptr && decoded.status == kDRImageStatusComplete)
            decoded.fail(kDRImageStatusInvalidData, "not enough memory for the picture");
        std::lock_guard<std::mutex> lock(s->lock);
        s->status = decoded.status;
        s->message = std::move(decoded.message);
        return image;
    });
}

DR_EXPORT DRImageSourceStatus DRImageSourceGetStatus(DRImageSourceRef source)
{
    if (source == nullptr)
        return kDRImageStatusInvalidData;
    SourceBody *s = body<SourceBody>(source);
    std::lock_guard<std::mutex> guard(s->lock);
    return s->status;
}

DR_EXPORT const char *DRImageSourceGetErrorMessage(DRImageSourceRef source)
{
    if (source == nullptr)
        return nullptr;
    SourceBody *s = body<SourceBody>(source);
    if (s->kind == Kind::Unknown)
        return unknown_type_message;
    std::lock_guard<std::mutex> lock(s->lock);
    return s->message.empty() ? nullptr : s->message.c_str();
}

}
