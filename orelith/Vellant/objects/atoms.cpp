#include <Orelith/TNAtom.h>

#include "render/model/atom-names.h"
#include "x-alloc.h"
#include "x-hash.h"
#include "x-thread.h"

#include <atomic>
#include <cstring>

// Interning of names into atoms. Built-in names are found without a lock. Names added at run
// time live in a hash table (text to number) and a string array (number to text), both under
// the atom lock; readers of the array take no lock, so an array outgrown by the interning is
// kept, never freed, and nothing a reader may be looking at ever moves.

namespace {

using TN::kFirstDynamicAtom;
using TN::kStaticAtomCount;

// Atoms are packed into 24 bits where they are stored with other data.
const TNAtom kAtomLimit = 1u << 24;
const OBIndex kCStringBuffer = 64;

struct StringArray {
    StringArray *retired;                 // the array this one replaced
    uint32_t capacity;
    std::atomic<OBStringRef> entries[1];  // capacity entries

    static size_t bytes(uint32_t capacity)
    {
        return sizeof(StringArray) + (capacity - 1) * sizeof(std::atomic<OBStringRef>);
    }
};

x_spin_lock_t atom_lock;
x_hash_table *dynamic_table;                   // string -> number, under atom_lock
TNAtom next_atom = kFirstDynamicAtom;          // under atom_lock
std::atomic<StringArray *> string_array{nullptr};

// The built-in names' strings, made on first request over the constant names.
std::atomic<OBStringRef> static_strings[kStaticAtomCount + 1];

uint32_t wang_hash(uint32_t h)
{
    h = ~h + (h << 15);
    h ^= h >> 10;
    h *= 9;
    h ^= h >> 6;
    h += ~(h << 11);
    h ^= h >> 16;
    return h;
}

uint32_t string_key_hash(const void *key)
{
    return wang_hash(OBHash(key));
}

int string_key_equal(const void *a, const void *b)
{
    return a == b || OBEqual(a, b) ? 0 : 1;
}

StringArray *new_string_array(uint32_t capacity)
{
    auto *array = static_cast<StringArray *>(x_calloc(StringArray::bytes(capacity)));
    if (array)
        array->capacity = capacity;
    return array;
}

// Makes the table and the first array; under atom_lock. False when memory cannot be had.
bool make_tables_locked()
{
    if (dynamic_table)
        return true;
    const uint32_t first = kFirstDynamicAtom;
    StringArray *array = new_string_array(first > 128 ? first : 128);
    if (!array)
        return false;
    dynamic_table = x_hash_table_create(string_key_hash, string_key_equal, nullptr);
    if (!dynamic_table) {
        x_free(array, StringArray::bytes(array->capacity));
        return false;
    }
    next_atom = kFirstDynamicAtom;
    string_array.store(array, std::memory_order_release);
    return true;
}

StringArray *tables()
{
    if (StringArray *array = string_array.load(std::memory_order_acquire))
        return array;
    X::SpinLockGuard guard(&atom_lock);
    make_tables_locked();
    return string_array.load(std::memory_order_acquire);
}

// Stores a new name under the next number; the table and the array each keep a reference to
// string. Under atom_lock. 0 when the numbers or the memory have run out.
TNAtom add_locked(OBStringRef string)
{
    StringArray *array = string_array.load(std::memory_order_relaxed);
    const TNAtom atom = next_atom;
    if (atom >= kAtomLimit)
        return 0;
    if (atom >= array->capacity) {
        StringArray *grown = new_string_array(array->capacity * 2);
        if (!grown)
            return 0;
        for (uint32_t i = 0; i < array->capacity; ++i)
            grown->entries[i].store(array->entries[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
        grown->retired = array;
        string_array.store(grown, std::memory_order_release);
        array = grown;
    }
    x_hash_table_set(dynamic_table, const_cast<void *>(static_cast<const void *>(OBRetain(string))),
                     reinterpret_cast<void *>(uintptr_t(atom)), false);
    array->entries[atom].store(static_cast<OBStringRef>(OBRetain(string)), std::memory_order_release);
    next_atom = atom + 1;
    return atom;
}

TNAtom lookup_locked(OBStringRef string)
{
    return TNAtom(reinterpret_cast<uintptr_t>(x_hash_table_lookup(dynamic_table, string)));
}

TNAtom static_lookup(const char *bytes)
{
    return bytes ? TN::static_atom_lookup(bytes, std::strlen(bytes)) : 0;
}

// The string of a built-in atom, made over the constant name on first request.
OBStringRef static_string(TNAtom atom)
{
    OBStringRef string = static_strings[atom].load(std::memory_order_acquire);
    if (string)
        return string;
    OBStringRef made = OBStringCreateWithCStringNoCopy(nullptr, TN::static_atom_name(atom),
                                                       kOBStringEncodingDefault8Bit, kOBAllocatorNull);
    if (!made)
        return nullptr;
    if (static_strings[atom].compare_exchange_strong(string, made, std::memory_order_acq_rel))
        return made;
    OBRelease(made);   // another thread's equal string won
    return string;
}

OBStringRef describe_atom_key(const void *key)
{
    OBStringRef string = TNAtomGetString(TNAtom(reinterpret_cast<uintptr_t>(key)));
    return string ? static_cast<OBStringRef>(OBRetain(string)) : nullptr;
}

} // namespace

TNAtom TNInternAtom(OBStringRef string, bool create)
{
    if (!string)
        return 0;
    const char *bytes = OBStringGetCStringPtr(string, kOBStringEncodingDefault8Bit);
    char buffer[kCStringBuffer];
    if (!bytes && OBStringGetCString(string, buffer, sizeof buffer, kOBStringEncodingDefault8Bit))
        bytes = buffer;
    if (TNAtom atom = static_lookup(bytes))
        return atom;

    X::SpinLockGuard guard(&atom_lock);
    if (!make_tables_locked())
        return 0;
    if (TNAtom atom = lookup_locked(string))
        return atom;
    if (!create)
        return 0;
    OBStringRef copy = OBStringCreateCopy(nullptr, string);
    if (!copy)
        return 0;
    const TNAtom atom = add_locked(copy);
    OBRelease(copy);
    return atom;
}

TNAtom TNInternAtomWithCString(const char *cString)
{
    if (!cString)
        return 0;
    if (TNAtom atom = static_lookup(cString))
        return atom;
    OBStringRef string = OBStringCreateWithCString(nullptr, cString, kOBStringEncodingDefault8Bit);
    if (!string)
        return 0;
    TNAtom atom = 0;
    {
        X::SpinLockGuard guard(&atom_lock);
        if (make_tables_locked()) {
            atom = lookup_locked(string);
            if (!atom)
                atom = add_locked(string);
        }
    }
    OBRelease(string);
    return atom;
}

OBStringRef TNAtomGetString(TNAtom atom)
{
    if (atom == 0)
        return OBSTR("<nil>");
    StringArray *array = tables();
    if (!array || atom >= array->capacity)
        return OBSTR("<unknown>");
    if (atom <= kStaticAtomCount)
        return static_string(atom);
    return array->entries[atom].load(std::memory_order_acquire);
}

const OBDictionaryKeyCallBacks kTNAtomOBDictionaryKeyCallbacks = {0, nullptr, nullptr, describe_atom_key,
                                                                  nullptr, nullptr};
