// The graphics value types of the markup: colours (plain or image patterns), fonts, images, paths
// and PDF documents.

#include "markup/markup-syntax.h"
#include "markup/markup-type.h"

#include "geometry/color.h"

#include <Dravia/DRColor.h>
#include <Dravia/DRFont.h>
#include <Dravia/DRImage.h>
#include <Dravia/DRImageSource.h>
#include <Dravia/DRPDFDocument.h>
#include <Dravia/DRPattern.h>
#include <Obrion/OBString.h>
#include <Obrion/OBURL.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace TNML {

namespace markup_graphics_types {

// Shared by the whole process rather than kept per context. load_cached reads it before a load and
// image_failure_reason reads it to word the message; no other data is published through it, so
// relaxed reads are enough there.
std::atomic<bool> loading_allowed{true};

// Size of the component array in TNXColor::end_element. One slot is kept for the alpha, so at most
// 15 colour components are read from the text.
constexpr size_t kMaxComponents = 16;

// A URL for the attribute relative to the base URL (one reference), or null.
OBURLRef url_for(Context &context, const char *text)
{
    return OBURLCreateWithBytes(nullptr, reinterpret_cast<const uint8_t *>(text), OBIndex(strlen(text)),
                                kOBStringEncodingUTF8, context.base_url());
}

// The cached or newly read object of the URL (no reference for the caller), or null.
template <class Load>
OBTypeRef load_cached(Context &context, OBURLRef url, OBTypeID type_id, Load load)
{
    // The type is checked because one URL can be asked for as different kinds of object, say as an
    // image and then as a PDF document. On a mismatch the URL is loaded again and the new object
    // is stored under it.
    OBTypeRef cached = context.cached_object(url);
    if (cached && OBGetTypeID(cached) == type_id)
        return cached;
    // Tested after the cache lookup, so turning loading off stops new reads while objects already
    // cached are still handed out.
    if (!loading_allowed.load(std::memory_order_relaxed))
        return nullptr;
    OBTypeRef object = load(url);
    if (!object)
        return nullptr;
    context.set_cached_object(url, object);
    // Our own reference ends here. The result is therefore looked up again, so that the caller
    // gets the pointer the context holds and must not release it.
    OBRelease(object);
    return context.cached_object(url);
}

// Shared by pattern colours and image elements, so both find the same cached image for a URL. A
// failed load gives null and stores nothing, so a later use of the URL tries again.
OBTypeRef load_image(Context &context, OBURLRef url)
{
    return load_cached(context, url, DRImageGetTypeID(), [](OBURLRef u) -> OBTypeRef {
        DRImageSourceRef source = DRImageSourceCreateWithURL(u, nullptr);
        if (!source)
            return nullptr;
        // Index 0 takes the first image of a source that may hold several. The source is released
        // whether or not an image came out.
        DRImageRef image = DRImageSourceCreateImageAtIndex(source, 0, nullptr);
        DRImageSourceRelease(source);
        return image;
    });
}

// Why the image of the URL could not be loaded, for the error message: the file system's reason
// for a local file that cannot be read, else what is wrong with its bytes. The URL text goes to
// where (truncated to its size).
const char *image_failure_reason(OBURLRef url, char *where, size_t size)
{
    // The caller prints where in every case, so a placeholder is written when the URL has no
    // usable text. The placeholder fails the scheme test below and ends in the general reason.
    OBStringRef text = OBURLGetString(url);
    if (!text || !OBStringGetCString(text, where, OBIndex(size), kOBStringEncodingUTF8))
        snprintf(where, size, "(unnamed)");
    if (!loading_allowed.load(std::memory_order_relaxed))
        return "loading images is turned off";
    static const char kFileScheme[] = "file://";
    if (strncmp(where, kFileScheme, sizeof kFileScheme - 1) != 0)
        return "it cannot be read";
    const char *path = where + sizeof kFileScheme - 1;
    struct stat info;
    // access runs only after stat has succeeded, so errno belongs to the call that failed. The
    // strerror text may be overwritten by a later call, so it has to be printed at once, as
    // report_image_failure does.
    if (stat(path, &info) != 0 || access(path, R_OK) != 0)
        return strerror(errno);
    // A folder can pass both checks above, so it is told apart before the bytes are blamed.
    if (S_ISDIR(info.st_mode))
        return "it is a folder";
    return "it is not a PNG or JPEG image that can be decoded";
}

void report_image_failure(Context &context, const char *message, OBURLRef url)
{
    char where[1024];
    const char *why = image_failure_reason(url, where, sizeof where);
    context.report_error("%s %s: %s", message, where, why);
}

// Builds a colour in two steps. begin_element leaves either a finished pattern colour or a colour
// space in the frame; end_element tells them apart by type ID and turns the colour space into a
// colour once the text is known.
class TNXColor final : public TNXType {
public:
    using TNXType::TNXType;
    void begin_element(Context &context, ElementFrame &frame) override;
    void end_element(Context &context, ElementFrame &frame, char *text, size_t length) override;

private:
    void begin_pattern(Context &context, ElementFrame &frame, OBURLRef url);
};

void TNXColor::begin_element(Context &context, ElementFrame &frame)
{
    if (const char *opacity = find_attribute(frame.attributes, "opacity")) {
        const char *end = opacity;
        frame.opacity = float(read_quantity(skip_space(opacity), &end));
    }
    const char *src = find_attribute(frame.attributes, "src");
    // A usable src wins over colorspace, and the element's text is then not read as a colour.
    if (OBURLRef url = src ? url_for(context, src) : nullptr) {
        begin_pattern(context, frame, url);
        OBRelease(url);
        return;
    }
    const char *space_name = find_attribute(frame.attributes, "colorspace");
    if (!space_name) {
        DRColorSpaceRef space = TN::get_standard_color_space(TN::kStandardSRGB);
        if (!space)
            context.report_error("Unable to create colorspace: %s", "sRGB");
        // set_value is given an object this code holds no reference to; set_new_value, used
        // further down, is given one that was just created.
        frame.set_value(space);
        return;
    }
    char name[256];
    // The attribute is the tail of a constant's name: colorspace="SRGB" looks up
    // "kDRColorSpaceSRGB". Longer names are cut to 255 characters.
    snprintf(name, sizeof name, "kDRColorSpace%s", space_name);
    OBStringRef string = OBStringCreateWithCString(nullptr, name, kOBStringEncodingUTF8);
    DRColorSpaceRef space = string ? DRColorSpaceCreateWithName(string) : nullptr;
    if (string)
        OBRelease(string);
    if (!space)
        context.report_error("Unable to create colorspace: %s", space_name);
    set_new_value(frame, space);
}

void TNXColor::begin_pattern(Context &context, ElementFrame &frame, OBURLRef url)
{
    // The image belongs to the context's cache, so it is not released here, unlike the pattern
    // made from it.
    OBTypeRef image = load_image(context, url);
    if (!image) {
        report_image_failure(context, "Failed to open image", url);
        return;
    }
    DRPatternRef pattern = DRPatternCreateWithImage(static_cast<DRImageRef>(const_cast<void *>(image)));
    if (!pattern) {
        context.report_error("Failed to create pattern from image");
        return;
    }
    set_new_value(frame, TN::create_pattern_color(pattern));
    DRPatternRelease(pattern);
}

void TNXColor::end_element(Context &context, ElementFrame &frame, char *text, size_t length)
{
    // Leaves a finished pattern colour alone, and stays quiet when begin_element has already
    // reported a failure and left no value.
    if (!frame.value || OBGetTypeID(frame.value) != DRColorSpaceGetTypeID())
        return;
    auto space = static_cast<DRColorSpaceRef>(const_cast<void *>(frame.value));
    text = trim(text, length);
    float rgb[3];
    const char *rest = text;
    // Text starting with a digit goes straight to the component list. Text such as "-1 0 0" or ".5
    // 0 0" is offered to parse_color first and, if refused, still reaches the list, since it
    // starts with neither a letter nor '#'.
    if (*text && !isdigit(static_cast<unsigned char>(*text)) && TN::parse_color(text, rgb, &rest)) {
        DRFloat components[4] = {rgb[0], rgb[1], rgb[2], frame.opacity};
        // The parsed colour has three components, so a space with another count, such as a grey
        // one, is replaced by sRGB.
        DRColorSpaceRef rgb_space = DRColorSpaceGetNumberOfComponents(space) == 3
                                        ? space : TN::get_standard_color_space(TN::kStandardSRGB);
        set_new_value(frame, DRColorCreate(rgb_space, components));
    } else if (isalpha(static_cast<unsigned char>(*text)) || *text == '#') {
        // Not numbers at all: say which name was not understood.
        context.report_error(*text == '#' ? "Invalid color: %s" : "Unknown color name: %s", text);
        // Drops the colour space, which would otherwise be left as the value of a colour element.
        set_new_value(frame, nullptr);
        return;
    } else {
        size_t n = std::min(DRColorSpaceGetNumberOfComponents(space), kMaxComponents - 1);
        // Components the text does not give are 0.
        DRFloat components[kMaxComponents] = {};
        size_t count = 0;
        // Runs up to n inclusive, so one number more than the space needs is taken as alpha. As n
        // is at most 15, the last index stays inside the array.
        while (count <= n) {
            const char *after = rest;
            double value = read_number(rest, &after, true);
            if (after == rest)
                break;
            components[count++] = DRFloat(value);
            rest = after;
        }
        // Too few numbers are reported but still give a colour. In a three-component space "1 0"
        // becomes 1, 0, 0 with alpha 1, and empty text becomes three zeros with alpha 1, before
        // the opacity is applied.
        if (count < n)
            context.report_error("Incorrect number of color components (need %d)", int(n));
        if (count <= n)
            components[n] = 1.0f;
        // A written alpha and the opacity attribute multiply: "1 0 0 0.5" with opacity 0.5 ends
        // with alpha 0.25.
        components[n] *= frame.opacity;
        set_new_value(frame, DRColorCreate(space, components));
    }
    // Both successful branches leave rest where their parser stopped, so leftover text is checked
    // in one place.
    trailing_check(context, rest);
}

// The image is complete when the element begins; its text plays no part. Without a usable src the
// frame gets no value and no message is given.
class TNXImage final : public TNXType {
public:
    using TNXType::TNXType;
    void begin_element(Context &context, ElementFrame &frame) override
    {
        const char *src = find_attribute(frame.attributes, "src");
        OBURLRef url = src ? url_for(context, src) : nullptr;
        if (!url)
            return;
        OBTypeRef image = load_image(context, url);
        // Reported before the URL is released, because the message is built from it.
        if (!image)
            report_image_failure(context, "Failed to load image", url);
        OBRelease(url);
        frame.set_value(image);
    }
};

// Works like the image element but reports a missing src. The document stays owned by the
// context's cache, so the frame is given it through set_value.
class TNXPDFDocument final : public TNXType {
public:
    using TNXType::TNXType;
    void begin_element(Context &context, ElementFrame &frame) override
    {
        const char *src = find_attribute(frame.attributes, "src");
        OBURLRef url = src ? url_for(context, src) : nullptr;
        if (!url) {
            context.report_error("pdfDocument element must specify src attribute");
            return;
        }
        OBTypeRef document = load_cached(context, url, DRPDFDocumentGetTypeID(),
                                         [](OBURLRef u) -> OBTypeRef { return DRPDFDocumentCreateWithURL(u); });
        OBRelease(url);
        if (!document)
            context.report_error("Unable to open pdf document");
        frame.set_value(document);
    }
};

// Builder called by TextType with the element's text. It returns a new reference, or null after a
// warning.
OBTypeRef build_font(Context &context, char *text, size_t)
{
    DRFontRef font = DRFontCreateWithName(text);
    if (!font)
        context.report_warning("cannot create font from name: %s", text);
    return font;
}

OBTypeRef build_path(Context &context, char *text, size_t)
{
    return parse_path(context, text);
}

using TNXFont = TextType<build_font>;
using TNXPath = TextType<build_path>;

} // namespace markup_graphics_types

using namespace markup_graphics_types;

// Affects later loads in every context; objects already cached remain usable.
void set_resource_loading_allowed(bool allowed)
{
    loading_allowed.store(allowed);
}

bool resource_loading_allowed()
{
    return loading_allowed.load();
}

// Returns a newly allocated type object, or null when the index is not one of the graphics types.
Type *make_graphics_type(uint32_t index)
{
    switch (index) {
    case kTypeColor: return new TNXColor("DRColor", DRColorGetTypeID());
    case kTypeFont: return new TNXFont("DRFont", DRFontGetTypeID());
    case kTypeImage: return new TNXImage("DRImage", DRImageGetTypeID());
    case kTypePath: return new TNXPath("DRPath", DRPathGetTypeID());
    case kTypePDFDocument: return new TNXPDFDocument("DRPDFDocument", DRPDFDocumentGetTypeID());
    default: return nullptr;
    }
}

} // namespace TNML
