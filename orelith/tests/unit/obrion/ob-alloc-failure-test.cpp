// No exception crosses the C interface: with each allocation a call makes failing in turn, the call
// gives its failure value or does its whole work, and leaves no reference behind or missing.
#include "failing-new.h"
#include "ob-test-support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace ObTest;
using FailingNew::during;
using FailingNew::for_each_failure;

namespace
{

// At 65 characters it can't sit inside a std::string object, so storing it asks for heap memory
// and gives the tests one more allocation to fail.
const char kLongText[] = "a text well beyond the bytes a std::string keeps without the heap";

// Takes bytes above 0x7F, such as the \xe9 in "caf\xe9", which are not valid UTF-8 on their own.
// The length comes from strlen, so the text ends at its first zero byte. The caller owns the
// result.
OBStringRef latin1(const char* text)
{
    return OBStringCreateWithBytes(nullptr, reinterpret_cast<const uint8_t*>(text), static_cast<OBIndex>(std::strlen(text)),
        kOBStringEncodingISOLatin1, false);
}

// Returns an array with one reference for the caller. The array retains each string through the
// type callbacks, so it is the only holder once own lets go at the end of a turn.
OBArrayRef strings(std::initializer_list<const char*> texts)
{
    OBMutableArrayRef array = OBArrayCreateMutable(nullptr, 0, &kOBTypeArrayCallBacks);
    for (const char* text : texts)
    {
        auto string = own(str(text));
        OBArrayAppendValue(array, string);
    }
    return array;
}

// Fills a mutable dictionary but hands it out under the immutable type. A key listed twice keeps
// its last value, since each entry goes in through OBDictionarySetValue.
OBDictionaryRef dictionary_of(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    OBMutableDictionaryRef dictionary = OBDictionaryCreateMutable(nullptr, 0, &kOBTypeDictionaryKeyCallBacks, &kOBTypeDictionaryValueCallBacks);
    for (auto& entry : entries)
    {
        auto key = own(str(entry.first));
        auto value = own(str(entry.second));
        OBDictionarySetValue(dictionary, key, value);
    }
    return dictionary;
}

// Without a base the text has to be a full URL; with one it may be relative, as "../d/e.png?q#f"
// is. The caller owns the result.
OBURLRef url(const char* text, OBURLRef base = nullptr)
{
    return OBURLCreateWithBytes(nullptr, reinterpret_cast<const uint8_t*>(text), static_cast<OBIndex>(std::strlen(text)), kOBStringEncodingUTF8, base);
}

// Values whose finalizations are counted: every scenario ends with each one finalized once.
struct CountedValues
{
    // The counted objects hold the address of this counter, so it has to outlive them. The atomic
    // also makes the struct impossible to copy, which keeps that address good.
    std::atomic<int> finalized{0};
    std::vector<Counted*> values;

    // Each value starts with the one reference that the destructor gives up, and its index serves
    // as its key.
    explicit CountedValues(int count)
    {
        for (int i = 0; i < count; ++i)
            values.push_back(make_counted(&finalized, i));
    }
    ~CountedValues()
    {
        // This is meant to be the last reference to each value. A test must therefore declare its
        // CountedValues before the containers that hold them, so that the containers are destroyed
        // first.
        for (Counted* value : values)
            OBRelease(value);
        // With 4 values the counter must read 4: a retain left over from a failed call would leave
        // it at 3. An EXPECT is used because the ASSERT macros return from the function, which a
        // destructor does not allow.
        EXPECT_EQ(finalized, static_cast<int>(values.size())) << "a reference was lost or kept";
    }
    // Gives the values in the form the C calls take. The pointer stays good because the vector
    // grows only in the constructor.
    const void** data() { return const_cast<const void**>(reinterpret_cast<void**>(values.data())); }
};

// A made object is null or equal to the one made with memory to spare.
void expect_null_or_whole(const std::function<OBTypeRef()>& make)
{
    // Made outside during, so no allocation is refused. Were it null, the comparison below would
    // have nothing to compare with, and the ASSERT leaves this helper only: the calling test goes
    // on with its next case.
    auto expected = own(make());
    ASSERT_NE(expected.get(), nullptr);
    for_each_failure([&](long n, bool& failed) {
        // Read before the call, so that a rise belongs to this call alone. The check asks for a
        // rise and not for exactly one, as a call may count more than one refusal on its way out.
        const uint32_t refusals = _OBRuntimeGetRefusals();
        // Only make runs inside during. The comparison that follows has its memory, so a mismatch
        // comes from the object and not from comparing it.
        auto made = own(during(n, failed, make));
        EXPECT_TRUE(!made.get() || OBEqual(made, expected)) << "allocation " << n;
        if (!made.get())
            EXPECT_GT(_OBRuntimeGetRefusals(), refusals) << "null with no refusal counted, allocation " << n;
    });
}

// A change to a mutable object happens whole or not at all.
void expect_whole_or_nothing(const std::function<OBTypeRef()>& make, const std::function<void(OBTypeRef)>& change)
{
    // These are the only two states allowed after a failure: the object as made, and the object
    // after the same change with memory to spare.
    auto before = own(make());
    auto after = own(make());
    change(after);
    // A change without effect would make both states equal, and then the checks below could not
    // tell a lost change from a finished one.
    ASSERT_FALSE(OBEqual(before, after));
    for_each_failure([&](long n, bool& failed) {
        // A new object for each n: once a change has succeeded, the next run would otherwise start
        // from the changed state.
        auto object = own(make());
        const uint32_t refusals = _OBRuntimeGetRefusals();
        during(n, failed, [&] { change(object); });
        EXPECT_TRUE(OBEqual(object, before) || OBEqual(object, after)) << "allocation " << n;
        // Reaching the full change is fine whether or not something was refused on the way. Only
        // an object that stayed as it was has to be explained by a counted refusal.
        if (!OBEqual(object, after))
            EXPECT_GT(_OBRuntimeGetRefusals(), refusals) << "left unchanged with no refusal counted, allocation " << n;
    });
}

} // namespace

TEST(ObAllocFailure, CreationsGiveNullOrAWholeObject)
{
    // The shared inputs are made here, before any failure is set up, so the failing allocation
    // falls in the creation under test.
    auto base = own(url("http://host/a/b/c.png"));
    auto mixed = own(strings({"one", kLongText, "three"}));
    auto mutableText = own(OBStringCreateMutable(nullptr, 0));
    OBStringAppend(const_cast<OBMutableStringRef>(mutableText.get()), own(str(kLongText)));
    auto info = own(dictionary_of({{"reason", kLongText}, {"file", "x.png"}}));
    auto domain = own(str("a domain"));
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    double number = 2.5;

    struct Case
    {
        const char* name;
        // Gives one reference or null. It runs once undisturbed and again for each n, so it must
        // leave the shared inputs as they were.
        std::function<OBTypeRef()> make;
    };
    // The inputs are picked so that the calls have work to do: the substring takes 40 characters
    // from position 2 of a 65-character text, and the formatted string mixes a C string, an array,
    // a dictionary and a number.
    const Case cases[] = {
        {"string from a C string", [] { return str(kLongText); }},
        {"string from Latin-1 bytes", [] { return latin1("caf\xe9 au lait, long enough to need the heap"); }},
        {"substring", [&] { return OBStringCreateWithSubstring(nullptr, mutableText, OBRangeMake(2, 40)); }},
        {"copy of a mutable string", [&] { return OBStringCreateCopy(nullptr, mutableText); }},
        {"combined strings", [&] { return OBStringCreateByCombiningStrings(nullptr, mixed, OBSTR(", ")); }},
        {"formatted string", [&] { return OBStringCreateWithFormat(nullptr, nullptr, OBSTR("%s %@ %@ %d"), kLongText, mixed.get(), info.get(), 42); }},
        {"description of an array", [&] { return OBCopyDescription(mixed); }},
        {"description of a dictionary", [&] { return OBCopyDescription(info); }},
        {"description of an error", [&] {
             // Made inside the case, so its own allocations fail in turn too. When the error is
             // null the case gives null, which counts as a refused creation.
             auto error = own(OBErrorCreate(nullptr, domain, 7, info));
             return error.get() ? OBCopyDescription(error) : nullptr;
         }},
        {"description of a number", [&] { return OBCopyDescription(own(OBNumberCreate(nullptr, kOBNumberDoubleType, &number))); }},
        {"array", [&] {
             // The pointers are borrowed from their owners above; the new array takes its own
             // references through the type callbacks.
             const void* values[] = {domain.get(), mixed.get(), info.get()};
             return OBArrayCreate(nullptr, values, 3, &kOBTypeArrayCallBacks);
         }},
        {"copy of an array", [&] { return OBArrayCreateCopy(nullptr, mixed); }},
        {"mutable array", [] { return OBArrayCreateMutable(nullptr, 100, &kOBTypeArrayCallBacks); }},
        {"dictionary", [&] {
             // An array serves as one of the keys, so the dictionary has to hash and compare a
             // container.
             const void* keys[] = {domain.get(), mixed.get()};
             const void* values[] = {info.get(), kOBBooleanTrue};
             return OBDictionaryCreate(nullptr, keys, values, 2, &kOBTypeDictionaryKeyCallBacks, &kOBTypeDictionaryValueCallBacks);
         }},
        {"copy of a dictionary", [&] { return OBDictionaryCreateCopy(nullptr, info); }},
        {"mutable dictionary", [] { return OBDictionaryCreateMutable(nullptr, 0, &kOBTypeDictionaryKeyCallBacks, nullptr); }},
        {"mutable set", [] { return OBSetCreateMutable(nullptr, 0, &kOBTypeSetCallBacks); }},
        {"data", [&] { return OBDataCreate(nullptr, bytes, sizeof bytes); }},
        {"URL against a base", [&] { return url("../d/e.png?q#f", base); }},
        {"URL of the parent", [&] { return OBURLCreateCopyDeletingLastPathComponent(nullptr, base); }},
        {"error", [&] { return OBErrorCreate(nullptr, domain, 7, info); }},
        {"resource data", [] {
             // A Linux file that gives the same bytes on each read, so results can be compared,
             // but reports a size of zero, so a reader can't size its buffer from that. The URL is
             // made inside the case and may itself be null.
             auto self = own(url("file:///proc/self/cmdline"));
             OBDataRef data = nullptr;
             // Starts at a value that is not 0, so a call that reports success without setting it
             // fails the check below.
             int32_t error = -1;
             bool read = OBURLCreateDataAndPropertiesFromResource(nullptr, self, &data, nullptr, nullptr, &error);
             // The result, the data pointer and the error code have to tell the same story
             // whichever allocation failed.
             EXPECT_EQ(read, data != nullptr);
             EXPECT_EQ(read, error == 0);
             return data;
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        expect_null_or_whole(c.make);
    }
}

TEST(ObAllocFailure, ConstantStringsAreMadeWholeOrNotAtAll)
{
    for_each_failure([](long n, bool& failed) {
        // The number gives each run a text not seen before: n = 1 ends in " 1". A repeated text
        // would find the constant of an earlier run and ask for no new one. It is built before
        // during, so its own memory is not refused.
        const std::string text = std::string(kLongText) + " " + std::to_string(n);
        OBStringRef constant = during(n, failed, [&] { return __OBStringMakeConstantString(text.c_str()); });
        if (constant)
            EXPECT_STREQ(OBStringGetCStringPtr(constant, kOBStringEncodingUTF8), text.c_str());
        // A later request gives the one constant of the text.
        OBStringRef again = __OBStringMakeConstantString(text.c_str());
        // This request runs with memory to spare, so null here would mean that the failure
        // outlived the call it struck.
        ASSERT_NE(again, nullptr);
        EXPECT_TRUE(!constant || constant == again);
    });
}

TEST(ObAllocFailure, ChangesHappenWholeOrNotAtAll)
{
    // Declared first, so its destructor counts the finalizations after the rest of the test's
    // objects are gone.
    CountedValues counted(4);
    const void** values = counted.data();
    auto numbers = [values] {
        return static_cast<OBTypeRef>(OBArrayCreate(nullptr, values, 2, &kOBTypeArrayCallBacks));
    };
    // Holds values 0, 1 and 2. Value 3 stays out, so that appending or inserting it gives an array
    // that differs.
    auto mutableNumbers = [values] {
        OBMutableArrayRef array = OBArrayCreateMutable(nullptr, 0, &kOBTypeArrayCallBacks);
        for (int i = 0; i < 3; ++i)
            OBArrayAppendValue(array, values[i]);
        return static_cast<OBTypeRef>(array);
    };
    auto mutableDictionary = [] {
        OBDictionaryRef fixed = dictionary_of({{"a", "1"}, {"b", kLongText}});
        // Gets entries of its own through the walk below, so the fixed dictionary can be released
        // before the copy is returned.
        OBTypeRef copy = OBDictionaryCreateMutable(nullptr, 0, &kOBTypeDictionaryKeyCallBacks, &kOBTypeDictionaryValueCallBacks);
        OBDictionaryApplyFunction(fixed, [](const void* key, const void* value, void* target) {
            OBDictionarySetValue(static_cast<OBMutableDictionaryRef>(target), key, value);
        }, const_cast<void*>(copy));
        OBRelease(fixed);
        return copy;
    };
    auto mutableSet = [values] {
        OBMutableSetRef set = OBSetCreateMutable(nullptr, 0, &kOBTypeSetCallBacks);
        OBSetAddValue(set, values[0]);
        return static_cast<OBTypeRef>(set);
    };
    auto mutableString = [] {
        OBMutableStringRef string = OBStringCreateMutable(nullptr, 0);
        OBStringAppend(string, OBSTR("start"));
        return static_cast<OBTypeRef>(string);
    };
    // Each change receives a const OBTypeRef, while the editing calls take mutable types. Casting
    // const away is valid here because the makers above create mutable objects.
    auto array = [](OBTypeRef object) { return static_cast<OBMutableArrayRef>(const_cast<void*>(object)); };
    auto dictionary = [](OBTypeRef object) { return static_cast<OBMutableDictionaryRef>(const_cast<void*>(object)); };
    auto set = [](OBTypeRef object) { return static_cast<OBMutableSetRef>(const_cast<void*>(object)); };
    auto string = [](OBTypeRef object) { return static_cast<OBMutableStringRef>(const_cast<void*>(object)); };

    struct Case
    {
        const char* name;
        std::function<OBTypeRef()> make;
        // Runs once undisturbed to make the expected result and once for each n, so its effect may
        // depend only on the object it is given.
        std::function<void(OBTypeRef)> change;
    };
    // From 0 1 2, the append gives 0 1 2 3, the insertion 0 3 1 2 and the removal 1 2.
    const Case cases[] = {
        {"append to an array", mutableNumbers, [&](OBTypeRef a) { OBArrayAppendValue(array(a), values[3]); }},
        {"insert into an array", mutableNumbers, [&](OBTypeRef a) { OBArrayInsertValueAtIndex(array(a), 1, values[3]); }},
        {"remove from an array", mutableNumbers, [&](OBTypeRef a) { OBArrayRemoveValueAtIndex(array(a), 0); }},
        {"replace in an array", mutableNumbers, [&](OBTypeRef a) {
             // Two values make way for three: 0 1 2 becomes 1 2 3 2. Value 1 leaves and enters in
             // the same call, and the array has to grow.
             OBArrayReplaceValues(array(a), OBRangeMake(0, 2), values + 1, 3);
         }},
        {"new key of a dictionary", mutableDictionary, [&](OBTypeRef d) {
             // Key and value are made inside the change, so a null from either may reach the call;
             // the dictionary must then stay as it was.
             OBDictionarySetValue(dictionary(d), own(str("c")), own(str(kLongText)));
         }},
        {"new value of a key", mutableDictionary, [&](OBTypeRef d) {
             // A counted value takes the place of the string "1", so a reference lost or kept
             // during the replacement shows in the final count.
             OBDictionarySetValue(dictionary(d), own(str("a")), values[1]);
         }},
        {"value added to a set", mutableSet, [&](OBTypeRef s) { OBSetAddValue(set(s), values[2]); }},
        {"all values removed from a set", mutableSet, [&](OBTypeRef s) { OBSetRemoveAllValues(set(s)); }},
        {"string appended", mutableString, [&](OBTypeRef s) { OBStringAppend(string(s), own(str(kLongText))); }},
        {"string appended to itself", mutableString, [&](OBTypeRef s) {
             // The source is the very buffer that may have to grow: "start" must become
             // "startstart", not text read from storage already given up.
             OBStringAppend(string(s), static_cast<OBStringRef>(s));
         }},
        {"format appended", mutableString, [&](OBTypeRef s) {
             // The temporary array lives to the end of the full expression, so it outlasts the
             // call that describes it.
             OBStringAppendFormat(string(s), nullptr, OBSTR(" %s %@"), kLongText, own(numbers()).get());
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        expect_whole_or_nothing(c.make, c.change);
    }
}

TEST(ObAllocFailure, WalksVisitEveryEntryOrNone)
{
    CountedValues counted(3);
    auto set = own(OBSetCreateMutable(nullptr, 0, &kOBTypeSetCallBacks));
    for (const void* value : counted.values)
        OBSetAddValue(set, value);
    auto dictionary = own(dictionary_of({{"a", "1"}, {"b", "2"}, {"c", "3"}}));
    for_each_failure([&](long n, bool& failed) {
        int visited = 0;
        during(n, failed, [&] { OBSetApplyFunction(set, [](const void*, void* count) { ++*static_cast<int*>(count); }, &visited); });
        // A count of 1 or 2 would mean that the walk failed after it had begun to call back. The
        // callback only adds to a number, so it asks for no memory itself.
        EXPECT_TRUE(visited == 0 || visited == 3) << visited;
    });
    for_each_failure([&](long n, bool& failed) {
        int visited = 0;
        during(n, failed, [&] {
            OBDictionaryApplyFunction(dictionary, [](const void*, const void*, void* count) { ++*static_cast<int*>(count); }, &visited);
        });
        EXPECT_TRUE(visited == 0 || visited == 3) << visited;
    });
}

TEST(ObAllocFailure, LastReleasesNeedNoMemory)
{
    CountedValues counted(3);
    const void** values = counted.data();
    const void* keys[] = {OBSTR("a"), OBSTR("b"), OBSTR("c")};
    OBTypeRef dictionary = OBDictionaryCreate(nullptr, keys, values, 3, &kOBTypeDictionaryKeyCallBacks, &kOBTypeDictionaryValueCallBacks);
    OBMutableSetRef set = OBSetCreateMutable(nullptr, 0, &kOBTypeSetCallBacks);
    for (int i = 0; i < 3; ++i)
        OBSetAddValue(set, values[i]);
    OBTypeRef array = OBArrayCreate(nullptr, values, 3, &kOBTypeArrayCallBacks);
    // Makes sure the set holds all three values; a set left empty would make its release below
    // prove little.
    ASSERT_EQ(OBSetGetCount(set), 3);
    bool failed = false;
    // The first allocation is the one to fail, so failed stays false only if the three releases
    // ask for none. The values themselves survive them: each has four references, one from counted
    // and one from each container.
    during(1, failed, [&] {
        OBRelease(dictionary);
        OBRelease(set);
        OBRelease(array);
    });
    EXPECT_FALSE(failed) << "a last release asked for memory";
}

// Sizes that no allocator gives: the count is checked only by the allocation itself.
TEST(ObAllocFailure, HugeCountsGiveNull)
{
    const void* values[1] = {kOBNull};
    const uint8_t bytes[1] = {0};
    // The first count is one more than a signed 32-bit integer holds. The last two test the
    // multiplication: 2^61 pointers of 8 bytes are 2^64 bytes, which wraps to 0 in a 64-bit size
    // and would look like a small request.
    for (OBIndex count : {OBIndex(1) << 31, OBIndex(1) << 40, OBIndex(1) << 61, OBIndex(1) << 62})
    {
        SCOPED_TRACE(count);
        bool failed = false;
        // The allocation set to fail, number 1 << 20, lies far beyond those this call makes, so
        // null has to come from the size. The buffer holds one element, so the refusal must come
        // before any copying.
        EXPECT_EQ(during(1 << 20, failed, [&] { return OBArrayCreate(nullptr, values, count, nullptr); }), nullptr);
        EXPECT_EQ(during(1 << 20, failed, [&] { return OBDataCreate(nullptr, bytes, count); }), nullptr);
        EXPECT_EQ(during(1 << 20, failed, [&] {
                      return OBStringCreateWithBytes(nullptr, bytes, count, kOBStringEncodingISOLatin1, false);
                  }),
            nullptr);
        auto array = own(OBArrayCreateMutable(nullptr, 0, nullptr));
        // The range is empty, so this would be a pure insertion at the front. Once refused, it
        // must leave the array at a count of 0.
        during(1 << 20, failed, [&] { OBArrayReplaceValues(const_cast<OBMutableArrayRef>(array.get()), OBRangeMake(0, 0), values, count); });
        EXPECT_EQ(OBArrayGetCount(array), 0);
    }
}
