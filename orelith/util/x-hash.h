#ifndef ORELITH_X_HASH_H
#define ORELITH_X_HASH_H

#include <cstddef>
#include <cstdint>

// The chained hash table of the library. It does no locking: each owner guards its table.
// Nodes keep the key's full hash, so chains rarely call equal and growth never rehashes.

typedef uint32_t (*x_hash_function)(const void *key);
typedef int (*x_equal_function)(const void *a, const void *b);   // 0 when equal
typedef void (*x_release_function)(void *item);
typedef void (*x_foreach_function)(void *key, void *value, void *context);
typedef int (*x_predicate_function)(void *key, void *value, void *context);

struct x_hash_node {
    x_hash_node *next;
    uint32_t hash;
    void *key;
    void *value;
};

enum { X_HASH_POINTER_KEYS = 0x2 };

struct x_hash_table {
    uint32_t log2;
    uint32_t mask;
    x_hash_node **buckets;
    int32_t count;
    x_hash_function hash;
    x_equal_function equal;
    x_release_function key_release;
    x_release_function value_release;
    uint8_t flags;
};

// FNV-1a over length bytes: for tables of short texts, usable in constant expressions.
constexpr uint32_t x_bytes_hash(const char *bytes, size_t length)
{
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < length; ++i) {
        hash ^= uint8_t(bytes[i]);
        hash *= 16777619u;
    }
    return hash;
}

uint32_t x_pointer_hash(const void *key);
int x_pointer_equal(const void *a, const void *b);
uint32_t x_string_hash(const void *string);
int x_string_compare(const void *a, const void *b);

// Null hash and equal give the pointer defaults (keys compared by identity).
x_hash_table *x_hash_table_create(x_hash_function hash, x_equal_function equal,
                                  x_release_function value_release);
void x_hash_table_free(x_hash_table *table);
void x_hash_table_remove_all(x_hash_table *table);
// True when a new entry was added, false when an existing key's value was replaced.
bool x_hash_table_set(x_hash_table *table, void *key, void *value, bool replace_key);
// The removed value (after the release callbacks ran), or null.
void *x_hash_table_remove(x_hash_table *table, const void *key);
void *x_hash_table_remove_pointer(x_hash_table *table, const void *key);
void *x_hash_table_lookup(x_hash_table *table, const void *key, void **stored_key = nullptr);
void x_hash_table_foreach(x_hash_table *table, x_foreach_function function, void *context);
void x_hash_table_foreach_remove(x_hash_table *table, x_predicate_function predicate, void *context);
// Writes count {key, value} pairs into the caller's array.
void x_hash_table_get_pairs(x_hash_table *table, void **pairs);
void x_hash_table_grow(x_hash_table *table);

#endif
