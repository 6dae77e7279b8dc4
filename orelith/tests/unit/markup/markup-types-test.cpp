// The markup's types: the registry, layer properties set from attributes and elements and read
// back through the exported getters, images, filters and value functions.

#include "markup-test-support.h"

#include "markup/markup-objects.h"
#include "markup/markup-type.h"
#include "objects/layer-object.h"

#include <Dravia/DRColor.h>
#include <Dravia/DRImage.h>
#include <Obrion/OBArray.h>
#include <Obrion/OBDictionary.h>
#include <Orelith/TNAtom.h>
#include <Orelith/TNXAnimation.h>
#include <Orelith/TNXFilter.h>
#include <Orelith/TNXObject.h>
#include <Orelith/TNXLayer.h>
#include <Orelith/TNXLayerAppearance.h>

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace markup_test;

namespace {

// Gives null both for no object and for an object of another type, so a wrong result fails a
// test's check instead of being read as a layer.
TNXLayerRef as_layer(OBTypeRef object)
{
    return object && OBGetTypeID(object) == TNXLayerGetTypeID() ? static_cast<TNXLayerRef>(const_cast<void *>(object))
                                                                : nullptr;
}

// The comparison is exact. That works because a text such as "0.1" must round to the same float as
// the literal 0.1f in the rows.
bool rect_is(DRRect r, float x, float y, float w, float h)
{
    return r.origin.x == x && r.origin.y == y && r.size.width == w && r.size.height == h;
}

// Makes a new folder and returns its path, or "" on failure. An empty TMPDIR counts as unset.
// mkdtemp writes the final name over the X's in place, so it needs the string's own buffer, and
// the string then holds the real path. The caller removes the folder.
std::string scratch_folder()
{
    const char *tmp = getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/tnml-types-XXXXXX";
    return mkdtemp(folder.data()) ? folder : "";
}

// A 2 x 2 opaque red PNG.
bool write_png(const std::string &path)
{
    FILE *file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, 2, 2, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Two pixels of four bytes each: red, green, blue and alpha. The same row is written twice, as
    // the header announces a height of 2.
    png_byte row[8] = {255, 0, 0, 255, 255, 0, 0, 255};
    png_write_row(png, row);
    png_write_row(png, row);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    fclose(file);
    return true;
}

// One layer property: its name, the text to give it, and a check that reads it back through the
// exported getter.
struct LayerRow {
    const char *key;
    const char *text;
    std::function<bool(TNXLayerRef)> check;
};

TEST(MarkupTypes, EveryLayerKeyReadsBackAsAttributeAndAsElement)
{
    // The texts use the forms the value readers know: "1:30" is 90 seconds, "250ms" is 0.25, and
    // "1" is true for a boolean. A colour is checked by the one component that its text sets to 1.
    const LayerRow rows[] = {
        {"anchorPoint", "0.25 0.75", [](TNXLayerRef l) { DRPoint p = TNXLayerGetAnchorPoint(l); return p.x == 0.25f && p.y == 0.75f; }},
        {"autoreverses", "true", [](TNXLayerRef l) { return TNXLayerGetAutoreverses(l); }},
        {"beginTime", "2s", [](TNXLayerRef l) { return TNXLayerGetBeginTime(l) == 2; }},
        {"borderWidth", "3", [](TNXLayerRef l) { return TNXLayerGetBorderWidth(l) == 3; }},
        {"bounds", "0 0 100 50", [](TNXLayerRef l) { return rect_is(TNXLayerGetBounds(l), 0, 0, 100, 50); }},
        {"contentsCenter", "0.1 0.2 0.5 0.5", [](TNXLayerRef l) { return rect_is(TNXLayerGetContentsCenter(l), 0.1f, 0.2f, 0.5f, 0.5f); }},
        {"contentsGravity", "center", [](TNXLayerRef l) { return to_std(TNXLayerGetContentsGravity(l)) == "center"; }},
        {"contentsRect", "0 0 0.5 0.5", [](TNXLayerRef l) { return rect_is(TNXLayerGetContentsRect(l), 0, 0, 0.5f, 0.5f); }},
        {"cornerRadius", "4", [](TNXLayerRef l) { return TNXLayerGetCornerRadius(l) == 4; }},
        {"doubleSided", "false", [](TNXLayerRef l) { return !TNXLayerIsDoubleSided(l); }},
        {"duration", "1:30", [](TNXLayerRef l) { return TNXLayerGetDuration(l) == 90; }},
        {"edgeAntialiasingMask", "5", [](TNXLayerRef l) { return TNXLayerGetEdgeAntialiasingMask(l) == 5; }},
        {"fillMode", "both", [](TNXLayerRef l) { return to_std(TNXLayerGetFillMode(l)) == "both"; }},
        {"hidden", "1", [](TNXLayerRef l) { return TNXLayerIsHidden(l); }},
        {"magnificationFilter", "nearest", [](TNXLayerRef l) { return to_std(TNXLayerGetMagnificationFilter(l)) == "nearest"; }},
        {"masksToBounds", "true", [](TNXLayerRef l) { return TNXLayerGetMasksToBounds(l); }},
        {"minificationFilter", "nearest", [](TNXLayerRef l) { return to_std(TNXLayerGetMinificationFilter(l)) == "nearest"; }},
        {"minificationFilterBias", "0.5", [](TNXLayerRef l) { return TNXLayerGetMinificationFilterBias(l) == 0.5f; }},
        {"name", "layer one", [](TNXLayerRef l) { return to_std(TNXLayerGetName(l)) == "layer one"; }},
        {"opacity", "0.5", [](TNXLayerRef l) { return TNXLayerGetOpacity(l) == 0.5f; }},
        {"position", "10 20", [](TNXLayerRef l) { DRPoint p = TNXLayerGetPosition(l); return p.x == 10 && p.y == 20; }},
        {"repeatCount", "3", [](TNXLayerRef l) { return TNXLayerGetRepeatCount(l) == 3; }},
        {"repeatDuration", "250ms", [](TNXLayerRef l) { return TNXLayerGetRepeatDuration(l) == 0.25; }},
        {"shadowOffset", "3 -3", [](TNXLayerRef l) { DRSize s = TNXLayerGetShadowOffset(l); return s.width == 3 && s.height == -3; }},
        {"shadowOpacity", "0.75", [](TNXLayerRef l) { return TNXLayerGetShadowOpacity(l) == 0.75f; }},
        {"shadowRadius", "6", [](TNXLayerRef l) { return TNXLayerGetShadowRadius(l) == 6; }},
        {"sortsSublayers", "true", [](TNXLayerRef l) { return TNXLayerGetSortsSublayers(l); }},
        {"speed", "2", [](TNXLayerRef l) { return TNXLayerGetSpeed(l) == 2; }},
        {"sublayerTransform", "translate(1 2 3)", [](TNXLayerRef l) { TNTransform3D t; TNXLayerGetSublayerTransform(l, &t); return TNTransform3DEqualToTransform(t, TNTransform3DMakeTranslation(1, 2, 3)); }},
        {"timeOffset", "1.5", [](TNXLayerRef l) { return TNXLayerGetTimeOffset(l) == 1.5; }},
        {"transform", "scale(2)", [](TNXLayerRef l) { TNTransform3D t; TNXLayerGetTransform(l, &t); return TNTransform3DEqualToTransform(t, TNTransform3DMakeScale(2, 2, 2)); }},
        {"zPosition", "7", [](TNXLayerRef l) { return TNXLayerGetZPosition(l) == 7; }},
        {"backgroundColor", "red", [](TNXLayerRef l) { return DRColorGetComponents(TNXLayerGetBackgroundColor(l))[0] == 1; }},
        {"borderColor", "#0000ff", [](TNXLayerRef l) { return DRColorGetComponents(TNXLayerGetBorderColor(l))[2] == 1; }},
        {"shadowColor", "0 1 0", [](TNXLayerRef l) { return DRColorGetComponents(TNXLayerGetShadowColor(l))[1] == 1; }},
    };
    for (const LayerRow &row : rows) {
        // Each row is parsed twice. For opacity the two bodies are a TNLayer with opacity="0.5" as
        // an attribute, and a TNLayer holding an opacity element with the text 0.5.
        for (bool as_attribute : {true, false}) {
            const std::string body = as_attribute
                ? std::string("<TNLayer ") + row.key + "=\"" + row.text + "\"/>"
                : std::string("<TNLayer><") + row.key + ">" + row.text + "</" + row.key + "></TNLayer>";
            // The capture is declared before the parser, so it is destroyed after it and also sees
            // what is logged while the parser is released.
            LogCapture log;
            Parser p;
            EXPECT_TRUE(p.feed(doc(body))) << body << ": " << p.error();
            TNXLayerRef l = as_layer(p.result());
            // Stops the test on a missing layer, because the check that follows reads from it.
            ASSERT_NE(l, nullptr) << body;
            EXPECT_TRUE(row.check(l)) << body;
            // Neither form may cause a warning, so a property that is set but also complained
            // about fails here.
            EXPECT_EQ(log.text(), "") << body;
        }
    }
}

TEST(MarkupTypes, ContentsTransformTakesTheAffinePartOfATransform)
{
    Parser p;
    // The list applies the scale first, so the translation is not doubled: tx and ty stay 5 and 6.
    // In the other order they would be 10 and 12.
    p.feed(doc("<TNLayer><contentsTransform><TNTransform3D>translate(5 6) scale(2)</TNTransform3D>"
               "</contentsTransform></TNLayer>"));
    DRAffineTransform t = TNXLayerGetContentsTransform(as_layer(p.result()));
    EXPECT_EQ(t.a, 2);
    EXPECT_EQ(t.b, 0);
    EXPECT_EQ(t.c, 0);
    EXPECT_EQ(t.d, 2);
    EXPECT_EQ(t.tx, 5);
    EXPECT_EQ(t.ty, 6);
}

// The first part checks that the element's name decides the class of the layer and that sublayers
// keep the order of the document. The second checks a property element that stands for the layer
// itself.
TEST(MarkupTypes, LayerKindsAndSublayersInDocumentOrder)
{
    Parser p;
    p.feed(doc("<TNTransformLayer><sublayers><TNLayer name=\"1\"/><TNLayer name=\"2\"/><TNLayer name=\"3\"/>"
               "</sublayers></TNTransformLayer>"));
    TNXLayerRef l = as_layer(p.result());
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(to_std(TNXLayerGetClass(l)), to_std(kTNXTransformLayer));
    // The array belongs to the layer, which the parser keeps alive, so nothing is released here
    // and the parser must outlive these reads.
    OBArrayRef subs = TNXLayerGetSublayers(l);
    ASSERT_EQ(OBArrayGetCount(subs), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(to_std(TNXLayerGetName(as_layer(OBArrayGetValueAtIndex(subs, i)))), std::to_string(i + 1));
    Parser m;
    // The mask element has no TNLayer inside it: its own attributes go to a new layer, which
    // becomes the mask.
    m.feed(doc("<TNLayer><mask name=\"m\"/></TNLayer>"));
    l = as_layer(m.result());
    EXPECT_EQ(to_std(TNXLayerGetName(TNXLayerGetMask(l))), "m");
    EXPECT_EQ(to_std(TNXLayerGetClass(l)), to_std(kTNXLayer));
}

TEST(MarkupTypes, ContentsAttributeIsUntypedAndARelativeImageLoadsOnce)
{
    const std::string folder = scratch_folder();
    ASSERT_FALSE(folder.empty());
    ASSERT_TRUE(write_png(folder + "/red.png"));
    // The trailing slash matters: a relative name replaces what follows the last slash of the
    // base, so without it "red.png" would be looked for beside the folder.
    const std::string base = "file://" + folder + "/";
    OBURLRef url = OBURLCreateWithBytes(nullptr, reinterpret_cast<const uint8_t *>(base.c_str()), OBIndex(base.size()),
                                        kOBStringEncodingUTF8, nullptr);
    LogCapture log;
    Parser p;
    // The base must be set before the text is fed, since images are loaded while the document is
    // being read.
    TNXTNMLParserSetBaseURL(p.parser, url);
    EXPECT_EQ(TNXTNMLParserGetBaseURL(p.parser), url);
    // The contents attribute has no type to read its text by, so it is skipped with a warning and
    // the parse still succeeds; the contents element then sets the image.
    EXPECT_TRUE(p.feed(doc("<TBArray><TNLayer contents=\"x\"><contents><DRImage src=\"red.png\"/></contents></TNLayer>"
                           "<DRImage src=\"red.png\"/><DRColor src=\"red.png\"/></TBArray>")));
    auto array = static_cast<OBArrayRef>(p.result());
    ASSERT_EQ(OBArrayGetCount(array), 3);
    OBTypeRef image = TNXLayerGetContents(as_layer(OBArrayGetValueAtIndex(array, 0)));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(OBGetTypeID(image), DRImageGetTypeID());
    // The same pointer, not just an equal image: the second use of a source within a document gets
    // the object already loaded.
    EXPECT_EQ(OBArrayGetValueAtIndex(array, 1), image);
    // A colour with a src attribute is built from the image as a pattern and is still a colour
    // object.
    EXPECT_EQ(OBGetTypeID(OBArrayGetValueAtIndex(array, 2)), DRColorGetTypeID());
    EXPECT_NE(log.text().find("Ignoring untyped attribute `contents'"), std::string::npos) << log.text();

    // Each failure below has a parser of its own, so that each message belongs to one document.
    Parser missing;
    TNXTNMLParserSetBaseURL(missing.parser, url);
    missing.feed(doc("<DRImage src=\"absent.png\"/>"));
    // The message names the file and says why it could not be loaded.
    EXPECT_EQ(missing.error().rfind("Failed to load image file://", 0), 0u) << missing.error();
    EXPECT_NE(missing.error().find("absent.png: No such file or directory"), std::string::npos) << missing.error();
    Parser pattern;
    TNXTNMLParserSetBaseURL(pattern.parser, url);
    pattern.feed(doc("<DRColor src=\"absent.png\"/>"));
    // The colour reports a file it could not open in other words than the image element does,
    // "open" and not "load", but with the same reason at the end.
    EXPECT_EQ(pattern.error().rfind("Failed to open image file://", 0), 0u) << pattern.error();
    EXPECT_NE(pattern.error().find("absent.png: No such file or directory"), std::string::npos) << pattern.error();
    Parser pdf;
    pdf.feed(doc("<DRPDFDocument/>"));
    // The message calls the element pdfDocument although the tag is DRPDFDocument.
    EXPECT_EQ(pdf.error(), "pdfDocument element must specify src attribute");
    Parser pdf_missing;
    TNXTNMLParserSetBaseURL(pdf_missing.parser, url);
    pdf_missing.feed(doc("<DRPDFDocument src=\"absent.pdf\"/>"));
    EXPECT_EQ(pdf_missing.error(), "Unable to open pdf document");
    OBRelease(url);
    // The file goes first, because rmdir removes only an empty folder.
    unlink((folder + "/red.png").c_str());
    rmdir(folder.c_str());
}

TEST(MarkupTypes, RegistryHasTwentySixTypesAndTheStringAlias)
{
    // Looking a type up by its own name must give the same object back, which also shows that no
    // two entries share a name. The index just past the end, 26, gives null, so a caller can walk
    // the table until then.
    for (uint32_t i = 0; i < 26; ++i) {
        TNML::Type *type = TNML::type_at_index(i);
        ASSERT_NE(type, nullptr) << i;
        EXPECT_EQ(TNML::type_named(type->name()), type);
    }
    EXPECT_EQ(TNML::type_at_index(26), nullptr);
    EXPECT_EQ(TNML::type_named("TBString"), TNML::type_named("string"));
    // The alias leads to the entry at index 4 and has no index of its own. Moving types within the
    // table would break this check.
    EXPECT_EQ(TNML::type_named("TBString"), TNML::type_at_index(4));
    EXPECT_EQ(TNML::type_named("Foo"), nullptr);
    // An integer counts as numeric and a boolean does not, although a boolean property accepts a
    // number as its text.
    EXPECT_TRUE(TNML::type_named("integer")->is_numeric());
    EXPECT_FALSE(TNML::type_named("bool")->is_numeric());
}

TEST(MarkupTypes, TypedPropertyElementsAcceptCompatibleTypes)
{
    Parser p;
    // The type attribute names the type to read the text as, here an integer for a property that
    // holds a fraction. The p element names its property through the key attribute and not through
    // its tag.
    EXPECT_TRUE(p.feed(doc("<TNLayer><opacity type=\"integer\">1</opacity><p key=\"zPosition\">3</p></TNLayer>")));
    TNXLayerRef l = as_layer(p.result());
    EXPECT_EQ(TNXLayerGetOpacity(l), 1);
    EXPECT_EQ(TNXLayerGetZPosition(l), 3);
}

TEST(MarkupTypes, DictionariesStoreUnderTheKeyName)
{
    Parser p;
    // The key is the tag for the width element and the key attribute for the p element. The value
    // can be plain text with a type attribute or an object element inside.
    p.feed(doc("<TBDictionary><width type=\"real\">3</width><p key=\"label\"><string>hi</string></p></TBDictionary>"));
    auto dictionary = static_cast<OBDictionaryRef>(p.result());
    ASSERT_NE(dictionary, nullptr);
    EXPECT_EQ(OBDictionaryGetCount(dictionary), 2);
    // The lookup goes by the text of the key, so a string made here finds the entry. The key is
    // released here, while the value still belongs to the dictionary.
    OBStringRef key = cf("label");
    EXPECT_EQ(to_std(static_cast<OBStringRef>(OBDictionaryGetValue(dictionary, key))), "hi");
    OBRelease(key);
}

// Without a filter attribute no filter can be made and the result is null. The property inside is
// still read, and it must not replace the first error with one of its own.
TEST(MarkupTypes, FilterWithoutNameStillTakesItsProperties)
{
    LogCapture log;
    Parser p;
    p.feed(doc("<TNFilter><inputRadius>3</inputRadius></TNFilter>"));
    EXPECT_EQ(p.error(), "Filter name not specified");
    EXPECT_EQ(p.result(), nullptr);
    Parser unknown;
    unknown.feed(doc("<TNValueFunction name=\"noSuchFunction\"/>"));
    EXPECT_EQ(unknown.error(), "Unknown value function: noSuchFunction");
}

// An attribute of a number, boolean or vector type goes to the setter without an object, and one
// whose value comes from its text alone without a frame; what it sets, and every message on the
// way, must be what the same text as an element gives.
struct NumbersRow {
    // It may carry attributes too: the filter rows name their filter here, since one can't be made
    // without it.
    const char *element;   // the object element holding the property
    const char *key;
    const char *text;
};

// The property as the getters report it, as text.
std::string read_back(OBTypeRef object, const char *key)
{
    char out[256];
    const std::string k = key;
    // For a layer the key is not used: a fixed set of properties is read, so a value that ends up
    // in the wrong one of them shows as well.
    if (TNXLayerRef l = as_layer(object)) {
        DRRect b = TNXLayerGetBounds(l);
        DRPoint p = TNXLayerGetPosition(l);
        DRSize s = TNXLayerGetShadowOffset(l);
        TNTransform3D t;
        // The transforms are returned in two ways, this one through a pointer and the contents
        // transform as a value.
        TNXLayerGetTransform(l, &t);
        DRAffineTransform c = TNXLayerGetContentsTransform(l);
        snprintf(out, sizeof out, "%s|%s|%g %g %g %g|%g %g|%g %g|%g %g %g %g %g %g|%g %g %g %g %g %g|%g %g %d %d %d",
                 to_std(TNXLayerGetName(l)).c_str(), to_std(TNXLayerGetContentsGravity(l)).c_str(),
                 b.origin.x, b.origin.y, b.size.width, b.size.height, p.x, p.y, s.width, s.height, t.m11, t.m12,
                 t.m21, t.m22, t.m41, t.m43, c.a, c.b, c.c, c.d, c.tx, c.ty, TNXLayerGetOpacity(l),
                 TNXLayerGetDuration(l), int(TNXLayerIsHidden(l)), int(TNXLayerGetEdgeAntialiasingMask(l)),
                 int(TNXLayerGetSortsSublayers(l)));
        return out;
    }
    if (object && OBGetTypeID(object) == TNXAnimationGetTypeID()) {
        auto a = static_cast<TNXAnimationRef>(const_cast<void *>(object));
        // An animation may have no timing function. Its four numbers are then written as -1, so a
        // missing function differs in the text from one that was set.
        TNXTimingFunctionRef f = TNXAnimationGetTimingFunction(a);
        snprintf(out, sizeof out, "%g %g %d %g %g|%s|%g %g %g %g", TNXAnimationGetDuration(a),
                 TNXAnimationGetRepeatCount(a), int(TNXAnimationGetAutoreverses(a)), TNXAnimationGetSpeed(a),
                 TNXAnimationGetBeginTime(a), to_std(TNXAnimationGetKeyPath(a)).c_str(),
                 f ? TNXTimingFunctionGetControlPoint(f, 0) : -1.f, f ? TNXTimingFunctionGetControlPoint(f, 1) : -1.f,
                 f ? TNXTimingFunctionGetControlPoint(f, 2) : -1.f, f ? TNXTimingFunctionGetControlPoint(f, 3) : -1.f);
        return out;
    }
    if (object && OBGetTypeID(object) == TNXFilterGetTypeID()) {
        OBStringRef name = cf(key);
        // A filter keeps its values by name, so here the key decides what is read. The name is
        // needed only for the lookup and is released right after it.
        OBTypeRef value = TNXilterGetValue(static_cast<TNXFilterRef>(const_cast<void *>(object)), name);
        OBRelease(name);
        if (!value)
            return "<none>";
        // A count of 0 means that the value is not a vector, and it is then written through its
        // description below.
        if (uint32_t count = TNML::vector_count(value)) {
            // Sixteen floats hold up to a full 4 x 4 matrix; the loop has the same limit, so it
            // stays within the array.
            float floats[16];
            TNML::vector_copy_values(value, 16, floats);
            std::string text = "vector";
            for (uint32_t i = 0; i < count && i < 16; ++i)
                text += " " + std::to_string(floats[i]);
            return text;
        }
        // The description is a copy that belongs to the caller, so its text is taken before it is
        // released.
        OBStringRef description = OBCopyDescription(value);
        std::string text = to_std(description);
        OBRelease(description);
        return text;
    }
    return "<no object>";
}

TEST(MarkupTypes, NumbersFromAttributesSetWhatTheirElementsSet)
{
    // Many rows are faulty on purpose, because the two forms must agree on warnings and errors as
    // well as on values. No expected value is written down: a row checks that attribute and
    // element give the same outcome, not that this outcome is right.
    const NumbersRow rows[] = {
        {"TNLayer", "bounds", "1cm 2 3in 4"},
        {"TNLayer", "bounds", "1 2"},                   // missing numbers are 0
        {"TNLayer", "bounds", "1 2 3 4 junk"},          // trailing characters warned about
        {"TNLayer", "position", " 10.5pt\n-20px "},
        {"TNLayer", "shadowOffset", "3 -3 9"},
        {"TNLayer", "opacity", "50%"},
        {"TNLayer", "opacity", "0.25 x"},
        {"TNLayer", "duration", "1:02:03"},
        {"TNLayer", "hidden", "0.5"},                    // a number: true when not 0
        {"TNLayer", "hidden", "false"},
        {"TNLayer", "edgeAntialiasingMask", "99999999999"},   // saturates at 32 bits
        {"TNLayer", "edgeAntialiasingMask", "-7 left"},
        {"TNLayer", "sortsSublayers", "yes"},
        {"TNLayer", "transform", "translate(10, 4) rotate(90deg) scale(1.5)"},
        {"TNLayer", "transform", "matrix(1 2 3 4 5 6)"},
        {"TNLayer", "transform", "spin(3)"},             // an error, the identity kept
        {"TNBasicAnimation", "duration", "250ms"},
        {"TNBasicAnimation", "repeatCount", "2.5"},
        {"TNBasicAnimation", "autoreverses", "true"},
        {"TNBasicAnimation", "speed", "x"},
        {"TNBasicAnimation", "beginTime", "1min"},
        {"TNLayer", "name", "  layer one "},
        {"TNLayer", "contentsGravity", "center"},
        {"TNBasicAnimation", "keyPath", "position"},
        {"TNBasicAnimation", "timingFunction", "easeIn"},
        {"TNBasicAnimation", "timingFunction", "0.1 0.2 0.3 0.4 junk"},
        {"TNBasicAnimation", "timingFunction", "noSuchCurve"},   // an error, no value set
        {"TNFilter filter=\"gaussianBlur\"", "inputRadius", "4px"},
        {"TNFilter filter=\"gaussianBlur\"", "inputClip", "1"},
        {"TNFilter filter=\"gaussianBlur\"", "inputPoint0", "1 2"},
    };
    for (const NumbersRow &row : rows) {
        const std::string element = row.element;
        // The closing tag must be the bare name, so the text is cut at the first blank: the filter
        // rows give "TNFilter". A row without a blank is kept whole, since find then returns npos.
        const std::string tag = element.substr(0, element.find(' '));
        std::string outcome[2];
        // Index 0 holds the outcome of the element form and index 1 that of the attribute form.
        for (int as_attribute = 0; as_attribute < 2; ++as_attribute) {
            const std::string body = as_attribute
                ? "<" + element + " " + row.key + "=\"" + row.text + "\"/>"
                : "<" + element + "><" + row.key + ">" + row.text + "</" + row.key + "></" + tag + ">";
            LogCapture log;
            Parser p;
            // The document is fed in a statement of its own, because the error, the log and the
            // object read in the next one exist only after it.
            const bool fed = p.feed(doc(body));
            outcome[as_attribute] = std::to_string(fed) + " [" + p.error() + "] [" + log.text() + "] " +
                                    read_back(p.result(), row.key);
        }
        // The outcome joins the return value, the error, the log and the properties, so a failure
        // prints everything that differs between the two forms.
        EXPECT_EQ(outcome[1], outcome[0]) << row.element << " " << row.key << "=" << row.text;
    }
}

// The animations element holds one child for each key, with the animation inside it. The entry
// with a string in it is no animation, and it must not make the parse fail. The compositingFilter
// element takes the filter attribute itself and needs no TNFilter inside.
TEST(MarkupTypes, AnimationsAndFiltersFromMarkup)
{
    Parser p;
    EXPECT_TRUE(p.feed(doc("<TNLayer><animations>"
                           "<fade><TNBasicAnimation keyPath=\"opacity\" duration=\"2\" autoreverses=\"true\">"
                           "<fromValue><real>0</real></fromValue><toValue><real>1</real></toValue>"
                           "<timingFunction>easeIn</timingFunction></TNBasicAnimation></fade>"
                           "<other><string>skipped</string></other>"
                           "</animations>"
                           "<compositingFilter filter=\"multiply\"/></TNLayer>")))
        << p.error();
    TNXLayerRef l = as_layer(p.result());
    ASSERT_NE(l, nullptr);
    EXPECT_NE(TNXLayerGetCompositingFilter(l), nullptr);
    Parser t;
    // The type attribute belongs to the transition here; it does not name a value type as it does
    // on a property element.
    t.feed(doc("<TNTransition type=\"fade\" duration=\"1\"/>"));
    auto transition = static_cast<TNXAnimationRef>(const_cast<void *>(t.result()));
    ASSERT_NE(transition, nullptr);
    EXPECT_EQ(to_std(TNXAnimationGetType(transition)), "fade");
    EXPECT_EQ(TNXAnimationGetDuration(transition), 1);
}

// The animations a layer keeps while it has no context, as "key=keyPath" in the order it will
// add them to a context.
using AnimationEntries = std::vector<std::string>;

// Reads the layer's own fields, since the animations have not gone to a context yet. They sit in
// one of two places: a single animation with its key, or a dictionary. Both are read, so a test
// need not know which one the layer chose. A null layer gives an empty list.
AnimationEntries pending_animations(TNXLayerRef layer)
{
    AnimationEntries entries;
    if (layer && layer->pending_animation)   // one animation waits without a dictionary
        entries.push_back(to_std(static_cast<OBStringRef>(layer->pending_key)) + "=" +
                          to_std(TNXAnimationGetKeyPath(static_cast<TNXAnimationRef>(const_cast<void *>(layer->pending_animation)))));
    if (!layer || !layer->pending_animations)
        return entries;
    // The callback can't capture the list, so it gets it through the last argument.
    OBDictionaryApplyFunction(layer->pending_animations, [](const void *key, const void *value, void *out) {
        auto animation = static_cast<TNXAnimationRef>(const_cast<void *>(value));
        static_cast<AnimationEntries *>(out)->push_back(to_std(static_cast<OBStringRef>(key)) + "=" +
                                                        to_std(TNXAnimationGetKeyPath(animation)));
    }, &entries);
    return entries;
}

// What a layer keeps when the entries (key, keyPath), in document order, go into a dictionary
// whose entries are then added to the layer in the dictionary's order.
AnimationEntries through_a_dictionary(const std::vector<std::pair<std::string, std::string>> &entries)
{
    OBMutableDictionaryRef dictionary = OBDictionaryCreateMutable(nullptr, 0, &kOBTypeDictionaryKeyCallBacks,
                                                                  &kOBTypeDictionaryValueCallBacks);
    for (const auto &[key, key_path] : entries) {
        OBStringRef name = cf(key.c_str());
        OBStringRef path = cf(key_path.c_str());
        TNXAnimationRef animation = TNXAnimationCreate(kTNXBasicAnimation);
        TNXAnimationSetKeyPath(animation, path);
        // Setting a key that is already there replaces its value: with "a" given twice, first for
        // position and then for opacity, one entry for opacity remains. This is how the expected
        // result gets its rule for duplicates.
        OBDictionarySetValue(dictionary, name, animation);
        // The dictionary holds its own references to the key and the animation, so the ones made
        // in this loop are given up at once.
        OBRelease(animation);
        OBRelease(path);
        OBRelease(name);
    }
    // The layer belongs to no context, so the animations added to it stay in its pending fields,
    // where they can be read back.
    TNXLayerRef layer = TNXLayerCreate(nullptr);
    OBDictionaryApplyFunction(dictionary, [](const void *key, const void *value, void *target) {
        TNXLayerAddAnimation(static_cast<TNXLayerRef>(target), static_cast<OBStringRef>(key),
                             static_cast<TNXAnimationRef>(const_cast<void *>(value)));
    }, layer);
    // The entries are copied out as strings, so they stay valid after the layer and the dictionary
    // are released.
    AnimationEntries kept = pending_animations(layer);
    OBRelease(layer);
    OBRelease(dictionary);
    return kept;
}

// Returns a std::string and not a literal, which lets the rows below join it to literals with +.
std::string basic(const char *key_path)
{
    return std::string("<TNBasicAnimation keyPath=\"") + key_path + "\"/>";
}

TEST(MarkupTypes, LayerAnimationsArriveAsThroughTheirDictionary)
{
    // The expected entries are given in document order and run through a real dictionary, because
    // the order in which a layer gets its animations follows the hashes of the keys and can't be
    // written down here.
    struct Row {
        const char *name;
        std::string animations;   // the layer's animations property, element or attribute
        std::vector<std::pair<std::string, std::string>> entries;
        // A piece of text that the log must contain, or "" when nothing at all may be logged.
        const char *warnings;
    };
    // The rows go through the ways to write the property: plain, typed, with an id, with p
    // elements, with a reference, and with entries to be dropped. A string in place of an
    // animation is dropped without a word, while an entry with no value at all is warned about. In
    // "same key twice" the later animation wins.
    const Row rows[] = {
        {"one", "<animations><move>" + basic("position") + "</move></animations>", {{"move", "position"}}, ""},
        {"several", "<animations><a>" + basic("position") + "</a><b>" + basic("opacity") + "</b><c>" +
                        basic("bounds") + "</c><d>" + basic("transform") + "</d></animations>",
         {{"a", "position"}, {"b", "opacity"}, {"c", "bounds"}, {"d", "transform"}}, ""},
        {"same key twice", "<animations><a>" + basic("position") + "</a><a>" + basic("opacity") + "</a></animations>",
         {{"a", "position"}, {"a", "opacity"}}, ""},
        {"p elements", "<animations><p key=\"x\">" + basic("hidden") + "</p><p key=\"y\">" + basic("speed") +
                           "</p></animations>",
         {{"x", "hidden"}, {"y", "speed"}}, ""},
        {"typed", "<animations type=\"TBDictionary\"><a>" + basic("position") + "</a></animations>",
         {{"a", "position"}}, ""},
        {"with id", "<animations id=\"all\"><a>" + basic("position") + "</a></animations>", {{"a", "position"}}, ""},
        {"no animation", "<animations><a><string>text</string></a></animations>", {}, ""},
        {"animation after a string", "<animations><a><string>text</string></a><b>" + basic("opacity") +
                                         "</b></animations>",
         {{"b", "opacity"}}, ""},
        {"empty", "<animations/>", {}, ""},
        {"empty entry", "<animations><a/>" + std::string("</animations>"), {},
         "Undefined property value for key `a'"},
        {"reference to an earlier entry", "<animations><a><TNBasicAnimation id=\"m\" keyPath=\"position\"/></a>"
                                          "<b object=\"m\"/></animations>",
         {{"a", "position"}, {"b", "position"}}, ""},
        {"unknown attribute", "<animations speed=\"2\"><a>" + basic("position") + "</a></animations>",
         {{"a", "position"}}, "Ignoring untyped attribute `speed'"},
    };
    for (const Row &row : rows) {
        // The capture is made anew for each row, so a warning from one row can't satisfy or spoil
        // the next.
        LogCapture log;
        Parser p;
        EXPECT_TRUE(p.feed(doc("<TNLayer>" + row.animations + "</TNLayer>"))) << row.name << ": " << p.error();
        // Both sides are lists, so the order has to match as well as the entries.
        EXPECT_EQ(pending_animations(as_layer(p.result())), through_a_dictionary(row.entries)) << row.name;
        const std::string warnings = log.text();
        // Looks at the first character, which is the terminator for an empty text.
        if (*row.warnings)
            EXPECT_NE(warnings.find(row.warnings), std::string::npos) << row.name << ": " << warnings;
        else
            EXPECT_EQ(warnings, "") << row.name;
    }
}

TEST(MarkupTypes, AnimationsDictionaryWithAnIdServesLaterReferences)
{
    Parser p;
    // The first layer defines the dictionary under an id and the second names it with an object
    // attribute. So the dictionary must exist as an object of its own and keep its entries after
    // the first layer has taken the animations.
    ASSERT_TRUE(p.feed(doc("<TNLayer><sublayers>"
                           "<TNLayer><animations id=\"shared\"><a>" + basic("position") + "</a><b>" +
                           basic("opacity") + "</b></animations></TNLayer>"
                           "<TNLayer><animations object=\"shared\"/></TNLayer>"
                           "</sublayers></TNLayer>")))
        << p.error();
    // Asks the parser for the object by its id, which must be a real dictionary with both entries
    // and not just the layer's share of them.
    OBTypeRef shared = p.object("shared");
    ASSERT_NE(shared, nullptr);
    ASSERT_EQ(OBGetTypeID(shared), OBDictionaryGetTypeID());
    EXPECT_EQ(OBDictionaryGetCount(static_cast<OBDictionaryRef>(shared)), 2);
    OBArrayRef sublayers = TNXLayerGetSublayers(as_layer(p.result()));
    ASSERT_EQ(OBArrayGetCount(sublayers), 2);
    // Both layers are compared with the same expected list, so the reference must give the same
    // animations in the same order as the definition.
    const AnimationEntries expected = through_a_dictionary({{"a", "position"}, {"b", "opacity"}});
    for (OBIndex i = 0; i < 2; ++i)
        EXPECT_EQ(pending_animations(as_layer(OBArrayGetValueAtIndex(sublayers, i))), expected) << i;
}

// Short texts that recur share one string; every element still reads back its own text, whether
// it recurs, evicts another or is too long to share.
TEST(MarkupTypes, RepeatedStringValuesReadBackEach)
{
    // Three equal rounds of 40 names, so each one recurs after 39 others. Each fifth name is long,
    // from 20 to 55 characters. The others are "n" with i * 7 % 40, which differs for each i
    // because 7 and 40 have no common factor: 1 gives "n7" and 6 gives "n2".
    std::vector<std::string> names;
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 40; ++i)
            names.push_back(i % 5 == 0 ? std::string(20 + i, char('a' + i % 26)) : "n" + std::to_string(i * 7 % 40));
    // An empty name must read back as an empty string, not as a missing one, which to_std would
    // show as "<null>".
    names.push_back("");
    // Three characters in five bytes of UTF-8, so a length counted in characters would cut it
    // short.
    names.push_back("\xc3\xa9t\xc3\xa9");
    names.push_back(std::string(23, 'x'));
    names.push_back(std::string(24, 'x'));
    std::string body;
    // Odd entries are written as attributes and even ones as elements, so one document mixes both
    // ways to a string. As a round has 40 names, each name keeps the same form in all three
    // rounds.
    for (size_t i = 0; i < names.size(); ++i)
        body += i % 2 ? "<TNLayer name=\"" + names[i] + "\"/>" : "<TNLayer><name>" + names[i] + "</name></TNLayer>";
    Parser p;
    ASSERT_TRUE(p.feed(doc("<TNLayer><sublayers>" + body + "</sublayers></TNLayer>"))) << p.error();
    OBArrayRef sublayers = TNXLayerGetSublayers(as_layer(p.result()));
    // The counts must agree first, since the loop below uses the index of a name as that of its
    // sublayer.
    ASSERT_EQ(size_t(OBArrayGetCount(sublayers)), names.size());
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(to_std(TNXLayerGetName(as_layer(OBArrayGetValueAtIndex(sublayers, OBIndex(i))))), names[i]) << i;
}

TEST(MarkupTypes, AnimationsOfADocumentCutShortAreNotAdded)
{
    // The first text ends between two entries, after a complete one, and the second inside an
    // entry that has been opened but has no value yet.
    for (const char *cut : {"<tnml><TNLayer><animations><a><TNBasicAnimation keyPath=\"position\"/></a>",
                            "<tnml><TNLayer><animations><a><TNBasicAnimation keyPath=\"position\"/></a><b>"}) {
        Parser p;
        // A document that merely stops is no error: the parser accepts the piece, as more text
        // could follow.
        EXPECT_TRUE(p.feed(cut)) << p.error();
        // The layer's element has not been closed, so no result is handed out, although one of its
        // animations was read in full.
        EXPECT_EQ(p.result(), nullptr) << cut;
    }
}

} // namespace
