/* A C host of libobrion: registers a class, builds strings, numbers, containers, URLs and errors,
 * and checks ownership through finalizer counts. Exits non-zero at the first failed check. */
#include <Obrion/Obrion.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "host-check.h"

/* Defines a small runtime class whose finalizer adds one to a counter held by the test, then uses
   that counter to see exactly when direct releases and container releases drop the last reference.
   The class is registered when the first widget is created, so a test calls widget_create before
   it reads gWidgetType. The remaining tests need no widget: they cover number equality, string
   formatting, URL resolution, a failed load and an error object. */
typedef struct Widget
{
    /* Must stay the first member, so that a pointer to the widget is also a pointer to its runtime
       header. */
    OBRuntimeBase base;
    /* Borrowed from the test that makes the widget; it must outlive the widget, because the
       finalizer writes through it. */
    int* finalized;
    int size;
} Widget;

static void widget_finalize(OBTypeRef object)
{
    ++*((const Widget*)object)->finalized;
}

static OBStringRef widget_description(OBTypeRef object)
{
    return OBStringCreateWithFormat(OBGetAllocator(object), NULL, OBSTR("<Widget %p>"), object);
}

static OBStringRef widget_formatting_description(OBTypeRef object, OBDictionaryRef options)
{
    (void)options;
    return widget_description(object);
}

/* Filled in by position, so the callbacks have to keep the order of the record's fields. */
static const OBRuntimeClassRecord kWidgetClass = {0, "Widget", NULL, NULL, widget_finalize, NULL, NULL, widget_formatting_description, widget_description};
static OBTypeID gWidgetType;

static Widget* widget_create(int* finalized, int size)
{
    /* A static starts at zero, and this comparison relies on that to register the class once and
       reuse its type afterwards. */
    if (gWidgetType == kOBNotATypeID)
        gWidgetType = _OBRuntimeRegisterClass(&kWidgetClass);
    /* The size passed is only what Widget adds after its runtime header. */
    Widget* widget = (Widget*)_OBRuntimeCreateInstance(NULL, gWidgetType, sizeof(Widget) - sizeof(OBRuntimeBase));
    if (widget)
    {
        widget->finalized = finalized;
        widget->size = size;
    }
    return widget;
}

static void test_classes(void)
{
    int finalized = 0;
    Widget* widget = widget_create(&finalized, 3);
    CHECK(widget != NULL && OBGetTypeID(widget) == gWidgetType);
    CHECK(OBRetain(widget) == widget);
    /* Creation and the retain make two references; this drops one, so the finalizer must not have
       run yet. */
    OBRelease(widget);
    CHECK(finalized == 0);

    char expected[64];
    snprintf(expected, sizeof expected, "<Widget %p>", (void*)widget);
    OBStringRef description = OBCopyDescription(widget);
    CHECK(strcmp(OBStringGetCStringPtr(description, kOBStringEncodingUTF8), expected) == 0);
    OBRelease(description);

    OBRelease(widget);
    CHECK(finalized == 1);
}

static void test_containers(void)
{
    int finalized = 0;
    Widget* widget = widget_create(&finalized, 1);

    OBMutableArrayRef retaining = OBArrayCreateMutable(NULL, 0, &kOBTypeArrayCallBacks);
    /* Without callbacks this array stores the bare pointer and takes no reference. */
    OBMutableArrayRef plain = OBArrayCreateMutable(NULL, 0, NULL);
    OBMutableDictionaryRef dictionary = OBDictionaryCreateMutable(NULL, 0, &kOBTypeDictionaryKeyCallBacks, &kOBTypeDictionaryValueCallBacks);
    OBMutableSetRef set = OBSetCreateMutable(NULL, 0, &kOBTypeSetCallBacks);
    OBArrayAppendValue(retaining, widget);
    OBArrayAppendValue(plain, widget);
    OBDictionarySetValue(dictionary, OBSTR("widget"), widget);
    OBSetAddValue(set, widget);
    /* Adding the same widget twice leaves one entry, and so a single reference held by the set. */
    OBSetAddValue(set, widget);
    CHECK(OBSetGetCount(set) == 1);
    /* The array with callbacks, the dictionary and the set now hold the three remaining
       references. */
    OBRelease(widget);
    CHECK(finalized == 0);

    OBRelease(retaining);
    OBRelease(dictionary);
    CHECK(finalized == 0);
    /* Has to come before the set is emptied, while the set's reference still keeps the widget
       alive. */
    CHECK(OBArrayGetValueAtIndex(plain, 0) == widget);
    OBSetRemoveAllValues(set);
    CHECK(finalized == 1);
    OBRelease(plain);
    OBRelease(set);
}

static void test_values(void)
{
    int32_t one = 1;
    double oneReal = 1.0;
    OBNumberRef a = OBNumberCreate(NULL, kOBNumberSInt32Type, &one);
    OBNumberRef b = OBNumberCreate(NULL, kOBNumberDoubleType, &oneReal);
    /* Equal numbers must hash alike whatever type they were made from, or they would fail as
       dictionary keys. */
    CHECK(OBEqual(a, b) && OBHash(a) == OBHash(b));
    float asFloat = 0;
    CHECK(OBNumberGetValue(a, kOBNumberFloatType, &asFloat) && asFloat == 1.0f);
    OBRelease(a);
    OBRelease(b);

    OBStringRef text = OBStringCreateWithFormat(NULL, NULL, OBSTR("%s=%d"), "x", 5);
    char buffer[8];
    CHECK(OBStringGetCString(text, buffer, sizeof buffer, kOBStringEncodingDefault8Bit) && strcmp(buffer, "x=5") == 0);
    CHECK(OBEqual(text, OBSTR("x=5")));
    OBRelease(text);
    CHECK(OBBooleanGetValue(kOBBooleanTrue) && OBGetTypeID(kOBNull) == OBNullGetTypeID());
}

static void test_urls_and_errors(void)
{
    const char* baseText = "file:///doc/layers/scene.tnml";
    OBURLRef base = OBURLCreateWithBytes(NULL, (const uint8_t*)baseText, (OBIndex)strlen(baseText), kOBStringEncodingUTF8, NULL);
    OBURLRef image = OBURLCreateWithBytes(NULL, (const uint8_t*)"../art/a.png", 12, kOBStringEncodingUTF8, base);
    CHECK(strcmp(OBStringGetCStringPtr(OBURLGetString(image), kOBStringEncodingUTF8), "file:///doc/art/a.png") == 0);
    OBURLRef folder = OBURLCreateCopyDeletingLastPathComponent(NULL, base);
    CHECK(strcmp(OBStringGetCStringPtr(OBURLGetString(folder), kOBStringEncodingUTF8), "file:///doc/layers/") == 0);

    OBDataRef data = NULL;
    int32_t error = 0;
    /* Expects no file at /doc/art/a.png on the machine running the test. */
    CHECK(!OBURLCreateDataAndPropertiesFromResource(NULL, image, &data, NULL, NULL, &error));
    CHECK(data == NULL && error == kOBURLResourceNotFoundError);

    const void* keys[] = {OBSTR("message")};
    const void* values[] = {OBSTR("Failed to load image")};
    OBDictionaryRef info = OBDictionaryCreate(NULL, keys, values, 1, &kOBTypeDictionaryKeyCallBacks, &kOBTypeDictionaryValueCallBacks);
    OBErrorRef failure = OBErrorCreate(NULL, OBSTR("TNML"), 1, info);
    CHECK(OBErrorGetCode(failure) == 1 && OBEqual(OBErrorGetDomain(failure), OBSTR("TNML")));
    OBRelease(info);
    OBRelease(failure);
    OBRelease(folder);
    OBRelease(image);
    OBRelease(base);
}

int main(void)
{
    test_classes();
    test_containers();
    test_values();
    test_urls_and_errors();
    return host_check_status();
}
