// Fonts by name: fontconfig finds the file, FreeType opens it. A name is accepted when the matched font
// answers to it (family, full or PostScript name) or when the font configuration lists the matched family
// as a strongly bound replacement of that name (not one of the weak defaults every lookup falls back on).
#include "dr-guard.h"
#include "dr-object.h"

#include <Dravia/DRFont.h>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <mutex>
#include <string>
#include <strings.h>

namespace dr {

namespace {

struct FontBody
{
    std::string family, postscript, path;
    int32_t units_per_em;
    size_t glyphs;
};

void font_finalize(const void *object)
{
    destroy<FontBody>(object);
}

bool font_equal(const void *a, const void *b)
{
    return body<FontBody>(a)->path == body<FontBody>(b)->path && body<FontBody>(a)->postscript == body<FontBody>(b)->postscript;
}

uint64_t font_hash(const void *object)
{
    return std::hash<std::string>()(body<FontBody>(object)->postscript);
}

const Class font_class = {"DRFont", font_finalize, font_equal, font_hash};

// fontconfig and FreeType are not safe to use from several threads at once.
std::mutex font_lock;

struct PatternDestroyer
{
    void operator()(FcPattern *pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDestroyer>;

std::string string_of(FcPattern *pattern, const char *object, int index = 0)
{
    FcChar8 *value = nullptr;
    if (FcPatternGetString(pattern, object, index, &value) != FcResultMatch || value == nullptr)
        return std::string();
    return reinterpret_cast<const char *>(value);
}

bool answers_to(FcPattern *request, FcPattern *match, const char *name)
{
    for (const char *object : {FC_FAMILY, FC_FULLNAME, FC_POSTSCRIPT_NAME})
        for (int i = 0;; ++i) {
            const std::string value = string_of(match, object, i);
            if (value.empty())
                break;
            if (strcasecmp(value.c_str(), name) == 0)
                return true;
        }
    // After substitution the request lists the name and the families the configuration binds to it
    // strongly (metric-compatible replacements), then weakly bound defaults that every lookup falls back
    // on: only a strongly bound family stands for the name.
    const std::string family = string_of(match, FC_FAMILY);
    FcValue value;
    FcValueBinding binding;
    for (int i = 0; FcPatternGetWithBinding(request, FC_FAMILY, i, &value, &binding) == FcResultMatch; ++i)
        if (value.type == FcTypeString && binding != FcValueBindingWeak &&
            strcasecmp(reinterpret_cast<const char *>(value.u.s), family.c_str()) == 0)
            return true;
    return false;
}

bool load_face(FontBody &font)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return false;
    FT_Face face = nullptr;
    bool ok = FT_New_Face(library, font.path.c_str(), 0, &face) == 0;
    if (ok) {
        font.units_per_em = face->units_per_EM;
        font.glyphs = size_t(face->num_glyphs);
        // Nothing may throw past the face and the library, which are freed below.
        if (const char *ps = FT_Get_Postscript_Name(face))
            ok = guard(false, [&] {
                font.postscript = ps;
                return true;
            });
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return ok;
}

// The font fontconfig matches to the name, when it answers to it; may throw.
bool find_font(const char *name, FontBody &found)
{
    std::lock_guard<std::mutex> lock(font_lock);
    if (!FcInit())
        return false;
    Pattern request(FcPatternCreate());
    if (request == nullptr)
        return false;
    FcPatternAddString(request.get(), FC_FAMILY, reinterpret_cast<const FcChar8 *>(name));
    FcConfigSubstitute(nullptr, request.get(), FcMatchPattern);
    FcDefaultSubstitute(request.get());
    FcResult result = FcResultNoMatch;
    Pattern match(FcFontMatch(nullptr, request.get(), &result));
    if (match == nullptr || result != FcResultMatch || !answers_to(request.get(), match.get(), name))
        return false;
    found.family = string_of(match.get(), FC_FAMILY);
    found.postscript = string_of(match.get(), FC_POSTSCRIPT_NAME);
    found.path = string_of(match.get(), FC_FILE);
    return !found.path.empty() && load_face(found);
}

} // namespace

} // namespace dr

using namespace dr;

extern "C" {

DR_EXPORT DRTypeID DRFontGetTypeID(void)
{
    return type_id(font_class);
}

DR_EXPORT DRFontRef DRFontCreateWithName(const char *name)
{
    if (name == nullptr || *name == '\0')
        return nullptr;
    return guard(nullptr, [&]() -> DRFontRef {
        FontBody found;
        if (!find_font(name, found))
            return nullptr;
        auto font = create<DRFontRef, FontBody>(font_class);
        if (font != nullptr)
            *body<FontBody>(font) = std::move(found);
        return font;
    });
}

DR_EXPORT DRFontRef DRFontRetain(DRFontRef font)
{
    return static_cast<DRFontRef>(const_cast<void *>(retain(font)));
}

DR_EXPORT void DRFontRelease(DRFontRef font)
{
    release(font);
}

DR_EXPORT const char *DRFontGetFamilyName(DRFontRef font)
{
    return font == nullptr ? nullptr : body<FontBody>(font)->family.c_str();
}

DR_EXPORT const char *DRFontGetPostScriptName(DRFontRef font)
{
    return font == nullptr ? nullptr : body<FontBody>(font)->postscript.c_str();
}

DR_EXPORT const char *DRFontGetFilePath(DRFontRef font)
{
    return font == nullptr ? nullptr : body<FontBody>(font)->path.c_str();
}

DR_EXPORT int32_t DRFontGetUnitsPerEm(DRFontRef font)
{
    return font == nullptr ? 0 : body<FontBody>(font)->units_per_em;
}

DR_EXPORT size_t DRFontGetNumberOfGlyphs(DRFontRef font)
{
    return font == nullptr ? 0 : body<FontBody>(font)->glyphs;
}

}
