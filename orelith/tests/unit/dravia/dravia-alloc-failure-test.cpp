// No exception crosses the graphics library's C interface: with each allocation a call makes failing in
// turn, the call gives its failure value or does its whole work, and last releases need no memory.
#include "failing-new.h"

#include <Dravia/Dravia.h>
#include <Obrion/Obrion.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using FailingNew::during;
using FailingNew::for_each_failure;

namespace {

// A Dravia reference from the base-object library's untyped one.
template <class Ref> Ref as(const void *object)
{
    // The const has to go first because static_cast cannot remove it. No reference is taken here,
    // so the result is good only while the caller's own reference lasts.
    return static_cast<Ref>(const_cast<void *>(object));
}

// Holds one reference and gives it back at scope end, also when an ASSERT leaves the test early. A
// copy would give the same reference back twice, so copying is deleted. The destructor passes on
// whatever it holds, and that includes the null of a creation that failed.
struct Released
{
    const void *object;
    explicit Released(const void *o) : object(o) {}
    ~Released() { OBRelease(object); }
    Released(const Released &) = delete;
    Released &operator=(const Released &) = delete;
};

// Makes an image of 8-bit gray pixels with rows of exactly width bytes, so the vector must hold at
// least width * height bytes: 4096 for 64 by 64. The vector goes on owning the bytes, and callers
// declare it before the image so that it outlives it.
DRImageRef gray_image(std::vector<uint8_t> &pixels, size_t width, size_t height)
{
    DRColorSpaceRef gray = DRColorSpaceCreateDeviceGray();
    DRDataProviderRef provider = DRDataProviderCreateWithData(nullptr, pixels.data(), pixels.size(), nullptr);
    const DRFloat decode[2] = {0, 1};
    DRImageRef image = DRImageCreate(width, height, 8, 8, width, gray, kDRImageAlphaNone, provider, decode, true, 0);
    // The provider and the space are given up here and the image goes on being used, so the caller
    // has just one reference to release.
    DRDataProviderRelease(provider);
    DRColorSpaceRelease(gray);
    return image;
}

// A made object is null or equal to the one made with memory to spare.
void expect_null_or_whole(const std::function<const void *()> &make,
                          const std::function<bool(const void *, const void *)> &same = OBEqual)
{
    // Made first, with no allocation failing. Without the check for null, a creation that gives
    // null for its own reasons would have nothing to be measured against.
    Released expected(make());
    ASSERT_NE(expected.object, nullptr);
    for_each_failure([&](long n, bool &failed) {
        // Read just before the call, so that a rise can only come from this attempt. A null result
        // must come with a higher count; a whole result is accepted whatever the count did.
        const uint32_t refusals = _OBRuntimeGetRefusals();
        Released made(during(n, failed, make));
        // The null test comes first, so a comparison function is called with two real objects and
        // need not handle null.
        EXPECT_TRUE(made.object == nullptr || same(made.object, expected.object)) << "allocation " << n;
        if (made.object == nullptr)
            EXPECT_GT(_OBRuntimeGetRefusals(), refusals) << "null with no refusal counted, allocation " << n;
    });
}

// Lists the kinds of a path's elements in order and leaves out their points, so comparing two
// lists finds a missing or extra element but not a changed coordinate. The callback captures
// nothing, which lets it convert to a plain C function pointer; the vector reaches it through the
// info argument.
std::vector<DRPathElementType> elements_of(DRPathRef path)
{
    std::vector<DRPathElementType> types;
    DRPathApply(path, &types, [](void *info, const DRPathElement *e) {
        static_cast<std::vector<DRPathElementType> *>(info)->push_back(e->type);
    });
    return types;
}

} // namespace

TEST(DraviaAllocFailure, CreationsGiveNullOrAWholeObject)
{
    // The pixels and the objects below are declared ahead of the cases, whose lambdas hold them by
    // reference. Locals are destroyed in reverse order, so the image is released before its pixels
    // go.
    std::vector<uint8_t> pixels(64 * 64, 0x80);
    Released image(gray_image(pixels, 64, 64));
    Released rgb(DRColorSpaceCreateDeviceRGB());
    Released path(DRPathCreateMutable());
    // Gives the path something to copy, stroke and dash in the cases below.
    DRPathAddRect(as<DRMutablePathRef>(const_cast<void *>(path.object)), nullptr, DRRectMake(1, 2, 3, 4));
    const DRFloat orange[4] = {1, 0.5f, 0, 1};
    // Fonts, contexts and patterns are not judged by OBEqual but by one telling property each: the
    // PostScript name, the width, or the image.
    auto same_font = [](const void *a, const void *b) {
        return std::strcmp(DRFontGetPostScriptName(as<DRFontRef>(a)), DRFontGetPostScriptName(as<DRFontRef>(b))) == 0;
    };
    auto same_size = [](const void *a, const void *b) {
        return DRBitmapContextGetWidth(as<DRContextRef>(a)) == DRBitmapContextGetWidth(as<DRContextRef>(b));
    };
    // Compares the image pointers themselves, as both patterns are made from the one image above.
    auto same_image = [](const void *a, const void *b) { return DRPatternGetImage(as<DRPatternRef>(a)) == DRPatternGetImage(as<DRPatternRef>(b)); };

    struct Case
    {
        const char *name;
        std::function<const void *()> make;
        std::function<bool(const void *, const void *)> same;
    };
    // Each make returns a new reference that Released gives back through OBRelease. Objects with a
    // release function of their own, such as code fragments and regions, therefore need loops of
    // their own.
    const Case cases[] = {
        {"colour space", [] { return DRColorSpaceCreateDeviceGray(); }, OBEqual},
        {"named colour space", [] { return DRColorSpaceCreateWithName(kDRColorSpaceGenericRGB); }, OBEqual},
        {"colour", [&] { return DRColorCreate(as<DRColorSpaceRef>(rgb.object), orange); }, OBEqual},
        {"colour transform", [&] { return DRColorTransformCreate(as<DRColorSpaceRef>(rgb.object), nullptr); }, OBEqual},
        {"mutable copy of a path", [&] { return DRPathCreateMutableCopy(as<DRPathRef>(path.object)); }, OBEqual},
        {"stroked path", [&] {
             return DRPathCreateStrokedPath(as<DRPathRef>(path.object), nullptr, 2, kDRLineCapRound, kDRLineJoinMiter, 10);
         }, OBEqual},
        {"dashed path", [&] {
             const DRFloat dashes[] = {2, 1};
             return DRPathCreateDashedPath(as<DRPathRef>(path.object), nullptr, 1, dashes, 2);
         }, OBEqual},
        {"pattern", [&] { return DRPatternCreateWithImage(as<DRImageRef>(image.object)); }, same_image},
        {"font", [] { return DRFontCreateWithName("Liberation Sans"); }, same_font},
        {"bitmap context over its own shadow", [] {
             // The space is created inside the make, so the allocations it needs are among those
             // made to fail. A null space would then go on into the context's creation and into
             // the release, and both have to cope with it.
             DRColorSpaceRef gray = DRColorSpaceCreateDeviceGray();
             DRContextRef context = DRBitmapContextCreate(nullptr, 40, 30, 8, 0, gray, kDRImageAlphaNone);
             DRColorSpaceRelease(gray);
             return context;
         }, same_size},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expect_null_or_whole(c.make, c.same);
    }

    Released generic(DRColorSpaceCreateWithName(kDRColorSpaceGenericRGB));
    for (bool parametric : {true, false}) {
        SCOPED_TRACE(parametric ? "parametric code fragment" : "lookup code fragment");
        Released transform(DRColorTransformCreate(as<DRColorSpaceRef>(generic.object), nullptr));
        // The transform is made outside this lambda, so only the allocations of the fragment
        // itself are made to fail.
        auto make = [&] {
            return DRColorTransformCreateCodeFragment(as<DRColorTransformRef>(transform.object),
                                                      as<DRColorSpaceRef>(rgb.object), 0, parametric, 0, 16);
        };
        DRColorCodeFragment *expected = make();
        ASSERT_NE(expected, nullptr);
        for_each_failure([&](long n, bool &failed) {
            DRColorCodeFragment *made = during(n, failed, make);
            // Fragments are compared by their number of steps alone. The release below is reached
            // for a null fragment too.
            EXPECT_TRUE(made == nullptr || made->step_count == expected->step_count);
            DRColorCodeFragmentRelease(made);
        });
        DRColorCodeFragmentRelease(expected);
    }
}

TEST(DraviaAllocFailure, RegionsGiveNullOrTheWholeRegion)
{
    // The squares overlap in a 5 by 5 corner, so their union covers 100 + 100 - 25 = 175 units and
    // is not a rectangle. Taking the left square away leaves 75, and intersecting with b gives all
    // 100 of b.
    const DRRect a = DRRectMake(0, 0, 10, 10), b = DRRectMake(5, 5, 10, 10);
    DRSRegionRef left = DRSNewRegionWithRect(&a), right = DRSNewRegionWithRect(&b);
    DRSRegionRef both = DRSUnionRegion(left, right);
    const int32_t *words = nullptr;
    size_t length = 0;
    ASSERT_TRUE(DRSGetRegionData(both, &words, &length));
    // The length is in bytes, so a quarter of it is the number of 32-bit words. The copy gives the
    // case that rebuilds a region from data its own words to read.
    const std::vector<int32_t> data(words, words + length / 4);

    // The lambdas hold the regions and the data by reference, so left, right and both are released
    // only after the loop.
    const std::function<DRSRegionRef()> makes[] = {
        [&] { return DRSNewRegionWithRect(&a); },
        [&] { return DRSUnionRegion(left, right); },
        [&] { return DRSDiffRegion(both, left); },
        [&] { return DRSIntersectRegionWithRect(both, &b); },
        [&] { return DRSOffsetRegion(both, 3, -4); },
        [&] { return DRSTransformRegion(both, DRAffineTransformMakeScale(2, 3)); },
        [&] { return DRSNewRegionWithData(data.data(), data.size() * 4); },
    };
    for (const auto &make : makes) {
        DRSRegionRef expected = make();
        ASSERT_NE(expected, nullptr);
        for_each_failure([&](long n, bool &failed) {
            DRSRegionRef made = during(n, failed, make);
            EXPECT_TRUE(made == nullptr || DRSEqualRegions(made, expected)) << "allocation " << n;
            DRSReleaseRegion(made);
        });
        DRSReleaseRegion(expected);
    }
    DRSReleaseRegion(both);
    DRSReleaseRegion(right);
    DRSReleaseRegion(left);
}

// A length no vector can hold is refused before the caller's bytes are read.
TEST(DraviaAllocFailure, RegionDataOfAnImpossibleLengthGivesNull)
{
    // The array has 12 bytes while the smallest length claims 8 GiB, so reading as far as the
    // length says would run off its end.
    const int32_t words[3] = {INT_MIN, 2, INT_MAX};
    // All three lengths are multiples of 4, so none can be refused merely for ending inside a
    // word. The first is 2^33 bytes, or 2^31 words, one more than a signed 32-bit count can hold.
    for (size_t length : {size_t(1) << 33, size_t(1) << 62, SIZE_MAX & ~size_t(3)}) {
        bool failed = false;
        // With n at 1048576 the failing allocation lies far beyond what a refused call should ask
        // for, so the null has to come from the length.
        EXPECT_EQ(during(1 << 20, failed, [&] { return DRSNewRegionWithData(words, length); }), nullptr) << length;
    }
}

TEST(DraviaAllocFailure, PathsGetWholeElementsOrNone)
{
    // Builds a path of two elements. A change alters the path it is given, so each attempt needs a
    // new one, built before the failures start.
    auto fresh = [] {
        DRMutablePathRef path = DRPathCreateMutable();
        DRPathMoveToPoint(path, nullptr, 0, 0);
        DRPathAddLineToPoint(path, nullptr, 5, 5);
        return path;
    };
    const std::function<void(DRMutablePathRef)> changes[] = {
        [](DRMutablePathRef p) { DRPathAddLineToPoint(p, nullptr, 7, 1); },
        [](DRMutablePathRef p) { DRPathAddRect(p, nullptr, DRRectMake(1, 1, 2, 2)); },
        [](DRMutablePathRef p) { DRPathAddPath(p, nullptr, p); },
    };
    for (const auto &change : changes) {
        DRMutablePathRef before = fresh(), after = fresh();
        change(after);
        for_each_failure([&](long n, bool &failed) {
            DRMutablePathRef path = fresh();
            during(n, failed, [&] { change(path); });
            // A rectangle added only in part would match neither list. The lists are built after
            // during has returned, so their own allocations are not made to fail.
            EXPECT_TRUE(elements_of(path) == elements_of(before) || elements_of(path) == elements_of(after)) << "allocation " << n;
            DRPathRelease(path);
        });
        DRPathRelease(after);
        DRPathRelease(before);
    }
}

TEST(DraviaAllocFailure, LongPathsGetWholeElementsOrNone)
{
    auto fresh = [](int lines) {
        DRMutablePathRef path = DRPathCreateMutable();
        DRPathMoveToPoint(path, nullptr, 0, 0);
        for (int i = 1; i <= lines; ++i)
            DRPathAddLineToPoint(path, nullptr, float(i), 5);
        return path;
    };
    const std::function<void(DRMutablePathRef)> changes[] = {
        [](DRMutablePathRef p) { DRPathAddLineToPoint(p, nullptr, 7, 1); },
        [](DRMutablePathRef p) { DRPathAddRect(p, nullptr, DRRectMake(1, 1, 2, 2)); },
        [](DRMutablePathRef p) { DRPathAddPath(p, nullptr, p); },
    };
    // With the opening move these are paths of 8, 16 and 41 elements. Storage that grows by
    // doubling would be exactly full at 8 and 16, so the next element would have to enlarge it.
    for (int lines : {7, 15, 40}) {
        SCOPED_TRACE(lines);
        for (const auto &change : changes) {
            DRMutablePathRef before = fresh(lines), after = fresh(lines);
            change(after);
            for_each_failure([&](long n, bool &failed) {
                DRMutablePathRef path = fresh(lines);
                // The changes return nothing, so this count is the one sign of failure checked
                // here. It is read after fresh has built the path, which leaves only the refusals
                // of the change itself.
                const uint32_t refusals = _OBRuntimeGetRefusals();
                during(n, failed, [&] { change(path); });
                EXPECT_TRUE(elements_of(path) == elements_of(before) || elements_of(path) == elements_of(after))
                    << "allocation " << n;
                // A caller that builds from many changes learns of one left undone.
                if (elements_of(path) != elements_of(after))
                    EXPECT_GT(_OBRuntimeGetRefusals(), refusals) << "unchanged with no refusal counted, allocation " << n;
                DRPathRelease(path);
            });
            DRPathRelease(after);
            DRPathRelease(before);
        }
    }
}

TEST(DraviaAllocFailure, DrawingPaintsWholeOrNothing)
{
    std::vector<uint8_t> source(16 * 16, 0xff);
    DRImageRef image = gray_image(source, 16, 16);
    DRColorSpaceRef gray = DRColorSpaceCreateDeviceGray();
    const std::function<void(DRContextRef)> draws[] = {
        [](DRContextRef c) { DRContextFillRect(c, DRRectMake(0, 0, 8, 8)); },
        [&](DRContextRef c) { DRContextDrawImage(c, DRRectMake(0, 0, 8, 8), image); },
    };
    for (const auto &draw : draws) {
        // The bitmap starts at zero and both the fill and the source image are white, so painted
        // pixels stand out from untouched ones. This first drawing, with no failure, is the
        // pattern for the rest.
        std::vector<uint8_t> painted(8 * 8, 0);
        DRContextRef reference = DRBitmapContextCreate(painted.data(), 8, 8, 8, 8, gray, kDRImageAlphaNone);
        ASSERT_NE(reference, nullptr);
        DRContextSetRGBFillColor(reference, 1, 1, 1, 1);
        draw(reference);
        DRContextRelease(reference);
        for_each_failure([&](long n, bool &failed) {
            std::vector<uint8_t> pixels(8 * 8, 0);
            // The context and its colour are set up before during, so only the drawing meets a
            // failure. A bitmap with some rows painted would equal neither of the two accepted
            // results.
            DRContextRef c = DRBitmapContextCreate(pixels.data(), 8, 8, 8, 8, gray, kDRImageAlphaNone);
            DRContextSetRGBFillColor(c, 1, 1, 1, 1);
            during(n, failed, [&] { draw(c); });
            EXPECT_TRUE(pixels == painted || pixels == std::vector<uint8_t>(8 * 8, 0)) << "allocation " << n;
            DRContextRelease(c);
        });
    }
    DRColorSpaceRelease(gray);
    DRImageRelease(image);
}

TEST(DraviaAllocFailure, ObserversAreAddedWholeOrNotAtAllAndHearEveryRelease)
{
    std::vector<uint8_t> pixels(4, 0);
    auto heard = [](DRNotificationCenterRef, void *count, DRNotificationName, const void *, const void *) {
        ++*static_cast<int *>(count);
    };
    for_each_failure([&](long n, bool &failed) {
        DRImageRef image = gray_image(pixels, 2, 2);
        // The address of this local is what the observer is registered with, so the callback must
        // be removed before the attempt ends and the variable goes.
        int count = 0;
        during(n, failed, [&] {
            DRNotificationCenterAddCallback(DRImageNotificationCenter(), &count, heard, kDRImageWillDeallocate, image);
        });
        // Strict on purpose of the check: one failed allocation means that the observer was not
        // added, even if the call could have managed without it.
        const bool added = !failed;
        // The post of the last release asks for no memory, failing or not.
        bool releaseFailed = false;
        during(1, releaseFailed, [&] { DRImageRelease(image); });
        EXPECT_FALSE(releaseFailed) << "a last release asked for memory";
        EXPECT_EQ(count, added ? 1 : 0);
        // Runs for an observer that was not added as well. The image has had its last release by
        // now, so its pointer serves only to find the entry.
        DRNotificationCenterRemoveCallback(DRImageNotificationCenter(), &count, heard, kDRImageWillDeallocate, image);
    });
}

TEST(DraviaAllocFailure, LastReleasesNeedNoMemory)
{
    std::vector<uint8_t> pixels(16, 0x40);
    DRImageRef image = gray_image(pixels, 4, 4);
    DRPatternRef pattern = DRPatternCreateWithImage(image);
    DRColorSpaceRef gray = DRColorSpaceCreateDeviceGray();
    DRContextRef context = DRBitmapContextCreate(nullptr, 4, 4, 8, 0, gray, kDRImageAlphaNone);
    // Leaves a saved state on the context, so that its last release has more than the current
    // state to take down.
    DRContextSaveGState(context);
    DRMutablePathRef path = DRPathCreateMutable();
    DRPathAddRect(path, nullptr, DRRectMake(0, 0, 1, 1));
    DRFontRef font = DRFontCreateWithName("Liberation Sans");
    ASSERT_TRUE(image && pattern && context && path && font);
    bool failed = false;
    // With n at 1 the very first request for memory fails, so a request by any of these releases
    // would set the flag. All the references the test holds are dropped inside this one call.
    during(1, failed, [&] {
        DRPatternRelease(pattern);
        DRImageRelease(image);
        DRContextRelease(context);
        DRColorSpaceRelease(gray);
        DRPathRelease(path);
        DRFontRelease(font);
    });
    EXPECT_FALSE(failed) << "a last release asked for memory";
}

// Image sources whose pictures cannot be decoded: the decoders' messages are made with memory too.
class DraviaAllocFailureSource : public ::testing::Test
{
protected:
    std::string dir;
    // Full paths of the files written, removed before the directory because rmdir takes only an
    // empty one.
    std::vector<std::string> files;

    void SetUp() override
    {
        const char *tmp = std::getenv("TMPDIR");
        // TMPDIR may name a directory that does not exist yet, so its parent and then the
        // directory itself are made: for /tmp/a/b, first /tmp/a and then /tmp/a/b. The results are
        // ignored, as a directory already there is an error to mkdir.
        const std::string base = tmp != nullptr ? tmp : "/tmp";
        ::mkdir(base.substr(0, base.rfind('/')).c_str(), 0700);
        ::mkdir(base.c_str(), 0700);
        std::string pattern = base + "/dravia-alloc-XXXXXX";
        // mkdtemp writes the chosen name over the X characters in place, so pattern holds the real
        // path afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        for (const std::string &f : files)
            std::remove(f.c_str());
        ::rmdir(dir.c_str());
    }
    // Writes the bytes to a new file and returns its URL, which the caller releases. The name goes
    // into the URL as it stands, so it must not hold characters that a URL would need escaped.
    OBURLRef write(const std::string &name, const std::string &bytes)
    {
        const std::string path = dir + "/" + name;
        FILE *f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        files.push_back(path);
        const std::string text = "file://" + path;
        return OBURLCreateWithBytes(nullptr, reinterpret_cast<const uint8_t *>(text.data()), OBIndex(text.size()),
                                    kOBStringEncodingUTF8, nullptr);
    }
};

TEST_F(DraviaAllocFailureSource, BrokenPicturesGiveNoImageAndAStatus)
{
    // The lengths are given because both strings contain zero bytes, where a plain C string would
    // end. The PNG announces 13 bytes of header data and has 2; the JPEG ends straight after its
    // JFIF header, with no picture.
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0", 18);
    const std::string jpeg("\xff\xd8\xff\xe0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0\xff\xd9", 22);
    for (const auto &[name, bytes, message_prefix] : {std::tuple{"cut.png", png, "PNG: "}, std::tuple{"bad.jpg", jpeg, "JPEG: "}}) {
        SCOPED_TRACE(name);
        const char *prefix = message_prefix; // a lambda may not capture a structured binding (C++17)
        OBURLRef url = write(name, bytes);
        for_each_failure([&](long n, bool &failed) {
            DRImageSourceRef source = during(n, failed, [&] { return DRImageSourceCreateWithURL(url, nullptr); });
            if (source == nullptr)
                return;
            // Opening the source and decoding the picture are separate calls, each run with the
            // same n, so failures are tried in both. No image may come out, whether or not an
            // allocation failed.
            DRImageRef image = during(n, failed, [&] { return DRImageSourceCreateImageAtIndex(source, 0, nullptr); });
            EXPECT_EQ(image, nullptr);
            // Two outcomes are accepted: a complete status without a message, or another status
            // whose message starts with the decoder's prefix. Searching backwards from position 0
            // can match only at the start, which makes rfind a test for a prefix.
            const DRImageSourceStatus status = DRImageSourceGetStatus(source);
            const char *message = DRImageSourceGetErrorMessage(source);
            if (status == kDRImageStatusComplete)
                EXPECT_EQ(message, nullptr); // the decode failed before it could say why
            else
                EXPECT_EQ(std::string(message).rfind(prefix, 0), 0u) << message;
            DRImageSourceRelease(source);
        });
        OBRelease(url);
    }
}
