/*
 * Checks that arrays, dictionaries and sets keep their contents, order and references through
 * edits, copies, lookups and comparisons, both with the type callbacks and without. Counted
 * objects compare by a key and raise a counter when finalized, which lets a test see when a
 * container lets go of a value. For this the test gives up its own reference first and reads the
 * counter afterwards. The last dictionary test runs a standard unordered map beside the
 * dictionary, with the same hash and equality, and compares the two after each step.
 */
#include "ob-test-support.h"

#include <gtest/gtest.h>

#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

using namespace ObTest;

namespace
{

// Reads the order of an array as numbers. The cast is unchecked, so the array may hold only
// Counted objects.
std::vector<int> keys_of(OBArrayRef array)
{
    std::vector<int> keys;
    for (OBIndex i = 0; i < OBArrayGetCount(array); ++i)
        keys.push_back(static_cast<const Counted*>(OBArrayGetValueAtIndex(array, i))->key);
    return keys;
}

// Keys are small numbers that collide often: five hash values in all.
OBHashCode colliding_hash(const void* key)
{
    // The pointer is a plain number and is not followed. Keys 3, 8 and 13 all give hash 3.
    return static_cast<OBHashCode>(reinterpret_cast<uintptr_t>(key) % 5);
}

// Tells apart the keys that colliding_hash throws together, such as 3 and 8.
bool same_key(const void* a, const void* b)
{
    return a == b;
}

// Gives the standard map the very hash values the dictionary gets; with others the two orders
// could not be compared.
struct CollidingHash
{
    size_t operator()(const void* key) const { return colliding_hash(key); }
};

using Entries = std::vector<std::pair<const void*, const void*>>;

// Lists the entries in the order they are visited. The C interface takes a plain function pointer,
// so the lambda captures nothing and reaches the vector through the context argument.
Entries entries_of(OBDictionaryRef dictionary)
{
    Entries entries;
    OBDictionaryApplyFunction(dictionary, [](const void* key, const void* value, void* context) {
        static_cast<Entries*>(context)->emplace_back(key, value);
    }, &entries);
    return entries;
}

} // namespace

TEST(ObArray, RetainsOnlyWithTheTypeCallbacks)
{
    struct Case
    {
        const OBArrayCallBacks* callBacks;
        bool retains;
    };
    for (Case c : {Case{&kOBTypeArrayCallBacks, true}, Case{nullptr, false}})
    {
        std::atomic<int> finalized{0};
        Counted* kept = make_counted(&finalized, 1);
        OBMutableArrayRef array = OBArrayCreateMutable(nullptr, 0, c.callBacks);
        OBArrayAppendValue(array, kept);
        // With callbacks the references go 1, 2 on append, 1 after the test's release and 0 with
        // the array. Without them the append adds none, so this retain takes its place and the
        // array's release leaves the value alive.
        if (!c.retains)
            OBRetain(kept);   // the test keeps the value alive itself
        OBRelease(kept);
        EXPECT_EQ(finalized, 0);
        OBRelease(array);
        EXPECT_EQ(finalized, c.retains ? 1 : 0);
        if (!c.retains)
        {
            OBRelease(kept);
            EXPECT_EQ(finalized, 1);
        }
    }
}

TEST(ObArray, EditingKeepsOrderAndReferences)
{
    // Declared before the objects that write to it, as a finalization needs the counter to be
    // there still.
    std::atomic<int> finalized{0};
    std::vector<Counted*> items;
    for (int i = 0; i < 6; ++i)
        items.push_back(make_counted(&finalized, i));
    // The 2 is no limit: the array grows to five values below.
    OBMutableArrayRef array = OBArrayCreateMutable(nullptr, 2, &kOBTypeArrayCallBacks);
    for (int i = 0; i < 3; ++i)
        OBArrayAppendValue(array, items[i]);
    OBArrayInsertValueAtIndex(array, 0, items[3]);         // 3 0 1 2
    OBArrayInsertValueAtIndex(array, 4, items[4]);         // 3 0 1 2 4
    OBArrayInsertValueAtIndex(array, 9, items[5]);         // outside: ignored
    EXPECT_EQ(keys_of(array), (std::vector<int>{3, 0, 1, 2, 4}));
    OBArrayRemoveValueAtIndex(array, 1);                   // 3 1 2 4
    OBArrayRemoveValueAtIndex(array, 7);                   // ignored
    // The same object twice: the array has to hold one reference for each place it fills.
    const void* replacement[] = {items[5], items[5]};
    OBArrayReplaceValues(array, OBRangeMake(1, 2), replacement, 2);   // 3 5 5 4
    EXPECT_EQ(keys_of(array), (std::vector<int>{3, 5, 5, 4}));
    // With no replacement values the call only removes, so the 3 at the front goes.
    OBArrayReplaceValues(array, OBRangeMake(0, 1), replacement, 0);   // 5 5 4
    // Positions 2 to 6 reach past the end of the three values. The call is dropped whole and not
    // cut down to the part that fits.
    OBArrayReplaceValues(array, OBRangeMake(2, 5), replacement, 1);   // outside: ignored

    // Item 4 lies at index 2. The range (0, 3) covers it, while (0, 2) ends at index 1 and finds
    // nothing.
    EXPECT_EQ(OBArrayGetFirstIndexOfValue(array, OBRangeMake(0, 3), items[4]), 2);
    EXPECT_EQ(OBArrayGetFirstIndexOfValue(array, OBRangeMake(0, 2), items[4]), kOBNotFound);
    // With three values, index 3 is the first one outside; reading there gives null, as a negative
    // index does.
    EXPECT_EQ(OBArrayGetValueAtIndex(array, 3), nullptr);
    EXPECT_EQ(OBArrayGetValueAtIndex(array, -1), nullptr);
    const void* values[3] = {};
    // Copies the pointers at indexes 1 and 2 to the start of the buffer.
    OBArrayGetValues(array, OBRangeMake(1, 2), values);
    EXPECT_EQ(values[0], items[5]);
    EXPECT_EQ(values[1], items[4]);

    // Until now these references kept the removed items alive, so only after this loop does the
    // counter show what the array still holds.
    for (Counted* item : items)
        OBRelease(item);
    // 0, 1, 2 and 3 were removed from the array and are gone; 4 and 5 live in it.
    EXPECT_EQ(finalized, 4);
    OBRelease(array);
    EXPECT_EQ(finalized, 6);
}

TEST(ObArray, CopiesAreImmutableAndCompareByValue)
{
    std::atomic<int> finalized{0};
    auto a = own(make_counted(&finalized, 1));
    auto b = own(make_counted(&finalized, 1));   // equal to a, another object
    const void* first[] = {a.get()};
    const void* second[] = {b.get()};
    auto mutableArray = own(OBArrayCreateMutable(nullptr, 0, &kOBTypeArrayCallBacks));
    OBArrayAppendValue(mutableArray, a);
    // Taken while the array has one value; the append that follows must not reach it.
    auto copy = own(OBArrayCreateCopy(nullptr, mutableArray));
    OBArrayAppendValue(mutableArray, b);
    EXPECT_EQ(OBArrayGetCount(copy), 1);
    // The cast gets past the const type, but the copy itself refuses the change and stays at one
    // value.
    OBArrayAppendValue(const_cast<OBMutableArrayRef>(copy.get()), b);
    EXPECT_EQ(OBArrayGetCount(copy), 1);

    auto withEqual = own(OBArrayCreate(nullptr, second, 1, &kOBTypeArrayCallBacks));
    // Without callbacks values are compared by address, so arrays of the equal objects a and b
    // differ.
    auto identityOnly = own(OBArrayCreate(nullptr, first, 1, nullptr));
    auto identityOther = own(OBArrayCreate(nullptr, second, 1, nullptr));
    EXPECT_TRUE(OBEqual(copy, withEqual));
    // Equal arrays must have equal hashes, or one could not be found as a key by means of the
    // other.
    EXPECT_EQ(OBHash(copy), OBHash(withEqual));
    EXPECT_FALSE(OBEqual(identityOnly, identityOther));
    // The array holds b, yet the search for a succeeds, since the type callbacks compare by value.
    // In the array without callbacks the same search finds nothing.
    EXPECT_EQ(OBArrayGetFirstIndexOfValue(withEqual, OBRangeMake(0, 1), a), 0);
    EXPECT_EQ(OBArrayGetFirstIndexOfValue(identityOther, OBRangeMake(0, 1), a), kOBNotFound);

    // A count of 2 with no values to read gives null, while a null array simply counts 0.
    EXPECT_EQ(OBArrayCreate(nullptr, nullptr, 2, nullptr), nullptr);
    EXPECT_EQ(OBArrayGetCount(nullptr), 0);
}

TEST(ObDictionary, TypeCallbacksRetainAndCompareKeysByValue)
{
    std::atomic<int> finalized{0};
    OBMutableDictionaryRef dictionary = OBDictionaryCreateMutable(nullptr, 0, &kOBTypeDictionaryKeyCallBacks, &kOBTypeDictionaryValueCallBacks);
    Counted* one = make_counted(&finalized, 1);
    Counted* two = make_counted(&finalized, 2);
    // A string object made at run time, so the lookup with the constant below has to match by text
    // and not by address.
    OBStringRef key = OBStringCreateWithCString(nullptr, "key", kOBStringEncodingUTF8);
    OBDictionarySetValue(dictionary, key, one);
    // The dictionary has retained both key and value, so these releases leave it as their only
    // holder.
    OBRelease(key);
    OBRelease(one);
    EXPECT_EQ(finalized, 0);
    EXPECT_EQ(OBDictionaryGetValue(dictionary, OBSTR("key")), one);   // an equal key finds it

    // Only the dictionary still held the first value, so replacing it finalizes that value at
    // once.
    OBDictionarySetValue(dictionary, OBSTR("key"), two);   // replaces, releasing the old value
    EXPECT_EQ(finalized, 1);
    EXPECT_EQ(OBDictionaryGetCount(dictionary), 1);
    OBDictionarySetValue(dictionary, OBSTR("key"), two);   // the same value again stays alive
    EXPECT_EQ(finalized, 1);

    const int32_t n = 1;
    OBNumberRef intKey = OBNumberCreate(nullptr, kOBNumberSInt32Type, &n);
    OBDictionarySetValue(dictionary, intKey, OBSTR("one"));
    OBRelease(intKey);
    const double d = 1.0;
    // The integer 1 and the double 1.0 are equal numbers, so they must hash alike too, or this
    // lookup would miss the entry.
    auto doubleKey = own(OBNumberCreate(nullptr, kOBNumberFloat64Type, &d));
    EXPECT_EQ(OBDictionaryGetValue(dictionary, doubleKey), OBSTR("one"));
    EXPECT_EQ(OBDictionaryGetValue(dictionary, OBSTR("missing")), nullptr);

    // The second value now has three references: from the test, the dictionary and the copy.
    // Removing the key leaves two, releasing the copy leaves one, and the test's own release
    // finalizes it.
    OBDictionaryRef copy = OBDictionaryCreateCopy(nullptr, dictionary);
    OBDictionaryRemoveValue(dictionary, OBSTR("key"));
    EXPECT_EQ(finalized, 1);   // the copy holds two
    EXPECT_EQ(OBDictionaryGetCount(dictionary), 1);
    EXPECT_EQ(OBDictionaryGetCount(copy), 2);
    // A copy ignores changes even through a cast, so its count stays at 2.
    OBDictionarySetValue(const_cast<OBMutableDictionaryRef>(copy), OBSTR("other"), kOBNull);
    EXPECT_EQ(OBDictionaryGetCount(copy), 2);
    OBRelease(copy);
    EXPECT_EQ(finalized, 1);
    OBRelease(two);
    EXPECT_EQ(finalized, 2);
    OBRelease(dictionary);
}

TEST(ObDictionary, WithoutCallbacksKeysArePlainValues)
{
    // Keys as plain numbers, as the render context keys its objects by identifier.
    auto dictionary = own(OBDictionaryCreateMutable(nullptr, 0, nullptr, nullptr));
    // Each key is its number with bit 31 set: 1 becomes 0x80000001. Nothing may follow these
    // pointers; value 21 belongs to number 7. A hundred keys also make the table grow.
    for (uintptr_t id = 1; id <= 100; ++id)
        OBDictionarySetValue(dictionary, reinterpret_cast<const void*>(id ^ 0x80000000u), reinterpret_cast<const void*>(id * 3));
    EXPECT_EQ(OBDictionaryGetCount(dictionary), 100);
    EXPECT_EQ(OBDictionaryGetValue(dictionary, reinterpret_cast<const void*>(uintptr_t{7} ^ 0x80000000u)), reinterpret_cast<const void*>(21));

    // Two equal strings are two keys without callbacks.
    auto plain = own(OBDictionaryCreateMutable(nullptr, 0, nullptr, nullptr));
    auto a = own(OBStringCreateWithCString(nullptr, "same", kOBStringEncodingUTF8));
    auto b = own(OBStringCreateWithCString(nullptr, "same", kOBStringEncodingUTF8));
    // Both strings are destroyed before the dictionary, which is allowed because without callbacks
    // it neither retains nor releases its keys.
    OBDictionarySetValue(plain, a, kOBBooleanTrue);
    OBDictionarySetValue(plain, b, kOBBooleanFalse);
    EXPECT_EQ(OBDictionaryGetCount(plain), 2);
}

TEST(ObDictionary, CreateEqualityAndApply)
{
    // Key "a" comes twice: the dictionary keeps one entry for it, with the later value, so three
    // pairs give a count of 2.
    const void* keys[] = {OBSTR("a"), OBSTR("b"), OBSTR("a")};
    const void* values[] = {kOBBooleanTrue, kOBNull, kOBBooleanFalse};
    auto dictionary = own(OBDictionaryCreate(nullptr, keys, values, 3, &kOBTypeDictionaryKeyCallBacks, &kOBTypeDictionaryValueCallBacks));
    EXPECT_EQ(OBDictionaryGetCount(dictionary), 2);
    EXPECT_EQ(OBDictionaryGetValue(dictionary, OBSTR("a")), kOBBooleanFalse);

    // The same two entries in another order, so neither equality nor hash may depend on the order
    // of insertion.
    const void* sameKeys[] = {OBSTR("b"), OBSTR("a")};
    const void* sameValues[] = {kOBNull, kOBBooleanFalse};
    auto same = own(OBDictionaryCreate(nullptr, sameKeys, sameValues, 2, &kOBTypeDictionaryKeyCallBacks, &kOBTypeDictionaryValueCallBacks));
    EXPECT_TRUE(OBEqual(dictionary, same));
    EXPECT_EQ(OBHash(dictionary), OBHash(same));
    // Only the value of "a" differs, which shows that equality looks at values as well as keys.
    const void* otherValues[] = {kOBNull, kOBBooleanTrue};
    auto other = own(OBDictionaryCreate(nullptr, sameKeys, otherValues, 2, &kOBTypeDictionaryKeyCallBacks, &kOBTypeDictionaryValueCallBacks));
    EXPECT_FALSE(OBEqual(dictionary, other));

    // Collected into a sorted set, so this check does not depend on the order of the visit.
    std::set<std::string> seen;
    OBDictionaryApplyFunction(dictionary, [](const void* key, const void*, void* context) {
        static_cast<std::set<std::string>*>(context)->insert(OBStringGetCStringPtr(static_cast<OBStringRef>(key), kOBStringEncodingUTF8));
    }, &seen);
    EXPECT_EQ(seen, (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(OBDictionaryCreate(nullptr, nullptr, values, 1, nullptr, nullptr), nullptr);
}

TEST(ObSet, AddsOnceAndReleasesOnRemoval)
{
    struct Case
    {
        const OBSetCallBacks* callBacks;
        OBIndex countAfterEqualAdd;
    };
    // With the type callbacks an equal value is the same member; without them only identity is.
    for (Case c : {Case{&kOBTypeSetCallBacks, 1}, Case{nullptr, 2}})
    {
        std::atomic<int> finalized{0};
        // Two objects with the same key: equal by value, different by address.
        Counted* a = make_counted(&finalized, 5);
        Counted* b = make_counted(&finalized, 5);
        OBMutableSetRef set = OBSetCreateMutable(nullptr, 0, c.callBacks);
        OBSetAddValue(set, a);
        OBSetAddValue(set, a);
        EXPECT_EQ(OBSetGetCount(set), 1);
        OBSetAddValue(set, b);
        EXPECT_EQ(OBSetGetCount(set), c.countAfterEqualAdd);

        int visited = 0;
        OBSetApplyFunction(set, [](const void*, void* context) { ++*static_cast<int*>(context); }, &visited);
        EXPECT_EQ(visited, c.countAfterEqualAdd);

        OBRelease(a);
        OBRelease(b);
        if (c.callBacks)
        {
            // The set kept a and turned b away without retaining it, so of the two releases only
            // b's was the last.
            EXPECT_EQ(finalized, 1);   // b was never added
            // No counter is given, so the probe's own finalization doesn't disturb the number
            // checked next.
            auto probe = own(make_counted(nullptr, 5));
            OBSetRemoveValue(set, probe);   // removes the equal member a
            EXPECT_EQ(finalized, 2);
            EXPECT_EQ(OBSetGetCount(set), 0);
        }
        else
        {
            // The set never retained its members, so both are finalized while their addresses are
            // still in it. From here on it may only forget them, not follow them.
            EXPECT_EQ(finalized, 2);
            OBSetRemoveAllValues(set);   // plain pointers: nothing to release
            EXPECT_EQ(OBSetGetCount(set), 0);
        }
        OBRelease(set);
    }
}

TEST(ObSet, RemoveAllReleasesEveryMember)
{
    std::atomic<int> finalized{0};
    auto set = own(OBSetCreateMutable(nullptr, 0, &kOBTypeSetCallBacks));
    for (int i = 0; i < 10; ++i)
    {
        Counted* item = make_counted(&finalized, i);
        OBSetAddValue(set, item);
        // The set is now the only holder, so the ten finalizations can come only from emptying it,
        // not from the end of the test.
        OBRelease(item);
    }
    EXPECT_EQ(OBSetGetCount(set), 10);
    EXPECT_EQ(finalized, 0);
    OBSetRemoveAllValues(set);
    EXPECT_EQ(finalized, 10);
    EXPECT_EQ(OBGetTypeID(set), OBSetGetTypeID());
}

// Callers rely on the order in which entries are visited: it is that of a standard unordered map
// made with room for 8 entries, through every mix of new keys, replaced values and removals, from
// empty and single-entry dictionaries to ones that have grown several times.
TEST(ObDictionary, VisitsEntriesInTheOrderOfAStandardUnorderedMap)
{
    // Keys here are numbers, not objects, so there is nothing to retain or release; only equality
    // and hash are given.
    const OBDictionaryKeyCallBacks keyCallBacks = {0, nullptr, nullptr, nullptr, same_key, colliding_hash};
    auto dictionary = own(OBDictionaryCreateMutable(nullptr, 0, &keyCallBacks, nullptr));
    // The number of buckets affects the order of a visit, so this 8 has to agree with the room the
    // dictionary starts with.
    std::unordered_map<const void*, const void*, CollidingHash> expected(8);
    // Phases with 2 or 3 keys stay near empty, while those with 40 or 60 make the table grow. One
    // removal in 1 means that every step removes, which drains what the phase before has built up.
    const struct
    {
        int steps;
        uintptr_t keys;   // keys 1 to this many
        int removeOneIn;
    } phases[] = {{200, 2, 2}, {400, 40, 4}, {400, 40, 1}, {200, 3, 3}, {300, 60, 5}, {600, 60, 1}};
    uint32_t seed = 12345;
    // A fixed seed gives the same steps on every run, so a failing step can be repeated. The shift
    // drops the lowest bits, which repeat after short cycles in a generator of this kind.
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    int step = 0;
    for (const auto& phase : phases)
        for (int i = 0; i < phase.steps; ++i, ++step)
        {
            // Adding 1 keeps the key from being null: with 40 keys it runs from 1 to 40.
            const void* key = reinterpret_cast<const void*>(1 + next() % phase.keys);
            if (next() % phase.removeOneIn == 0)
            {
                OBDictionaryRemoveValue(dictionary, key);
                expected.erase(key);
            }
            else
            {
                // The step number differs each time, so a replacement that did not happen shows up
                // as an old value.
                const void* value = reinterpret_cast<const void*>(uintptr_t(step));
                OBDictionarySetValue(dictionary, key, value);
                expected[key] = value;
            }
            // Compares the pairs in sequence, not just as a collection. It stops at the first step
            // that differs, since the steps after it build on the same tables.
            ASSERT_EQ(entries_of(dictionary), Entries(expected.begin(), expected.end())) << "step " << step;
            ASSERT_EQ(OBDictionaryGetCount(dictionary), static_cast<OBIndex>(expected.size()));
            // Looks each key up as well, because a walk could be right while the search by hash is
            // not.
            for (const auto& entry : expected)
                ASSERT_EQ(OBDictionaryGetValue(dictionary, entry.first), entry.second) << "step " << step;
        }
}
