// Data providers, images and the notification centres of images and patterns.
#include <Dravia/Dravia.h>
#include <Obrion/Obrion.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// What a provider's release callback saw. It is passed as the info pointer, so it must outlive the
// provider; the count tells a missing release from a repeated one.
struct Released
{
    int calls = 0;
    const void *data = nullptr;
    size_t size = 0;
};

// Only records the call. The bytes belong to a vector in the test, so nothing is freed here.
void on_release(void *info, const void *data, size_t size)
{
    auto *r = static_cast<Released *>(info);
    ++r->calls;
    r->data = data;
    r->size = size;
}

// Notifications in order of arrival, with objects[i] and names[i] from the same call. The objects
// are going away when they are recorded, so tests may compare these pointers but not use them.
struct Heard
{
    std::vector<const void *> objects;
    std::vector<std::string> names;
};

// The observer pointer given at registration is the Heard to fill, so it must stay alive until the
// callback is removed.
void on_notification(DRNotificationCenterRef, void *observer, DRNotificationName name, const void *object, const void *)
{
    auto *h = static_cast<Heard *>(observer);
    h->objects.push_back(object);
    h->names.push_back(name);
}

TEST(DraviaImage, ProviderReleasesItsBytesAtTheLastReference)
{
    std::vector<uint8_t> bytes(64, 7);
    Released released;
    DRDataProviderRef provider = DRDataProviderCreateWithData(&released, bytes.data(), bytes.size(), on_release);
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(DRDataProviderGetSize(provider), 64u);
    // The provider hands out the caller's own memory, not a copy, and each get is paired with an
    // unget.
    const void *p = DRDataProviderGetBytePointer(provider);
    EXPECT_EQ(p, bytes.data());
    DRDataProviderUngetBytePointer(provider, p);
    DRColorSpaceRef rgb = DRColorSpaceCreateDeviceRGB();
    // Four pixels of 32 bits need 16 bytes a row, and four rows use exactly the provider's 64
    // bytes.
    DRImageRef image = DRImageCreate(4, 4, 8, 32, 16, rgb, 0x2002, provider, nullptr, true, 0);
    ASSERT_NE(image, nullptr);
    DRDataProviderRelease(provider);
    EXPECT_EQ(released.calls, 0); // the image holds the provider
    EXPECT_EQ(DRImageGetWidth(image), 4u);
    EXPECT_EQ(DRImageGetBitsPerPixel(image), 32u);
    EXPECT_EQ(DRImageGetBytesPerRow(image), 16u);
    EXPECT_EQ(DRImageGetBitmapInfo(image), 0x2002u);
    EXPECT_EQ(DRImageGetAlphaInfo(image), 2u);
    EXPECT_EQ(DRImageGetColorSpace(image), rgb);
    EXPECT_EQ(DRImageGetDecode(image), nullptr);
    EXPECT_FALSE(DRImageIsMask(image));
    EXPECT_EQ(DRImageGetMask(image), nullptr);
    EXPECT_EQ(OBGetTypeID(image), DRImageGetTypeID());
    // With the extra retain the image has two references. One is dropped by the image call and one
    // by the base-object call, which shows that both work on the same count; only the second
    // reaches the release callback.
    OBRetain(image);
    DRImageRelease(image);
    EXPECT_EQ(released.calls, 0);
    OBRelease(image);
    EXPECT_EQ(released.calls, 1);
    EXPECT_EQ(released.data, bytes.data());
    EXPECT_EQ(released.size, 64u);
    DRColorSpaceRelease(rgb);
}

// The refusals start from a valid 4 x 4 image over 64 bytes and spoil its arguments, so that each
// call has a reason of its own to fail.
TEST(DraviaImage, RefusesInconsistentImages)
{
    std::vector<uint8_t> bytes(64);
    // A null release callback is allowed; the vector keeps ownership and must outlive everything
    // that reads through the provider.
    DRDataProviderRef provider = DRDataProviderCreateWithData(nullptr, bytes.data(), bytes.size(), nullptr);
    DRColorSpaceRef rgb = DRColorSpaceCreateDeviceRGB();
    EXPECT_EQ(DRImageCreate(0, 4, 8, 32, 16, rgb, 0x2002, provider, nullptr, true, 0), nullptr);
    EXPECT_EQ(DRImageCreate(4, 4, 8, 32, 12, rgb, 0x2002, provider, nullptr, true, 0), nullptr); // row too short
    EXPECT_EQ(DRImageCreate(4, 5, 8, 32, 16, rgb, 0x2002, provider, nullptr, true, 0), nullptr); // data too short
    EXPECT_EQ(DRImageCreate(4, 4, 8, 16, 16, rgb, 0x2002, provider, nullptr, true, 0), nullptr); // bpp < 3 x bpc
    EXPECT_EQ(DRImageCreate(4, 4, 8, 32, 16, rgb, 0x2002, nullptr, nullptr, true, 0), nullptr);
    // Sizes near the limit of size_t: here the width times 32 bits overflows, and in the next call
    // the height times 16 bytes comes to about twice SIZE_MAX. Neither may be accepted on the
    // strength of a wrapped product.
    EXPECT_EQ(DRImageCreate(SIZE_MAX / 2, 2, 8, 32, SIZE_MAX / 2, rgb, 0x2002, provider, nullptr, true, 0), nullptr);
    EXPECT_EQ(DRImageCreate(4, SIZE_MAX / 8, 8, 32, 16, rgb, 0x2002, provider, nullptr, true, 0), nullptr);
    // One component a pixel is an alpha plane, whatever the space.
    DRImageRef plane = DRImageCreate(8, 8, 8, 8, 8, rgb, kDRImageAlphaOnly, provider, nullptr, true, 0);
    EXPECT_NE(plane, nullptr);
    DRImageRelease(plane);
    // The last row only needs its pixels.
    DRImageRef tight = DRImageCreate(3, 4, 8, 32, 16, rgb, 0x2002, provider, nullptr, true, 0);
    // Three pixels take 12 bytes of each 16-byte row, so padding at the end of a row is accepted.
    EXPECT_NE(tight, nullptr);
    // A decode array that runs from 1 to 0 inverts the samples. It goes with a null colour space
    // below, and the image made that way reports itself as a mask.
    const DRFloat decode[2] = {1, 0};
    DRImageRef mask = DRImageCreate(8, 8, 8, 8, 8, nullptr, 0, provider, decode, false, 0);
    ASSERT_NE(mask, nullptr);
    EXPECT_TRUE(DRImageIsMask(mask));
    EXPECT_FLOAT_EQ(DRImageGetDecode(mask)[0], 1);
    DRImageRelease(tight);
    DRImageRelease(mask);
    DRDataProviderRelease(provider);
    DRColorSpaceRelease(rgb);
}

TEST(DraviaImage, ImagePatternsTileTheWholeImageUnchanged)
{
    std::vector<uint8_t> bytes(3 * 2 * 4);
    DRDataProviderRef provider = DRDataProviderCreateWithData(nullptr, bytes.data(), bytes.size(), nullptr);
    DRColorSpaceRef rgb = DRColorSpaceCreateDeviceRGB();
    DRImageRef image = DRImageCreate(3, 2, 8, 32, 12, rgb, 0x2002, provider, nullptr, false, 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(DRImageGetBitsPerComponent(image), 8u);
    EXPECT_FALSE(DRImageGetShouldInterpolate(image));
    EXPECT_EQ(DRImageGetMaskingColors(image), nullptr);
    EXPECT_EQ(DRImageGetMatte(image), nullptr);
    EXPECT_EQ(DRImageGetDataProvider(image), provider);

    DRPatternRef pattern = DRPatternCreateWithImage(image);
    ASSERT_NE(pattern, nullptr);
    EXPECT_EQ(OBGetTypeID(pattern), DRPatternGetTypeID());
    EXPECT_EQ(DRPatternGetType(pattern), kDRPatternTypeTiling);
    EXPECT_EQ(DRPatternGetTiling(pattern), kDRPatternTilingNoDistortion);
    // Bounds and step both equal the image size and the matrix is the identity, so neighbouring
    // tiles meet without gap or overlap.
    EXPECT_TRUE(DRRectEqualToRect(DRPatternGetBounds(pattern), DRRectMake(0, 0, 3, 2)));
    EXPECT_TRUE(DRSizeEqualToSize(DRPatternGetStep(pattern), DRSizeMake(3, 2)));
    EXPECT_TRUE(DRAffineTransformIsIdentity(DRPatternGetMatrix(pattern)));
    EXPECT_EQ(DRPatternGetImage(pattern), image);
    EXPECT_TRUE(DRPatternIsColored(pattern));
    EXPECT_FALSE(DRPatternIsOpaque(pattern)); // premultiplied alpha
    // Retain returns its argument and adds a reference, which is why two releases follow.
    EXPECT_EQ(DRPatternRetain(pattern), pattern);
    DRPatternRelease(pattern);
    DRPatternRelease(pattern);

    EXPECT_EQ(DRPatternCreateWithImage(nullptr), nullptr);
    const DRFloat decode[2] = {1, 0};
    // The 4 x 4 mask needs 16 bytes, so it fits the 24-byte provider and is a valid image. The
    // refusal that follows is therefore about its being a mask.
    DRImageRef mask = DRImageCreate(4, 4, 8, 8, 4, nullptr, 0, provider, decode, false, 0);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(DRPatternCreateWithImage(mask), nullptr);
    DRImageRelease(mask);
    DRImageRelease(image);
    DRDataProviderRelease(provider);
    DRColorSpaceRelease(rgb);
}

// Follows the order of destruction: the pattern's last release lets go of the image it was made
// from, and each centre reports its own kind of object.
TEST(DraviaImage, CentresNotifyBeforeImagesAndPatternsGo)
{
    std::vector<uint8_t> bytes(16);
    DRDataProviderRef provider = DRDataProviderCreateWithData(nullptr, bytes.data(), bytes.size(), nullptr);
    DRColorSpaceRef rgb = DRColorSpaceCreateDeviceRGB();
    // Unlike the 0x2002 images of the previous test, a pattern made from a 0x2006 image counts as
    // opaque.
    DRImageRef image = DRImageCreate(2, 2, 8, 32, 8, rgb, 0x2006, provider, nullptr, true, 0);
    DRImageRef other = DRImageCreate(2, 2, 8, 32, 8, rgb, 0x2006, provider, nullptr, true, 0);
    DRPatternRef pattern = DRPatternCreateWithImage(image);
    EXPECT_TRUE(DRPatternIsOpaque(pattern));

    Heard images, patterns, only_other;
    DRNotificationCenterAddCallback(DRImageNotificationCenter(), &images, on_notification, kDRImageWillDeallocate, nullptr);
    DRNotificationCenterAddCallback(DRImageNotificationCenter(), &images, on_notification, kDRImageWillDeallocate, nullptr);
    // Registered for one object, so only_other must stay silent when image goes. The callbacks
    // registered with a null object hear of every image.
    DRNotificationCenterAddCallback(DRImageNotificationCenter(), &only_other, on_notification, kDRImageWillDeallocate, other);
    DRNotificationCenterAddCallback(DRPatternNotificationCenter(), &patterns, on_notification, kDRPatternWillDeallocate, nullptr);

    DRImageRelease(image); // the pattern still holds it
    EXPECT_TRUE(images.objects.empty());
    // Drops the pattern's last reference and with it the last one to image, so both centres post
    // during this call.
    DRPatternRelease(pattern);
    ASSERT_EQ(patterns.objects.size(), 1u);
    EXPECT_EQ(patterns.objects[0], pattern);
    EXPECT_EQ(patterns.names[0], "kDRPatternWillDeallocate");
    ASSERT_EQ(images.objects.size(), 1u); // registered twice, called once
    EXPECT_EQ(images.objects[0], image);
    EXPECT_TRUE(only_other.objects.empty());
    DRImageRelease(other);
    EXPECT_EQ(only_other.objects.size(), 1u);
    // The unfiltered observer has now heard of image and other, once each.
    EXPECT_EQ(images.objects.size(), 2u);

    // The centres are shared by the whole process while the observers are locals of this test.
    // Left registered, they would be written to after their lifetime by the next image or pattern
    // to go. One removal is made for the pair of identical registrations.
    DRNotificationCenterRemoveCallback(DRImageNotificationCenter(), &images, on_notification, kDRImageWillDeallocate, nullptr);
    DRNotificationCenterRemoveCallback(DRImageNotificationCenter(), &only_other, on_notification, kDRImageWillDeallocate, other);
    DRNotificationCenterRemoveCallback(DRPatternNotificationCenter(), &patterns, on_notification, kDRPatternWillDeallocate, nullptr);
    DRDataProviderRelease(provider);
    DRColorSpaceRelease(rgb);
}

// Removes itself and the observer named by `other` when it hears of an image.
struct Remover
{
    // Kept apart from the other observer's record, so the test can tell which of the two was
    // called.
    Heard heard;
    Heard *other = nullptr;
};

void remove_on_notification(DRNotificationCenterRef center, void *observer, DRNotificationName name,
                            const void *object, const void *info)
{
    auto *r = static_cast<Remover *>(observer);
    // Records the call before changing any registration. Both removals then happen while the
    // centre is still posting, so the centre must cope with its callbacks changing under it.
    on_notification(center, &r->heard, name, object, info);
    DRNotificationCenterRemoveCallback(center, r->other, on_notification, kDRImageWillDeallocate, nullptr);
    DRNotificationCenterRemoveCallback(center, r, remove_on_notification, kDRImageWillDeallocate, nullptr);
}

TEST(DraviaImage, ObserversRemovedDuringAPostAreNotCalledAgain)
{
    std::vector<uint8_t> bytes(16);
    DRDataProviderRef provider = DRDataProviderCreateWithData(nullptr, bytes.data(), bytes.size(), nullptr);
    DRColorSpaceRef rgb = DRColorSpaceCreateDeviceRGB();
    Heard later;
    Remover remover;
    remover.other = &later;
    // The remover comes first, so it takes the other observer out before that one's turn.
    DRNotificationCenterAddCallback(DRImageNotificationCenter(), &remover, remove_on_notification,
                                    kDRImageWillDeallocate, nullptr);
    DRNotificationCenterAddCallback(DRImageNotificationCenter(), &later, on_notification, kDRImageWillDeallocate,
                                    nullptr);
    // The new image has a single reference, so releasing it at once posts the notification.
    DRImageRelease(DRImageCreate(2, 2, 8, 32, 8, rgb, 0x2006, provider, nullptr, true, 0));
    EXPECT_EQ(remover.heard.objects.size(), 1u);
    EXPECT_TRUE(later.objects.empty());
    // A second image shows that the removals last beyond the post in which they were made. Nothing
    // is left registered, so the test needs no removals of its own before its locals go.
    DRImageRelease(DRImageCreate(2, 2, 8, 32, 8, rgb, 0x2006, provider, nullptr, true, 0));
    EXPECT_EQ(remover.heard.objects.size(), 1u);
    DRDataProviderRelease(provider);
    DRColorSpaceRelease(rgb);
}

} // namespace
