/*
 * Checks that an error keeps its domain, code and user information as they were when it was made,
 * and that errors compare by value. The first test builds an error from mutable objects and
 * changes them afterwards, so an error that merely held on to them would show the changes. The
 * second sets several errors against one reference and then passes missing or wrong arguments.
 */
#include "ob-test-support.h"

#include <gtest/gtest.h>

#include <string>

using namespace ObTest;

TEST(ObError, KeepsDomainCodeAndACopyOfTheUserInformation)
{
    auto info = own(OBDictionaryCreateMutable(nullptr, 0, &kOBTypeDictionaryKeyCallBacks, &kOBTypeDictionaryValueCallBacks));
    auto message = own(OBStringCreateWithCString(nullptr, "Failed to load image", kOBStringEncodingUTF8));
    OBDictionarySetValue(info, OBSTR("message"), message);
    auto domain = own(OBStringCreateMutable(nullptr, 0));
    OBStringAppend(domain, OBSTR("TNML"));

    auto error = own(OBErrorCreate(nullptr, domain, 1, info));
    ASSERT_NE(error.get(), nullptr);
    // Later changes to the caller's objects do not reach the error.
    OBStringAppend(domain, OBSTR("!"));
    OBDictionarySetValue(info, OBSTR("message"), OBSTR("changed"));

    EXPECT_STREQ(OBStringGetCStringPtr(OBErrorGetDomain(error), kOBStringEncodingUTF8), "TNML");
    EXPECT_EQ(OBErrorGetCode(error), 1);
    auto kept = own(OBErrorCopyUserInfo(error));
    EXPECT_TRUE(OBEqual(OBDictionaryGetValue(kept, OBSTR("message")), message));
    EXPECT_EQ(OBGetTypeID(error), OBErrorGetTypeID());

    auto description = own(OBCopyDescription(error));
    std::string text = OBStringGetCStringPtr(description, kOBStringEncodingUTF8);
    // Looks for parts of the description only, so the rest of its wording is free to change.
    EXPECT_NE(text.find("Domain=TNML Code=1"), std::string::npos) << text;
    EXPECT_NE(text.find("Failed to load image"), std::string::npos) << text;
}

TEST(ObError, EqualityAndMissingArguments)
{
    struct Case
    {
        const char* domain;
        OBIndex code;
        bool equal;
    };
    auto reference = own(OBErrorCreate(nullptr, OBSTR("TNML"), 1, nullptr));
    for (Case c : {Case{"TNML", 1, true}, Case{"TNML", 2, false}, Case{"Other", 1, false}})
    {
        auto domain = own(OBStringCreateWithCString(nullptr, c.domain, kOBStringEncodingUTF8));
        auto error = own(OBErrorCreate(nullptr, domain, c.code, nullptr));
        EXPECT_EQ(OBEqual(reference, error), c.equal) << c.domain << c.code;
        // Only equal errors must share a hash; unequal ones may do so by chance.
        if (c.equal)
            EXPECT_EQ(OBHash(reference), OBHash(error));
    }
    // An error made without user information gives an empty dictionary, while a null error gives
    // null.
    auto empty = own(OBErrorCopyUserInfo(reference));
    EXPECT_EQ(OBDictionaryGetCount(empty), 0);
    EXPECT_EQ(OBErrorCreate(nullptr, nullptr, 1, nullptr), nullptr);
    // The cast gets a string past the compiler, so the refusal has to come from a type check at
    // run time.
    EXPECT_EQ(OBErrorCreate(nullptr, OBSTR("TNML"), 1, reinterpret_cast<OBDictionaryRef>(OBSTR("not a dictionary"))), nullptr);
    EXPECT_EQ(OBErrorGetDomain(nullptr), nullptr);
    EXPECT_EQ(OBErrorCopyUserInfo(nullptr), nullptr);
}
