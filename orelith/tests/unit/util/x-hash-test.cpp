/*
 * Drives the hash table with small integers cast to pointers, so that buckets, order and releases
 * can be predicted exactly. A key's hash under the table's mask picks a bucket, and entries
 * sharing a bucket form a chain with the newest at its head. The table doubles its buckets when an
 * entry takes it past four per bucket. Release callbacks write to shared lists that tests clear
 * before the step they check, so the text in a list gives both what was released and in which
 * order.
 */
#include "x-hash.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The result is never dereferenced; it only carries a number through the table's pointer
// interface.
void *key(uintptr_t n) { return reinterpret_cast<void *>(n); }
uintptr_t number(const void *p) { return reinterpret_cast<uintptr_t>(p); }

// Small integers hash to themselves, so bucket placement is predictable.
uint32_t identity_hash(const void *k) { return static_cast<uint32_t>(number(k)); }
// Follows the strcmp convention the table expects: 0 means equal.
int number_equal(const void *a, const void *b) { return number(a) == number(b) ? 0 : 1; }
// Puts all keys in one bucket, so that only the key comparison can tell them apart.
uint32_t constant_hash(const void *) { return 7; }

// Shared by the tests that use these callbacks, so each clears it before the calls it wants to
// observe.
std::vector<std::string> released;
void release_key(void *k) { released.push_back("key " + std::to_string(number(k))); }
void release_value(void *v) { released.push_back("value " + std::to_string(number(v))); }

// Returns the keys in the order x_hash_table_foreach visits them. The lambda captures nothing,
// because the table takes a plain function pointer, and reaches the vector through the context
// argument.
std::vector<uintptr_t> keys_in_order(x_hash_table *table)
{
    std::vector<uintptr_t> keys;
    x_hash_table_foreach(
        table, [](void *k, void *, void *context) { static_cast<std::vector<uintptr_t> *>(context)->push_back(number(k)); },
        &keys);
    return keys;
}

} // namespace

TEST(XHash, PointerHashIsTheThirtyTwoBitIntegerMix)
{
    const struct {
        uint32_t key, hash;
    } cases[] = {{0, 0x4636b9c9}, {1, 0x62baf5a0}, {0x1000, 0x87179af5}, {0xdeadbeef, 0xcd42a50d},
                 {0x7fffffff, 0x7ba824b9}};
    for (const auto &c : cases)
        EXPECT_EQ(x_pointer_hash(key(c.key)), c.hash) << std::hex << c.key;
    // Despite its name, the function returns 0 for equal pointers and 1 for different ones.
    EXPECT_EQ(x_pointer_equal(key(5), key(5)), 0);
    EXPECT_EQ(x_pointer_equal(key(5), key(6)), 1);
}

TEST(XHash, StringHashAndCompare)
{
    // Each step multiplies the hash by 33 and adds the next byte as a signed value: "ab" gives 97
    // * 33 + 98 = 3299, while the byte 0xe9 counts as -23.
    const struct {
        const char *text;
        uint32_t hash;
    } hashes[] = {{"", 0}, {"a", 97}, {"ab", 97 * 33 + 98}, {"\xe9", 0xffffffe9u}, {"a\xe9", 97 * 33 - 23}};
    for (const auto &c : hashes)
        EXPECT_EQ(x_string_hash(c.text), c.hash) << c.text;

    // Comparison takes bytes as unsigned, unlike the hash, so 0xe9 sorts after "z". Results are
    // exactly -1, 0 or 1, whatever the distance between the bytes.
    const struct {
        const char *a, *b;
        int result;
    } compares[] = {{"ab", "abc", -1}, {"b", "a", 1}, {"abc", "abc", 0}, {"", "", 0}, {"\xe9", "z", 1}, {"z", "\xe9", -1}};
    for (const auto &c : compares)
        EXPECT_EQ(x_string_compare(c.a, c.b), c.result) << c.a << " " << c.b;
}

TEST(XHash, NewTableHasSixteenBucketsAndThe65thEntryDoublesThem)
{
    x_hash_table *table = x_hash_table_create(nullptr, nullptr, nullptr);
    ASSERT_NE(table, nullptr);
    // The mask is the bucket count less one and log2 its exponent: 16 buckets give 15 and 4.
    EXPECT_EQ(table->log2, 4u);
    EXPECT_EQ(table->mask, 15u);
    EXPECT_TRUE(table->flags & X_HASH_POINTER_KEYS);
    // 64 entries are exactly four per bucket, which does not yet grow the table.
    for (uintptr_t i = 1; i <= 64; ++i)
        EXPECT_TRUE(x_hash_table_set(table, key(i * 8), key(i), false));
    EXPECT_EQ(table->mask, 15u);
    EXPECT_TRUE(x_hash_table_set(table, key(65 * 8), key(65), false));
    EXPECT_EQ(table->mask, 31u);
    EXPECT_EQ(table->log2, 5u);
    EXPECT_EQ(table->count, 65);
    // Entries from before the growth must still be found under the new mask.
    for (uintptr_t i = 1; i <= 65; ++i)
        EXPECT_EQ(x_hash_table_lookup(table, key(i * 8)), key(i)) << i;
    // The 129th entry doubles to 64 buckets, the 257th to 128.
    for (uintptr_t i = 66; i <= 256; ++i)
        x_hash_table_set(table, key(i * 8), key(i), false);
    EXPECT_EQ(table->mask, 63u);
    x_hash_table_set(table, key(257 * 8), key(257), false);
    EXPECT_EQ(table->mask, 127u);
    x_hash_table_free(table);
}

TEST(XHash, SettingAnExistingKeyReleasesTheOldValueAndKeepsTheKeyUnlessReplaced)
{
    x_hash_table *table = x_hash_table_create(identity_hash, number_equal, release_value);
    table->key_release = release_key;
    EXPECT_FALSE(table->flags & X_HASH_POINTER_KEYS);
    released.clear();

    // The result is true when a new entry was made and false when an existing one took the value.
    EXPECT_TRUE(x_hash_table_set(table, key(1), key(10), false));
    EXPECT_FALSE(x_hash_table_set(table, key(1), key(11), false));
    // With the last argument false the incoming key is the surplus one and is released. Both keys
    // are the number 1 here, so the record cannot show which of the two left.
    EXPECT_EQ(released, (std::vector<std::string>{"key 1", "value 10"}));
    EXPECT_EQ(x_hash_table_lookup(table, key(1)), key(11));
    released.clear();
    EXPECT_FALSE(x_hash_table_set(table, key(1), key(12), true));
    EXPECT_EQ(released, (std::vector<std::string>{"key 1", "value 11"}));
    EXPECT_EQ(table->count, 1);

    released.clear();
    // The removed value is returned even though its release callback has already run, so with a
    // releasing table the caller must not count on what it points to.
    EXPECT_EQ(x_hash_table_remove(table, key(1)), key(12));
    EXPECT_EQ(released, (std::vector<std::string>{"key 1", "value 12"}));
    EXPECT_EQ(table->count, 0);
    EXPECT_EQ(x_hash_table_remove(table, key(1)), nullptr);
    x_hash_table_free(table);
}

TEST(XHash, ReplacingAValueKeepsTheStoredKeyUnlessAskedAndReleasesTheOneLeaving)
{
    // Static storage lets the lambda below use the vector without a capture, which keeps it
    // convertible to a function pointer. It outlives a single run of the test, hence the clear.
    static std::vector<const void *> keys_released;
    keys_released.clear();
    x_hash_table *table = x_hash_table_create(x_string_hash, x_string_compare, nullptr);
    table->key_release = [](void *k) { keys_released.push_back(k); };
    // Equal keys held in different buffers, so the pointer kept tells which one the table holds.
    char first[] = "k", second[] = "k", third[] = "k";
    void *stored = nullptr;
    ASSERT_TRUE(x_hash_table_set(table, first, key(1), false));

    EXPECT_FALSE(x_hash_table_set(table, second, key(2), false));
    EXPECT_EQ(x_hash_table_lookup(table, third, &stored), key(2));
    EXPECT_EQ(stored, first);
    // The stored key stays, so the table releases the duplicate it was offered.
    EXPECT_EQ(keys_released, (std::vector<const void *>{second}));

    EXPECT_FALSE(x_hash_table_set(table, third, key(3), true));
    EXPECT_EQ(x_hash_table_lookup(table, second, &stored), key(3));
    EXPECT_EQ(stored, third);
    // Now the replaced key leaves and the incoming one is stored. Without that swap the entry
    // would go on pointing at a released key.
    EXPECT_EQ(keys_released, (std::vector<const void *>{second, first}));
    EXPECT_EQ(table->count, 1);
    x_hash_table_free(table);
    // Freeing the table releases the key it still holds, so each of the three keys is released
    // exactly once.
    EXPECT_EQ(keys_released, (std::vector<const void *>{second, first, third}));
}

TEST(XHash, StringKeysMatchByContentAndLookupGivesTheStoredKey)
{
    x_hash_table *table = x_hash_table_create(x_string_hash, x_string_compare, nullptr);
    char stored[] = "layer", probe[] = "layer";
    x_hash_table_set(table, stored, key(1), false);
    // Starts as a value no call should leave behind, so that the null written on a miss can be
    // seen.
    void *found_key = key(99);
    EXPECT_EQ(x_hash_table_lookup(table, probe, &found_key), key(1));
    EXPECT_EQ(found_key, stored);
    EXPECT_EQ(x_hash_table_lookup(table, "other", &found_key), nullptr);
    EXPECT_EQ(found_key, nullptr);
    EXPECT_EQ(x_hash_table_remove(table, probe), key(1));
    x_hash_table_free(table);
}

TEST(XHash, PointerKeysAreFoundOnlyByIdentityEvenWhenHashesCollide)
{
    // A null comparison function is enough to select pointer keys, even with a hash function
    // supplied.
    x_hash_table *table = x_hash_table_create(constant_hash, nullptr, nullptr);
    EXPECT_TRUE(table->flags & X_HASH_POINTER_KEYS);
    x_hash_table_set(table, key(100), key(1), false);
    x_hash_table_set(table, key(200), key(2), false);
    // 300 has the same hash as both entries, so a table that trusted the hash alone would return
    // one of them.
    EXPECT_EQ(x_hash_table_lookup(table, key(300)), nullptr);
    EXPECT_EQ(x_hash_table_remove(table, key(300)), nullptr);
    EXPECT_EQ(x_hash_table_remove(table, key(100)), key(1));
    EXPECT_EQ(x_hash_table_remove_pointer(table, key(200)), key(2));
    EXPECT_EQ(table->count, 0);
    x_hash_table_free(table);
}

TEST(XHash, EnumerationGoesByBucketThenNewestFirst)
{
    x_hash_table *table = x_hash_table_create(identity_hash, number_equal, nullptr);
    // Under the mask 15 the keys 1, 17 and 33 all fall in bucket 1 and come out newest first,
    // followed by buckets 2, 3 and 5.
    for (uintptr_t k : {1, 2, 3, 17, 33, 5})
        x_hash_table_set(table, key(k), key(k * 10), false);
    EXPECT_EQ(keys_in_order(table), (std::vector<uintptr_t>{33, 17, 1, 2, 3, 5}));

    // Keys and values alternate, so the caller's array needs two slots per entry: six entries fill
    // 12, and the last pair is at 10 and 11.
    std::vector<void *> pairs(2 * table->count);
    x_hash_table_get_pairs(table, pairs.data());
    EXPECT_EQ(pairs[0], key(33));
    EXPECT_EQ(pairs[1], key(330));
    EXPECT_EQ(pairs[10], key(5));
    EXPECT_EQ(pairs[11], key(50));
    x_hash_table_free(table);
}

TEST(XHash, GrowthMovesChainsInBucketOrderWithoutRehashing)
{
    int hash_calls = 0;
    // A lambda without captures cannot reach the local counter, so it goes through this static
    // pointer, set before the table is made.
    static int *calls;
    calls = &hash_calls;
    x_hash_table *table = x_hash_table_create(
        [](const void *k) {
            ++*calls;
            return static_cast<uint32_t>(number(k));
        },
        number_equal, nullptr);
    for (uintptr_t k = 0; k < 64; ++k)
        x_hash_table_set(table, key(k), key(k), false);
    EXPECT_EQ(hash_calls, 64);
    x_hash_table_set(table, key(64), key(64), false);
    // The call that doubles the table adds just one hash, for key 64; the 64 older entries move by
    // the hash stored with them.
    EXPECT_EQ(hash_calls, 65);
    // Old bucket 0 held 32 then 0 (newest first); each was pushed at the head of new bucket 0,
    // reversing them, and 64 arrived last.
    std::vector<uintptr_t> keys = keys_in_order(table);
    ASSERT_EQ(keys.size(), 65u);
    // Keys 16 and 48 shared old bucket 0 as well, but under the mask 31 they belong in bucket 16,
    // so they do not appear here.
    EXPECT_EQ((std::vector<uintptr_t>(keys.begin(), keys.begin() + 3)), (std::vector<uintptr_t>{64, 0, 32}));
    x_hash_table_free(table);
}

TEST(XHash, ForeachRemoveRemoveAllAndFreeReleaseEveryEntry)
{
    x_hash_table *table = x_hash_table_create(identity_hash, number_equal, release_value);
    table->key_release = release_key;
    for (uintptr_t k = 1; k <= 6; ++k)
        x_hash_table_set(table, key(k), key(k * 10), false);

    released.clear();
    // A nonzero result from the callback removes the entry. The walk has to go on past entries it
    // has just released.
    x_hash_table_foreach_remove(
        table, [](void *k, void *, void *) { return int(number(k) % 2 == 0); }, nullptr);
    EXPECT_EQ(table->count, 3);
    EXPECT_EQ(released, (std::vector<std::string>{"key 2", "value 20", "key 4", "value 40", "key 6", "value 60"}));
    EXPECT_EQ(keys_in_order(table), (std::vector<uintptr_t>{1, 3, 5}));

    released.clear();
    x_hash_table_remove_all(table);
    EXPECT_EQ(table->count, 0);
    // Emptying keeps the table usable with its 16 buckets, as the insertion of key 9 below relies
    // on.
    EXPECT_EQ(table->mask, 15u);
    // Three entries leave a key record and a value record each.
    EXPECT_EQ(released.size(), 6u);
    EXPECT_TRUE(keys_in_order(table).empty());

    x_hash_table_set(table, key(9), key(90), false);
    released.clear();
    x_hash_table_free(table);
    EXPECT_EQ(released, (std::vector<std::string>{"key 9", "value 90"}));
}
