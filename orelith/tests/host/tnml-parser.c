/* A C host of the markup loader: public headers and exported functions only. */

#include <Orelith/TNXTNMLParser.h>
#include <Orelith/TNXLayer.h>
#include <Orelith/TNXLayerAppearance.h>

#include <Obrion/OBArray.h>
#include <Obrion/OBDictionary.h>
#include <Obrion/OBString.h>

#include <stdio.h>
#include <string.h>

/* Feeds one small markup document to a single parser, checks the layer tree it yields, then gives
   the same parser a document it must reject. A failed check is printed and counted in `failures`
   without ending the run, and that count decides the exit status. The layer and the error are read
   through the parser and not released here; main releases only the parser and the two strings it
   creates. */
static int failures = 0;

#define CHECK(condition)                                                        \
    do {                                                                        \
        if (!(condition)) {                                                     \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            ++failures;                                                         \
        }                                                                       \
    } while (0)

int main(void)
{
    static const char document[] =
        "<tnml xmlns=\"" kTNXTNMLNamespaceURI "\"><TNLayer id=\"root\" bounds=\"0 0 100 50\" opacity=\"0.5\">"
        "<sublayers><TNLayer name=\"child\"/></sublayers></TNLayer></tnml>";
    TNXTNMLParserRef parser = TNXTNMLParserCreate();
    CHECK(parser != NULL);
    CHECK(OBGetTypeID(parser) == TNXTNMLParserGetTypeID());
    CHECK(TNXTNMLParserParseBytes(parser, document, (uint32_t)strlen(document)));
    CHECK(TNXTNMLParserGetError(parser) == NULL);
    TNXLayerRef layer = (TNXLayerRef)TNXTNMLParserGetResult(parser);
    CHECK(layer != NULL && OBGetTypeID(layer) == TNXLayerGetTypeID());
    /* 0.5 has an exact binary form, so comparing floats with == is sound here. */
    CHECK(TNXLayerGetOpacity(layer) == 0.5f);
    CHECK(TNXLayerGetBounds(layer).size.width == 100);
    CHECK(OBArrayGetCount(TNXLayerGetSublayers(layer)) == 1);
    OBStringRef id = OBStringCreateWithCString(NULL, "root", kOBStringEncodingUTF8);
    /* Compares pointers: the id lookup must give the very object returned as the result, not an
       equal copy. */
    CHECK(TNXTNMLParserGetObject(parser, id) == (OBTypeRef)layer);
    OBRelease(id);

    /* A bad document: an error of the markup domain, nothing built. */
    OBStringRef bad = OBStringCreateWithCString(NULL, "<x/>", kOBStringEncodingUTF8);
    /* Reuses the parser that has just succeeded, so its error must go from NULL to set. */
    CHECK(!TNXTNMLParserParseString(parser, bad));
    OBRelease(bad);
    OBErrorRef error = TNXTNMLParserGetError(parser);
    CHECK(error != NULL && OBErrorGetCode(error) == 1);
    OBRelease(parser);
    if (failures == 0)
        printf("tnml-parser host: all checks passed\n");
    return failures == 0 ? 0 : 1;
}
