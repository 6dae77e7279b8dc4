// Every call of the C interface that makes a new object, driven through each allocation it makes
// failing in turn (operator new, and the C heap and the base-object library's instances as the
// library's own code calls them: failing-malloc.cpp): the call gives null or a whole object,
// leaves no render object behind, and never crashes.
#include "../ogl/dx9-test-support.h"
#include "failing-new.h"
#include "render/model/object.h"
#include "x-log.h"

#include <d3d9/recording-device.h>
#include <Orelith/TNBackingStore.h>
#include <Orelith/TNImageProvider.h>
#include <Orelith/TNImageQueue.h>
#include <Orelith/TNRender.h>
#include <Orelith/TNRenderContext.h>
#include <Orelith/TNRenderOGL.h>
#include <Orelith/TNRenderUpdate.h>
#include <Orelith/TNXAnimation.h>
#include <Orelith/TNXContext.h>
#include <Orelith/TNXConversion.h>
#include <Orelith/TNXFilter.h>
#include <Orelith/TNXLayer.h>
#include <Orelith/TNXLayerAppearance.h>
#include <Orelith/TNXTNMLParser.h>
#include <Dravia/DRColor.h>
#include <Dravia/DRImage.h>
#include <Dravia/DRPath.h>
#include <Dravia/DRRegion.h>
#include <Obrion/OBArray.h>
#include <Obrion/OBNumber.h>
#include <Obrion/OBString.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using FailingNew::during;
using FailingNew::for_each_failure;

namespace {

using LiveCounts = std::array<int32_t, TN::Render::kObjectTypeCount>;

// Takes one reading per render object type, so that drive can name the type that was left behind.
// The counters are read one after another, so two readings compare well only when nothing else
// makes or releases render objects in between.
LiveCounts live_render_objects()
{
    LiveCounts counts;
    for (size_t type = 0; type < counts.size(); ++type)
        counts[type] = TN::Render::live_object_counts[type].load();
    return counts;
}

// What TNRenderShow prints for a render object.
std::string shown(const void *object)
{
    // open_memstream allocates this buffer and settles its address and length when the stream is
    // flushed or closed. The text may therefore be read only after fclose, and the buffer has to
    // be given back with free.
    char *bytes = nullptr;
    size_t length = 0;
    std::FILE *stream = open_memstream(&bytes, &length);
    std::FILE *previous = x_log_set_stream(stream);
    TNRenderShow(const_cast<void *>(object));
    // The log goes back to its former stream before the temporary one is closed, so it never
    // points at a closed FILE.
    x_log_set_stream(previous);
    std::fclose(stream);
    std::string text(bytes, length);
    std::free(bytes);
    return text;
}

// A creating call: `make` is the call; `whole` tells whether what it made is complete, and
// `release` gives it back. `prepare` and `clean_up` (optional) run with memory to spare before and
// after each attempt, to make and release what the call takes when the call keeps something for
// it (a render image for a graphics-library image).
struct Case {
    const char *name;
    // Gives null when the call failed. It is run under failing allocations, so only the call under
    // test belongs in it; anything else it needs goes into prepare.
    std::function<const void *()> make;
    // Called once for each object made, so it must match the kind of reference the call hands out:
    // OBRelease, TNRenderRelease, or a destroy or region call.
    std::function<void(const void *)> release;
    // Is given only objects that are not null, and runs with memory to spare, so it may itself
    // call things that allocate.
    std::function<bool(const void *)> whole;
    // The empty default lets drive call both hooks without testing them; calling an empty
    // std::function would throw.
    std::function<void()> prepare = [] {};
    std::function<void()> clean_up = [] {};
};

// A reference of the kind the caller names, from the untyped one the cases pass round.
template <class Ref> Ref as(const void *object)
{
    // The cast from void is unchecked: the caller must name the kind the object really has, or the
    // wrong type is read with no complaint from the compiler.
    return static_cast<Ref>(const_cast<void *>(object));
}

void release_render_object(const void *object) { TNRenderRelease(const_cast<void *>(object)); }
void release_base_object(const void *object) { OBRelease(object); }

// Drives the case through every allocation its call makes, failing each in turn.
void drive(const Case &c)
{
    SCOPED_TRACE(c.name);
    // Once with memory to spare, so that what the process makes on first use exists.
    c.prepare();
    // This run also checks the case itself: a call that fails, or a whole that refuses a good
    // object, ends here. The ASSERT macros return from drive alone, so the test that called it
    // goes on with its next case.
    const void *first = c.make();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(c.whole(first));
    c.release(first);
    c.clean_up();
    // Taken after the first object is released, so that render objects the process keeps from
    // first use are part of the baseline and are not counted as left behind.
    const LiveCounts before = live_render_objects();
    for_each_failure([&](long n, bool &failed) {
        c.prepare();
        // Only c.make runs with allocation n failing; prepare, whole, release and clean_up run
        // outside it. The flag failed then tells whether an allocation was made to fail, which
        // decides below whether null is an allowed answer.
        const void *made = during(n, failed, c.make);
        if (made) {
            // An object is accepted even when an allocation failed, since the call may do without
            // it, but then it must pass the same check as one made with memory to spare.
            EXPECT_TRUE(c.whole(made)) << "an incomplete object with allocation " << n << " failing";
            c.release(made);
        } else {
            // Null is right only as the answer to a failed allocation. Without one, the call gave
            // up for some other reason.
            EXPECT_TRUE(failed) << "null with memory to spare";
        }
        c.clean_up();
        // Counted after clean_up as well as release, because what prepare made can hold render
        // objects of its own, as a filter keeps its render filter. The baseline is not renewed
        // between attempts: one object left at n = 3 also shows at 4, 5 and so on, so the first
        // number reported is the one to look at.
        const LiveCounts after = live_render_objects();
        for (size_t type = 0; type < after.size(); ++type)
            EXPECT_EQ(after[type], before[type])
                << TN::Render::type_name(uint32_t(type)) << " objects left with allocation " << n << " failing";
    });
}

// A render object made by `make` is whole when it prints as the one made with memory to spare.
std::function<bool(const void *)> shown_as(const std::function<const void *()> &make)
{
    // The model object is made at once, when shown_as is called and not when the check runs, so
    // whatever make needs must exist by then. Only its text is kept, by value, and the object is
    // released before the attempts begin. The check suits objects that print the same each time
    // they are made.
    const void *expected = make();
    const std::string text = expected ? shown(expected) : std::string("(nothing made)");
    release_render_object(expected);
    return [text](const void *made) { return shown(made) == text; };
}

OBNumberRef number(float value)
{
    // The caller owns the number and must release it.
    return OBNumberCreate(nullptr, kOBNumberFloat32Type, &value);
}

// An array of count numbers 0, 1, 2 ...
OBArrayRef numbers(int count)
{
    std::vector<const void *> values;
    for (int i = 0; i < count; ++i)
        values.push_back(number(float(i)));
    // The array holds its elements through its callbacks, so the references made above are
    // released below and the numbers live as long as the array does.
    OBArrayRef array = OBArrayCreate(nullptr, values.data(), OBIndex(values.size()), &kOBTypeArrayCallBacks);
    for (const void *value : values)
        OBRelease(value);
    return array;
}

DRColorRef color(DRFloat red, DRFloat green, DRFloat blue, DRFloat alpha)
{
    DRColorSpaceRef rgb = DRColorSpaceCreateDeviceRGB();
    // Alpha comes after the three colour components, so a device RGB colour takes four values.
    const DRFloat components[4] = {red, green, blue, alpha};
    DRColorRef made = DRColorCreate(rgb, components);
    DRColorSpaceRelease(rgb);
    return made;
}

// A 32-bit premultiplied-first image of width x height over pixels the caller keeps.
DRImageRef image(std::vector<uint32_t> &pixels, size_t width, size_t height)
{
    // Refilling the vector can move its storage, so an image made earlier over the same vector
    // must be gone before this runs again. For 16 x 16 it holds 256 pixels, 1024 bytes, in rows of
    // 64 bytes. The top byte of each pixel is an alpha of 0xff, so premultiplying leaves the
    // colours as they are.
    pixels.assign(width * height, 0xff336699u);
    DRColorSpaceRef rgb = DRColorSpaceCreateDeviceRGB();
    // The last argument, the release callback, is null: the provider does not own the pixels, so
    // the vector must outlive the image and keep its size.
    DRDataProviderRef provider =
        DRDataProviderCreateWithData(nullptr, pixels.data(), pixels.size() * sizeof(uint32_t), nullptr);
    DRImageRef made = DRImageCreate(width, height, 8, 32, width * 4, rgb,
                                    kDRImageAlphaPremultipliedFirst | kDRBitmapByteOrder32Little, provider, nullptr,
                                    true, 0);
    DRDataProviderRelease(provider);
    DRColorSpaceRelease(rgb);
    return made;
}

// A layer with what its conversion copies: geometry, colours, contents, a filter, a name, 40
// sublayers (an array of more than 200 bytes) and a mask.
TNXLayerRef populated_layer(DRImageRef contents)
{
    TNXLayerRef layer = TNXLayerCreate(nullptr);
    TNXLayerSetBounds(layer, DRRectMake(0, 0, 120, 80));
    TNXLayerSetPosition(layer, DRPointMake(60, 40));
    DRColorRef background = color(0.2f, 0.4f, 0.6f, 1);
    TNXLayerSetBackgroundColor(layer, background);
    DRColorRef shadow = color(0, 0, 0, 0.5f);
    TNXLayerSetShadowColor(layer, shadow);
    TNXLayerSetContents(layer, contents);
    TNXLayerSetName(layer, OBSTR("a layer with a name long enough to be copied to the heap"));
    TNXFilterRef blur = TNXFilterCreate(OBSTR("gaussianBlur"));
    OBNumberRef radius = number(3);
    TNXFilterSetValue(blur, OBSTR("inputRadius"), radius);
    // The address of blur serves as an array of one element, which is why it needs the casts. The
    // filter is given its radius before it goes into the array.
    OBArrayRef filters = OBArrayCreate(nullptr, const_cast<const void **>(reinterpret_cast<void **>(&blur)), 1, &kOBTypeArrayCallBacks);
    TNXLayerSetFilters(layer, filters);
    for (int i = 0; i < 40; ++i) {
        TNXLayerRef sublayer = TNXLayerCreate(nullptr);
        // The widths run from 10 to 49, so no two sublayers have the same bounds.
        TNXLayerSetBounds(sublayer, DRRectMake(0, 0, 10 + i, 10));
        // The index equals the number of sublayers already there, so each one goes to the end.
        TNXLayerInsertSublayer(layer, sublayer, uint32_t(i));
        OBRelease(sublayer);
    }
    TNXLayerRef mask = TNXLayerCreate(nullptr);
    TNXLayerSetMask(layer, mask);
    OBRelease(mask);
    // The layer keeps what it was given, so the local references go here; those of the sublayers
    // and the mask are already gone. contents is left out because it belongs to the caller, as
    // does the returned layer.
    for (const void *object : {static_cast<const void *>(background), static_cast<const void *>(shadow),
                               static_cast<const void *>(blur), static_cast<const void *>(radius),
                               static_cast<const void *>(filters)})
        OBRelease(object);
    return layer;
}

TEST(CreatingCallsAllocFailure, InterfaceObjectsAreMadeWholeOrNotAtAll)
{
    // The vector case reads this array by reference both when it makes the vector and when it
    // checks it, so it must outlive the loop that drives the cases.
    const float values[6] = {1, 2, 3, 4, 5, 6};
    const Case cases[] = {
        {"layer", [] { return static_cast<const void *>(TNXLayerCreate(nullptr)); }, release_base_object,
         [](const void *made) { return TNXLayerGetOpacity(as<TNXLayerRef>(made)) == 1; }},
        {"transform layer", [] { return static_cast<const void *>(TNXLayerCreate(kTNXTransformLayer)); }, release_base_object,
         [](const void *made) { return OBEqual(TNXLayerGetClass(as<TNXLayerRef>(made)), kTNXTransformLayer); }},
        {"basic animation", [] { return static_cast<const void *>(TNXAnimationCreate(kTNXBasicAnimation)); },
         release_base_object,
         [](const void *made) { return TNXAnimationIsEnabled(as<TNXAnimationRef>(made)); }},
        {"transition", [] { return static_cast<const void *>(TNXAnimationCreate(kTNXTransition)); }, release_base_object,
         [](const void *made) { return OBEqual(TNXAnimationGetClass(as<TNXAnimationRef>(made)), kTNXTransition); }},
        {"context", [] { return static_cast<const void *>(TNXContextCreate(nullptr)); }, release_base_object,
         [](const void *made) {
             // A context counts as whole only with both its render context and its colour space.
             // One made without either would not be null, yet would fail its users later.
             auto *context = as<TNXContextRef>(made);
             return TNXContextGetRenderContext(context) != nullptr && TNXContextGetColorSpace(context) != nullptr;
         }},
        {"filter", [] { return static_cast<const void *>(TNXFilterCreate(OBSTR("gaussianBlur"))); }, release_base_object,
         [](const void *made) { return OBEqual(TNXFilterGetType(as<TNXFilterRef>(made)), OBSTR("gaussianBlur")); }},
        {"timing function", [] { return static_cast<const void *>(TNXTimingFunctionCreate(0.1f, 0.2f, 0.3f, 0.4f)); },
         release_base_object,
         [](const void *made) { return TNXTimingFunctionGetControlPoint(as<TNXTimingFunctionRef>(made), 3) == 0.4f; }},
        {"vector", [&] { return static_cast<const void *>(TNXVectorCreate(6, values)); }, release_base_object,
         [&](const void *made) {
             // Starts as zeros, so a copy that writes nothing, or stops early, differs from 1 to
             // 6.
             float copied[6] = {};
             TNXVectorCopyValues(as<TNXVectorRef>(made), 6, copied);
             return TNXVectorGetCount(as<TNXVectorRef>(made)) == 6 && std::equal(copied, copied + 6, values);
         }},
        {"rectangle vector", [] { return static_cast<const void *>(TNXVectorCreateRect(DRRectMake(1, 2, 3, 4))); },
         release_base_object,
         [](const void *made) { return DRRectEqualToRect(TNXVectorGetRect(as<TNXVectorRef>(made)), DRRectMake(1, 2, 3, 4)); }},
        {"backing store", [] { return static_cast<const void *>(TNBackingStoreCreate()); }, release_base_object,
         [](const void *made) { return !TNBackingStoreIsVolatile(as<TNBackingStoreRef>(made)); }},
        {"image provider", [] { return static_cast<const void *>(TNImageProviderCreate(256, 128, 64, 64, 8, 0, 0, 0)); },
         release_base_object,
         [](const void *made) { return TNImageProviderGetLODCount(as<TNImageProviderRef>(made)) == 8; }},
        {"image queue", [] { return static_cast<const void *>(TNImageQueueCreate(64, 32, 4)); }, release_base_object,
         [](const void *made) { return TNImageQueueGetCapacity(as<TNImageQueueRef>(made)) == 4; }},
        {"markup parser", [] { return static_cast<const void *>(TNXTNMLParserCreate()); }, release_base_object,
         [](const void *made) {
             // A parser has little to look at when new, so it is tried out instead: it must parse
             // a document of one layer and have a result. This runs after the failing call, with
             // memory to spare.
             auto *parser = as<TNXTNMLParserRef>(made);
             return TNXTNMLParserParseString(parser, OBSTR("<tnml xmlns=\"" kTNXTNMLNamespaceURI "\"><TNLayer/></tnml>")) &&
                    TNXTNMLParserGetResult(parser) != nullptr;
         }},
    };
    for (const Case &c : cases)
        drive(c);
}

// The render objects the object interface converts its values to.
TEST(CreatingCallsAllocFailure, RenderCopiesAreMadeWholeOrNotAtAll)
{
    // The image reads these pixels in place, so the vector must stay unchanged until contents is
    // released at the end of the test.
    std::vector<uint32_t> pixels;
    DRImageRef contents = image(pixels, 16, 16);
    TNXLayerRef layer = populated_layer(contents);

    // Values of more than 200 bytes as render objects: 64 numbers, 64 floats.
    OBArrayRef many = numbers(64);
    // 64 floats of 4 bytes are 256 bytes, over the 200 named above.
    const std::vector<float> floats64(64, 0.25f);
    TNXVectorRef vector64 = TNXVectorCreate(64, floats64.data());
    // The same vector three times gives an array whose elements are each large, so a failure can
    // come at the second or third element, when earlier ones are already converted and have to be
    // given back.
    const void *vectors[3] = {vector64, vector64, vector64};
    OBArrayRef large_values = OBArrayCreate(nullptr, vectors, 3, &kOBTypeArrayCallBacks);

    TNXAnimationRef basic = TNXAnimationCreate(kTNXBasicAnimation);
    TNXAnimationSetKeyPath(basic, OBSTR("sublayerTransform"));
    OBNumberRef to = number(1);
    // From is a vector of 64 floats and to is a plain number. They need not match, since nothing
    // is animated here; each is only converted, so one animation covers both kinds of value.
    TNXAnimationSetFromValue(basic, vector64);
    TNXAnimationSetToValue(basic, to);
    TNXAnimationSetDuration(basic, 2);
    TNXAnimationRef keyframe = TNXAnimationCreate(kTNXKeyframeAnimation);
    TNXAnimationSetKeyPath(keyframe, OBSTR("position.x"));
    TNXAnimationSetValues(keyframe, many);
    TNXAnimationRef group = TNXAnimationCreate(kTNXAnimationGroup);
    // The group holds the two animations above, so converting it also converts them, and a failure
    // inside a member has to undo the group around it.
    const void *members[2] = {basic, keyframe};
    OBArrayRef animations = OBArrayCreate(nullptr, members, 2, &kOBTypeArrayCallBacks);
    TNXAnimationSetAnimations(group, animations);

    // A filter keeps its render filter until it changes: each attempt has a new one, with 60
    // parameters (keys and values of more than 200 bytes) and a vector of 64 floats among them.
    TNXFilterRef filter = nullptr;
    // Writes the variable filter, which the render filter case reads by reference. It must run
    // before each call of that case, and release_filter after it, or a filter is lost.
    auto make_filter = [&] {
        filter = TNXFilterCreate(OBSTR("colorMatrix"));
        // Sets input0 to input58, 59 parameters; inputMatrix below makes the sixtieth.
        for (int i = 0; i < 59; ++i) {
            OBNumberRef amount = number(float(i));
            OBStringRef key = OBStringCreateWithFormat(nullptr, nullptr, OBSTR("input%d"), i);
            TNXFilterSetValue(filter, key, amount);
            OBRelease(key);
            OBRelease(amount);
        }
        TNXFilterSetValue(filter, OBSTR("inputMatrix"), vector64);
    };
    auto release_filter = [&] {
        OBRelease(filter);
        filter = nullptr;
    };

    OBNumberRef one = number(1);
    DRColorRef orange = color(1, 0.5f, 0, 1);
    const float floats[6] = {1, 2, 3, 4, 5, 6};
    TNXVectorRef vector = TNXVectorCreate(6, floats);
    // The path is finished before the first copy is taken and not changed afterwards, so each copy
    // prints the same as the model.
    DRMutablePathRef path = DRPathCreateMutable();
    for (int i = 0; i < 20; ++i)
        DRPathAddRect(path, nullptr, DRRectMake(i, i, 5, 5));

    // Turns a call that gives void * into the make function a Case wants. The call is captured by
    // value, so the result does not depend on the lifetime of what it was built from.
    auto copy = [](const std::function<void *()> &call) {
        return [call] { return static_cast<const void *>(call()); };
    };
    struct Copy {
        const char *name;
        std::function<void *()> call;
        // Unlike those of Case, these have no default and are empty when a row leaves them out, so
        // the loop below must replace them before calling them.
        std::function<void()> prepare, clean_up;
    };
    const Copy copies[] = {
        {"render layer", [&] { return TNXLayerCopyRenderLayer(layer); }},
        {"render basic animation", [&] { return TNXAnimationCopyRenderAnimation(basic); }},
        {"render keyframe animation", [&] { return TNXAnimationCopyRenderAnimation(keyframe); }},
        {"render group animation", [&] { return TNXAnimationCopyRenderAnimation(group); }},
        {"render filter", [&] { return TNXFilterCopyRenderFilter(filter); }, make_filter, release_filter},
        {"render number", [&] { return TNXCopyRenderValue(one); }},
        {"render colour", [&] { return TNXCopyRenderValue(orange); }},
        {"render vector", [&] { return TNXCopyRenderValue(vector); }},
        {"render path", [&] { return TNXCopyRenderValue(path); }},
        {"render array", [&] { return TNXCopyRenderArray(many, 0, TNXCopyRenderValue); }},
        {"render array of vectors", [&] { return TNXCopyRenderArray(large_values, 0, TNXCopyRenderValue); }},
        {"render number vector", [&] { return TNXCopyRenderNumberVector(many); }},
    };
    for (const Copy &c : copies) {
        // The two references below may bind to this object, so it is declared in the loop body,
        // where it lives as long as they do.
        std::function<void()> nothing = [] {};
        const std::function<void()> &prepare = c.prepare ? c.prepare : nothing;
        const std::function<void()> &clean_up = c.clean_up ? c.clean_up : nothing;
        // shown_as makes its model object straight away, so it needs its own prepare and clean_up
        // around it. Without them the render filter case would convert a null filter. drive then
        // starts again with a new one.
        prepare();
        const auto whole = shown_as(copy(c.call));
        clean_up();
        drive({c.name, copy(c.call), release_render_object, whole, prepare, clean_up});
    }

    // One release for each object this test created. filter is not among them, since
    // release_filter has already given it back after the last attempt.
    for (const void *object : {static_cast<const void *>(layer), static_cast<const void *>(contents),
                               static_cast<const void *>(basic), static_cast<const void *>(to),
                               static_cast<const void *>(keyframe), static_cast<const void *>(group),
                               static_cast<const void *>(animations), static_cast<const void *>(vector64),
                               static_cast<const void *>(large_values), static_cast<const void *>(many),
                               static_cast<const void *>(one), static_cast<const void *>(orange),
                               static_cast<const void *>(vector), static_cast<const void *>(path)})
        OBRelease(object);
}

// A context whose root layer an update has shown, locked for the calls that read what it showed.
struct ShownContext {
    TNXContextRef context = TNXContextCreate(nullptr);
    TNXLayerRef root = TNXLayerCreate(nullptr);
    // Belongs to context and is not retained here, so it may be used only while context is held.
    TNRenderContextRef render = nullptr;
    TNRenderUpdateRef update = nullptr;

    ShownContext()
    {
        TNXLayerSetBounds(root, DRRectMake(0, 0, 100, 60));
        TNXLayerSetPosition(root, DRPointMake(50, 30));
        TNXLayerSetOpaque(root, true);
        DRColorRef gray = color(0.5f, 0.5f, 0.5f, 1);
        TNXLayerSetBackgroundColor(root, gray);
        OBRelease(gray);
        for (int i = 0; i < 3; ++i) {
            TNXLayerRef sublayer = TNXLayerCreate(nullptr);
            TNXLayerSetBounds(sublayer, DRRectMake(0, 0, 30, 30));
            // The sublayers are 30 wide and their positions 40 apart, at x = 120, 160 and 200,
            // which leaves gaps of 10 between them. The area covered is therefore not a single
            // rectangle, and its region has several parts to copy.
            TNXLayerSetPosition(sublayer, DRPointMake(120 + 40 * i, 20 * i));
            TNXLayerInsertSublayer(root, sublayer, uint32_t(i));
            OBRelease(sublayer);
        }
        TNXContextSetLayer(context, root);
        // The flush sends the layers to the render context, so it has to come after the tree is
        // complete and before the update reads that context.
        TNXContextFlush(context);
        render = TNXContextGetRenderContext(context);
        const DRRect bounds = DRRectMake(0, 0, 400, 300);
        update = TNRenderUpdateBegin(nullptr, 0, 0, nullptr, 0, &bounds);
        // The lock is taken before the update reads the context and is held until the destructor,
        // so the region calls in the test run under it.
        TNRenderContextLock(render);
        TNRenderUpdateAddContext(update, render);
        // A strip down the left side and one along the top, overlapping in a 10 x 10 corner.
        // Together they form an L shape, so the update region cannot be stored as one rectangle.
        const DRRect left = DRRectMake(0, 0, 10, 300), top = DRRectMake(0, 0, 400, 10);
        TNRenderUpdateAddRect(update, &left);
        TNRenderUpdateAddRect(update, &top);
    }
    ~ShownContext()
    {
        // Undoes the constructor: the lock and the update go first, while the context they refer
        // to is still held by the reference released last.
        TNRenderContextUnlock(render);
        TNRenderUpdateFinish(update);
        OBRelease(root);
        OBRelease(context);
    }
};

bool same_region(DRSRegionRef made, DRSRegionRef expected)
{
    // Both are tested for null first, so the comparison sees only real regions.
    return made && expected && DRSEqualRegions(made, expected);
}

TEST(CreatingCallsAllocFailure, RegionsAreCopiedWholeOrNotAtAll)
{
    // Declared before the calls that refer to it, so it is still there, and still locked, for each
    // of them.
    ShownContext shown_context;
    struct Copy {
        const char *name;
        std::function<DRSRegionRef()> call;
    };
    const Copy copies[] = {
        {"bounds region", [&] { return TNRenderContextCopyBoundsRegion(shown_context.render); }},
        {"opaque region", [&] { return TNRenderContextCopyOpaqueRegion(shown_context.render); }},
        {"update region", [&] { return TNRenderUpdateCopyRegion(shown_context.update); }},
    };
    for (const Copy &c : copies) {
        // Copied with memory to spare and kept through all attempts as the region to compare with.
        // The lambdas below refer to it and to c, which works because drive has finished with them
        // before the release and the next turn of the loop.
        DRSRegionRef expected = c.call();
        ASSERT_NE(expected, nullptr) << c.name;
        drive({c.name, [&] { return static_cast<const void *>(c.call()); },
               [](const void *made) { DRSReleaseRegion(as<DRSRegionRef>(made)); },
               [&](const void *made) { return same_region(as<DRSRegionRef>(made), expected); }});
        DRSReleaseRegion(expected);
    }
}

TEST(CreatingCallsAllocFailure, RenderImagesAreMadeWholeOrNotAtAll)
{
    constexpr uint32_t kARGB = 0, kWidth = 40, kHeight = 24;
    // Room for 1920 pixels, enough for three levels each half the size of the last: 40 x 24, 20 x
    // 12 and 10 x 6 make 1260.
    std::vector<uint32_t> pixels(kWidth * kHeight * 2, 0xff102030u);
    // Bytes per row of the three levels, at 4 bytes a pixel: 160, 80 and 40 for widths of 40, 20
    // and 10. The unmipmapped calls use the first alone.
    const size_t rowbytes[3] = {kWidth * 4, kWidth * 2, kWidth};
    // The render image of a graphics-library image is kept for it, and the graphics-library image
    // of a render image for that: each attempt has a new one.
    std::vector<uint32_t> dr_pixels;
    DRImageRef dr_image = nullptr;
    // Refills dr_pixels, which the previous image read in place, so release_dr_image must have run
    // since the last call. drive keeps to that order by pairing each prepare with a clean_up.
    auto make_dr_image = [&] { dr_image = image(dr_pixels, kWidth, kHeight); };
    auto release_dr_image = [&] { OBRelease(dr_image); };
    TNRenderImageRef source = nullptr;
    auto make_source = [&] {
        source = TNRenderImageNew(kARGB, kWidth, kHeight, pixels.data(), rowbytes[0], nullptr, nullptr);
    };
    auto release_source = [&] { TNRenderRelease(source); };
    DRColorSpaceRef rgb = DRColorSpaceCreateDeviceRGB();

    // Compares the size alone, which for a mipmapped image is that of its largest level, so one
    // check serves all four render image cases.
    auto same_size = [&](const void *made) {
        return TNRenderImageGetWidth(const_cast<void *>(made)) == int32_t(kWidth) &&
               TNRenderImageGetHeight(const_cast<void *>(made)) == int32_t(kHeight);
    };
    const Case cases[] = {
        {"render image",
         [&] { return static_cast<const void *>(TNRenderImageNew(kARGB, kWidth, kHeight, pixels.data(), rowbytes[0], nullptr, nullptr)); },
         release_render_object, same_size},
        {"mipmapped render image",
         [&] { return static_cast<const void *>(TNRenderImageNewMipmapped(rgb, kARGB, kWidth, kHeight, 3, pixels.data(), rowbytes, nullptr, nullptr)); },
         release_render_object, same_size},
        {"render image of a graphics-library image",
         [&] { return static_cast<const void *>(TNRenderImageNewWithDRImage(dr_image, rgb, false)); },
         release_render_object, same_size, make_dr_image, release_dr_image},
        {"mipmapped render image of a graphics-library image",
         [&] { return static_cast<const void *>(TNRenderImageNewWithDRImage(dr_image, rgb, true)); },
         release_render_object, same_size, make_dr_image, release_dr_image},
        {"graphics-library image of a render image",
         [&] { return static_cast<const void *>(TNRenderImageCopyDRImage(source)); },
         release_base_object,
         [&](const void *made) { return DRImageGetWidth(as<DRImageRef>(made)) == kWidth; }, make_source,
         release_source},
    };
    for (const Case &c : cases)
        drive(c);
    // Released only after the loop, because the cases use the colour space by reference in each
    // attempt.
    DRColorSpaceRelease(rgb);
}

TEST(CreatingCallsAllocFailure, RenderContextsAndRenderersAreMadeWholeOrNotAtAll)
{
    // Made once, outside the failing calls, so the allocations of the device itself are not among
    // those driven. The Direct3D 9 case shares it between all its attempts.
    TN::D3D9::RecordingDevice *device = TN::D3D9::create_recording_device(DX9Test::good_caps(), 64, 64);
    // The renderers are checked by what they hand back: the feature flags 0x10, or the device they
    // were made with. Contexts and renderers are given back by their own destroy calls, not by a
    // plain release.
    const Case cases[] = {
        {"render context", [] { return static_cast<const void *>(TNRenderContextNew(nullptr)); },
         [](const void *made) { TNRenderContextDestroy(as<TNRenderContextRef>(made)); },
         [](const void *made) {
             // A whole context can be found again by its id. The lookup gives a reference of its
             // own, which is released at once; the comparison after that needs only the address,
             // and made still holds the context.
             TNRenderContextRef found = TNRenderContextById(TNRenderContextGetId(as<TNRenderContextRef>(made)));
             TNRenderRelease(found);
             return found == made;
         }},
        {"software renderer", [] { return static_cast<const void *>(TNRenderOGLNew(&kTNRenderSoftwareCallbacks, nullptr, 0x10)); },
         [](const void *made) { TNRenderOGLDestroy(as<TNRenderOGLRef>(made)); },
         [](const void *made) { return TNRenderOGLGetFeatureFlags(as<TNRenderOGLRef>(made)) == 0x10; }},
        {"Direct3D 9 renderer", [&] { return static_cast<const void *>(TNRenderOGLNew(&kTNRenderDX9Callbacks, device, 0x10)); },
         [](const void *made) { TNRenderOGLDestroy(as<TNRenderOGLRef>(made)); },
         [&](const void *made) { return TNRenderOGLGetGLContext(as<TNRenderOGLRef>(made)) == device; }},
    };
    for (const Case &c : cases)
        drive(c);
    // The test's own reference, given up after the renderers that used the device are destroyed.
    device->Release();
}

// A text of a markup result: layers with their names, sizes, opacities, colours, animations and
// sublayers, arrays with their elements, strings and numbers.
std::string described(OBTypeRef value)
{
    // A missing value gets a word of its own, so a layer that lost its name or its sublayers reads
    // differently from a complete one.
    if (!value)
        return "null";
    // The kind is settled by type id before each cast, since as checks nothing. Layers and arrays
    // call back into this function for what they hold, so one call describes a whole tree.
    const OBTypeID type = OBGetTypeID(value);
    if (type == OBStringGetTypeID()) {
        // The pointer can be null when the string has no directly readable text in this encoding,
        // and appending null to a std::string is undefined, hence the question mark.
        const char *text = OBStringGetCStringPtr(as<OBStringRef>(value), kOBStringEncodingUTF8);
        return std::string("'") + (text ? text : "?") + "'";
    }
    if (type == OBNumberGetTypeID()) {
        // Numbers are read as double whatever they were stored as, so 3 reads as 3.000000 either
        // way.
        double number = 0;
        OBNumberGetValue(as<OBNumberRef>(value), kOBNumberDoubleType, &number);
        return std::to_string(number);
    }
    if (type == OBArrayGetTypeID()) {
        // A space follows each element, so the numbers 0 and 1 read [0.000000 1.000000 ], and a
        // lost element shortens the text.
        std::string text = "[";
        for (OBIndex i = 0; i < OBArrayGetCount(as<OBArrayRef>(value)); ++i)
            text += described(OBArrayGetValueAtIndex(as<OBArrayRef>(value), i)) + " ";
        return text + "]";
    }
    if (type == TNXLayerGetTypeID()) {
        auto layer = as<TNXLayerRef>(value);
        // Of the bounds only the width is written, and of the colour and filters only whether they
        // are there. The root layer of markup_document begins layer('root' 100.000000 0.500000
        // coloured filtered, followed by its sublayers.
        std::string text = "layer(" + described(TNXLayerGetName(layer)) + " " +
                           std::to_string(TNXLayerGetBounds(layer).size.width) + " " +
                           std::to_string(TNXLayerGetOpacity(layer)) + " " +
                           (TNXLayerGetBackgroundColor(layer) ? "coloured " : "") +
                           (TNXLayerGetFilters(layer) ? "filtered " : "") + described(TNXLayerGetSublayers(layer));
        return text + ")";
    }
    if (type == TNXAnimationGetTypeID())
        return "animation(" + described(TNXAnimationGetKeyPath(as<TNXAnimationRef>(value))) + " " +
               described(TNXAnimationGetValues(as<TNXAnimationRef>(value))) + ")";
    // Other kinds are told apart from null but not from each other.
    return "object";
}

// A document of layers, animations, filters and plain values: 40 named sublayers, an array of
// 64 numbers, long strings.
std::string markup_document()
{
    std::string text = "<tnml xmlns=\"" kTNXTNMLNamespaceURI "\"><TBArray>"
                       "<TNLayer name=\"root\" bounds=\"0 0 100 50\" opacity=\"0.5\" backgroundColor=\"red\">"
                       "<filters><TNFilter filter=\"gaussianBlur\"><inputRadius>3</inputRadius></TNFilter></filters><sublayers>";
    // Name and width both carry the index, 0 to 39, so a sublayer that is missing, doubled or out
    // of order changes the description.
    for (int i = 0; i < 40; ++i)
        text += "<TNLayer name=\"sublayer " + std::to_string(i) + " with a name long enough for the heap\" bounds=\"0 0 " +
                std::to_string(i) + " 10\"/>";
    text += "</sublayers></TNLayer><TNKeyframeAnimation keyPath=\"position.x\"><values>";
    // The values 0 to 63 become the values array of the animation, which described writes out in
    // full.
    for (int i = 0; i < 64; ++i)
        text += "<real>" + std::to_string(i) + "</real>";
    text += "</values></TNKeyframeAnimation><string>";
    text += std::string(300, 'x');
    text += "</string></TBArray></tnml>";
    return text;
}

TEST(CreatingCallsAllocFailure, MarkupDocumentsAreBuiltWholeOrReportedFailed)
{
    const std::string document = markup_document();
    OBStringRef text = OBStringCreateWithCString(nullptr, document.c_str(), kOBStringEncodingUTF8);
    std::string expected;
    {
        TNXTNMLParserRef parser = TNXTNMLParserCreate();
        const bool fed = TNXTNMLParserParseString(parser, text);
        // The result is described while the parser is still held, since the parser owns it. Only
        // the text outlives this block.
        expected = described(TNXTNMLParserGetResult(parser));
        OBErrorRef error = TNXTNMLParserGetError(parser);
        ASSERT_TRUE(fed && !error) << described(error ? OBCopyDescription(error) : nullptr);
        OBRelease(parser);
    }
    // Makes sure the model text reaches the last sublayer. Otherwise each attempt would be
    // measured against a document that was itself cut short.
    ASSERT_NE(expected.find("sublayer 39"), std::string::npos) << expected;

    // The feeding and the finish together: the result when neither reported an error, else null.
    TNXTNMLParserRef parser = nullptr;
    // The error is asked for after the result, because finishing the document can report one too.
    // The parser owns its result, so the object is retained to give drive a reference of its own,
    // which release_base_object gives back before the parser goes. A result that comes with an
    // error counts as null, and drive allows that only when an allocation failed.
    auto parse = [&]() -> const void * {
        const bool fed = TNXTNMLParserParseString(parser, text);
        OBTypeRef result = TNXTNMLParserGetResult(parser);
        return fed && !TNXTNMLParserGetError(parser) && result ? OBRetain(result) : nullptr;
    };
    // The parser is made in prepare, so its creation is not among the failing allocations here,
    // only the parsing; creating it is the markup parser case of the first test. A new one for
    // each attempt keeps an earlier error or result out of the next.
    drive({"markup document", parse, release_base_object,
           [&](const void *made) { return described(made) == expected; },
           [&] { parser = TNXTNMLParserCreate(); },
           [&] {
               OBRelease(parser);
               parser = nullptr;
           }});
    OBRelease(text);
}

} // namespace
