/*
 * Maps keys to values in chains hung from a power-of-two bucket array, a key's bucket being its
 * hash masked by the table's mask. Each node keeps its full hash, so growing relinks nodes without
 * calling the hash function, and lookups call the equality function only when the hashes agree.
 * Removal and clearing pass keys and values to the optional release callbacks before the nodes are
 * freed. Bucket arrays are freed with a size recomputed from log2, which must therefore match the
 * array in place.
 */
#include "x-hash.h"
#include "x-alloc.h"

namespace {

// With 8-byte pointers, log2 4 gives 8 << 4 = 128 bytes for 16 buckets.
size_t bucket_bytes(uint32_t log2) { return sizeof(x_hash_node *) << log2; }

bool pointer_keys(const x_hash_table *table) { return table->flags & X_HASH_POINTER_KEYS; }

void release_entry(x_hash_table *table, x_hash_node *node)
{
    if (table->key_release)
        table->key_release(node->key);
    if (table->value_release)
        table->value_release(node->value);
}

void release_all(x_hash_table *table)
{
    const uint32_t buckets = table->mask + 1;
    for (uint32_t i = 0; i < buckets; ++i) {
        x_hash_node *chain = table->buckets[i];
        if (!chain)
            continue;
        // The nodes stay linked while the callbacks run, then the whole chain is freed in one
        // call.
        for (x_hash_node *node = chain; node; node = node->next)
            release_entry(table, node);
        x_free_chain(chain, sizeof(x_hash_node), offsetof(x_hash_node, next));
        table->buckets[i] = nullptr;
    }
    table->count = 0;
}

// Unlinks the node at *link, runs the release callbacks and returns its value.
void *remove_at(x_hash_table *table, x_hash_node **link)
{
    x_hash_node *node = *link;
    *link = node->next;
    // Saved because the node is freed below; a value_release callback has already run on it when
    // the caller receives it.
    void *value = node->value;
    release_entry(table, node);
    x_free(node, sizeof(x_hash_node));
    --table->count;
    return value;
}

} // namespace

uint32_t x_pointer_hash(const void *key)
{
    // Only the low 32 bits of the address count. Aligned addresses end in equal zero bits and the
    // mask keeps just the low bits, so the shifts bring higher bits down.
    uint32_t k = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key));
    k += ~(k << 15);
    k ^= k >> 10;
    k += k << 3;
    k ^= k >> 6;
    k += ~(k << 11);
    k ^= k >> 16;
    return k;
}

int x_pointer_equal(const void *a, const void *b)
{
    // Zero means equal, as with strcmp; the table relies on this.
    return a == b ? 0 : 1;
}

uint32_t x_string_hash(const void *string)
{
    uint32_t h = 0;
    // Bytes are sign-extended, so 0xE9 adds -23 modulo 2^32. "ab" gives 97 * 33 + 98 = 3299.
    for (const signed char *c = static_cast<const signed char *>(string); *c; ++c)
        h = h * 33 + static_cast<uint32_t>(static_cast<int32_t>(*c));
    return h;
}

int x_string_compare(const void *a, const void *b)
{
    const unsigned char *x = static_cast<const unsigned char *>(a);
    const unsigned char *y = static_cast<const unsigned char *>(b);
    // If b is the shorter string, its terminating zero differs from a's byte and ends the loop.
    while (*x && *x == *y) {
        ++x;
        ++y;
    }
    return *x == *y ? 0 : (*x < *y ? -1 : 1);
}

x_hash_table *x_hash_table_create(x_hash_function hash, x_equal_function equal,
                                  x_release_function value_release)
{
    auto *table = static_cast<x_hash_table *>(x_calloc(sizeof(x_hash_table)));
    if (!table)
        return nullptr;
    table->log2 = 4;
    table->mask = (1u << table->log2) - 1;
    table->buckets = static_cast<x_hash_node **>(x_calloc(bucket_bytes(table->log2)));
    if (!table->buckets) {
        x_free(table, sizeof(x_hash_table));
        return nullptr;
    }
    table->hash = hash ? hash : x_pointer_hash;
    table->equal = equal ? equal : x_pointer_equal;
    table->value_release = value_release;
    // The equality function alone decides this: a table with its own hash but x_pointer_equal
    // still matches by address.
    if (table->equal == x_pointer_equal)
        table->flags |= X_HASH_POINTER_KEYS;
    return table;
}

void x_hash_table_free(x_hash_table *table)
{
    if (!table)
        return;
    release_all(table);
    x_free(table->buckets, bucket_bytes(table->log2));
    x_free(table, sizeof(x_hash_table));
}

void x_hash_table_remove_all(x_hash_table *table)
{
    release_all(table);
}

void x_hash_table_grow(x_hash_table *table)
{
    // log2 stops at 31, since shifting 1u by 32 is undefined.
    if (table->log2 > 30)
        return;
    const uint32_t old_log2 = table->log2;
    const uint32_t old_count = table->mask + 1;
    auto *buckets = static_cast<x_hash_node **>(x_calloc(bucket_bytes(old_log2 + 1)));
    // Without memory the table stays as it was and merely keeps longer chains.
    if (!buckets)
        return;
    table->log2 = old_log2 + 1;
    table->mask = (1u << table->log2) - 1;
    x_hash_node **old = table->buckets;
    for (uint32_t i = 0; i < old_count; ++i) {
        for (x_hash_node *node = old[i]; node;) {
            // Read before node->next is overwritten. A node with hash 53 moves from bucket 53 & 15
            // = 5 to 53 & 31 = 21.
            x_hash_node *next = node->next;
            x_hash_node **bucket = &buckets[node->hash & table->mask];
            node->next = *bucket;
            *bucket = node;
            node = next;
        }
    }
    table->buckets = buckets;
    x_free(old, bucket_bytes(old_log2));
}

bool x_hash_table_set(x_hash_table *table, void *key, void *value, bool replace_key)
{
    const uint32_t h = table->hash(key);
    for (x_hash_node *node = table->buckets[h & table->mask]; node; node = node->next) {
        if (node->hash != h || table->equal(node->key, key) != 0)
            continue;
        void *old_value = node->value;
        // The table takes over the key passed in either way: it releases the stored key when
        // replacing it, otherwise the new one.
        if (table->key_release)
            table->key_release(replace_key ? node->key : key);
        // Runs even when the new value is the same pointer, so the caller must pass in a reference
        // of its own.
        if (table->value_release)
            table->value_release(old_value);
        node->value = value;
        if (replace_key)
            node->key = key;
        return false;
    }
    // Allows four entries a bucket on average: with 16 buckets the 65th entry triggers growth. The
    // 64-bit sums cannot wrap.
    if (uint64_t(table->count) + 1 > (uint64_t(table->mask) + 1) * 4)
        x_hash_table_grow(table);
    auto *node = static_cast<x_hash_node *>(x_alloc(sizeof(x_hash_node)));
    // Computed after the possible growth, which changes both the mask and the array.
    x_hash_node **bucket = &table->buckets[h & table->mask];
    node->next = *bucket;
    node->hash = h;
    node->key = key;
    node->value = value;
    *bucket = node;
    ++table->count;
    return true;
}

void *x_hash_table_remove_pointer(x_hash_table *table, const void *key)
{
    // Following the address of each link lets the first node and later ones be unlinked the same
    // way. Keys match by address here whatever the table's equality function.
    for (x_hash_node **link = &table->buckets[table->hash(key) & table->mask]; *link; link = &(*link)->next)
        if ((*link)->key == key)
            return remove_at(table, link);
    return nullptr;
}

void *x_hash_table_remove(x_hash_table *table, const void *key)
{
    if (pointer_keys(table))
        return x_hash_table_remove_pointer(table, key);
    const uint32_t h = table->hash(key);
    for (x_hash_node **link = &table->buckets[h & table->mask]; *link; link = &(*link)->next)
        if ((*link)->hash == h && table->equal((*link)->key, key) == 0)
            return remove_at(table, link);
    return nullptr;
}

void *x_hash_table_lookup(x_hash_table *table, const void *key, void **stored_key)
{
    const uint32_t h = table->hash(key);
    const bool by_identity = pointer_keys(table);
    for (x_hash_node *node = table->buckets[h & table->mask]; node; node = node->next) {
        const bool match = by_identity ? node->key == key
                                       : node->hash == h && table->equal(node->key, key) == 0;
        if (match) {
            // Lets a caller tell a stored null value from a missing entry, provided the key itself
            // is not null.
            if (stored_key)
                *stored_key = node->key;
            return node->value;
        }
    }
    if (stored_key)
        *stored_key = nullptr;
    return nullptr;
}

void x_hash_table_foreach(x_hash_table *table, x_foreach_function function, void *context)
{
    // The function must not remove the entry it is given, because the node's next link is read
    // after it returns, nor insert, because growth relinks the chains.
    const uint32_t buckets = table->mask + 1;
    for (uint32_t i = 0; i < buckets; ++i)
        for (x_hash_node *node = table->buckets[i]; node; node = node->next)
            function(node->key, node->value, context);
}

void x_hash_table_foreach_remove(x_hash_table *table, x_predicate_function predicate, void *context)
{
    const uint32_t buckets = table->mask + 1;
    for (uint32_t i = 0; i < buckets; ++i) {
        x_hash_node **link = &table->buckets[i];
        while (*link) {
            // After a removal, link already holds the following node, so it advances only when the
            // entry stays.
            if (predicate((*link)->key, (*link)->value, context))
                remove_at(table, link);
            else
                link = &(*link)->next;
        }
    }
}

// The caller's array needs room for two pointers an entry, key before value: 3 entries fill 6
// slots.
void x_hash_table_get_pairs(x_hash_table *table, void **pairs)
{
    const uint32_t buckets = table->mask + 1;
    for (uint32_t i = 0; i < buckets; ++i)
        for (x_hash_node *node = table->buckets[i]; node; node = node->next) {
            *pairs++ = node->key;
            *pairs++ = node->value;
        }
}
