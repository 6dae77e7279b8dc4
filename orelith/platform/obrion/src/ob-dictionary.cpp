// Dictionaries over a hash map whose hashing and equality are the key callbacks.

#include "ob-hash-store.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <unordered_map>
#include <vector>

namespace
{

// Room inside a dictionary's body for the map's first bucket array and one entry node: most
// dictionaries hold one entry or none, and then cost no allocation besides their instance.
// Anything else the map asks for comes from the heap as before; the map itself, and so the
// order of its entries, is the same either way.
struct DictionaryRoom
{
    // With 8-byte pointers this is 88 bytes and the node slot 32. A library that asks for larger
    // blocks still works, as take then turns to the heap.
    static constexpr size_t kBucketBytes = 11 * sizeof(void*);   // the bucket count a new map starts with
    static constexpr size_t kNodeBytes = 4 * sizeof(void*);      // link, key, value, cached hash

    alignas(std::max_align_t) unsigned char buckets[kBucketBytes];
    alignas(std::max_align_t) unsigned char node[kNodeBytes];
    bool bucketsTaken = false;
    bool nodeTaken = false;

    // Chooses by size and by which slot is free, not by what the block is for. With 8-byte
    // pointers, a request of 32 bytes gets the node slot if that is free, otherwise the bucket
    // slot if that is free, otherwise the heap. So a second node can land in the bucket slot once
    // a larger bucket array has replaced the first.
    void* take(size_t bytes)
    {
        if (!nodeTaken && bytes <= kNodeBytes)
        {
            nodeTaken = true;
            return node;
        }
        if (!bucketsTaken && bytes <= kBucketBytes)
        {
            bucketsTaken = true;
            return buckets;
        }
        return ::operator new(bytes);
    }

    // The address alone tells where a block came from, so no size is needed. A slot given back can
    // serve a later request.
    void give_back(void* block)
    {
        if (block == node)
            nodeTaken = false;
        else if (block == buckets)
            bucketsTaken = false;
        else
            ::operator delete(block);
    }
};

template <class T>
struct DictionaryRoomAllocator
{
    using value_type = T;
    DictionaryRoom* room;

    // The map converts this allocator to its own node and bucket types. Each converted copy keeps
    // the same room pointer, so a block can be given back through a different copy than the one
    // that allocated it.
    explicit DictionaryRoomAllocator(DictionaryRoom* r) noexcept : room(r) {}
    template <class U>
    DictionaryRoomAllocator(const DictionaryRoomAllocator<U>& other) noexcept : room(other.room)
    {
    }

    T* allocate(size_t n)
    {
        // Refuses a count whose size in bytes would wrap round to a small number in the
        // multiplication below.
        if (n > SIZE_MAX / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(room->take(n * sizeof(T)));
    }
    void deallocate(T* block, size_t) noexcept { room->give_back(block); }

    // Allocators are equal only when they share a room, because a block from a slot can be given
    // back only to the room that holds it. A map built by moving takes over the allocator and so
    // stays tied to the same room.
    template <class U>
    bool operator==(const DictionaryRoomAllocator<U>& other) const noexcept
    {
        return room == other.room;
    }
    template <class U>
    bool operator!=(const DictionaryRoomAllocator<U>& other) const noexcept
    {
        return room != other.room;
    }
};

using Entry = std::pair<const void* const, const void*>;
using Map = std::unordered_map<const void*, const void*, OB::KeyHash, OB::KeyEqual, DictionaryRoomAllocator<Entry>>;

struct DictionaryBody
{
    // The map's hash and equality objects hold the address of this field, so the body must stay
    // where it was constructed.
    OB::KeyCallBacks keys;
    OBDictionaryValueCallBacks values{};
    DictionaryRoom room;   // before the maps, which allocate from it while they are built
    Map map;
    bool isMutable;
    // The entries of a dictionary whose last reference went, released one at a time, each key
    // before its value.
    OB::Teardown teardown;
    std::optional<Map> doomed;
    Map::iterator nextDoomed;
    // True between the release of an entry's key and the step to its value.
    bool doomedKeyReleased = false;

    // The map receives the address of keys before the callbacks are copied in below. That works
    // because no key is hashed until the constructor is done. Null callback structures leave all
    // callbacks null: keys and values are then neither retained nor released, and compare by
    // address.
    DictionaryBody(const OBDictionaryKeyCallBacks* k, const OBDictionaryValueCallBacks* v, bool mutableDictionary)
        : map(8, OB::KeyHash{&keys}, OB::KeyEqual{&keys}, DictionaryRoomAllocator<Entry>(&room)), isMutable(mutableDictionary)
    {
        if (k)
            keys = OB::KeyCallBacks{k->retain, k->release, k->copyDescription, k->equal, k->hash};
        if (v)
            values = *v;
    }

    // Identity is tried first, so the callback runs only for two different pointers.
    bool value_equal(const void* a, const void* b) const
    {
        return a == b || (values.equal && values.equal(a, b));
    }

    // Releases the key before the value, the same order as the teardown.
    void release_entry(OBAllocatorRef allocator, const void* key, const void* value) const
    {
        if (keys.release)
            keys.release(allocator, key);
        if (values.release)
            values.release(allocator, value);
    }
};

DictionaryBody* body(OBTypeRef dictionary)
{
    return OB::body_of<DictionaryBody>(dictionary);
}

bool is_dictionary(OBTypeRef object)
{
    return OB::is_a(object, OB::kDictionaryType);
}

OB::Teardown* dictionary_teardown_state(OBTypeRef dictionary)
{
    return &body(dictionary)->teardown;
}

void dictionary_teardown_begin(OBTypeRef dictionary)
{
    DictionaryBody* b = body(dictionary);
    // Taken out whole (a move allocates nothing), so the releases find the dictionary empty.
    b->doomed.emplace(std::move(b->map));
    // A map that was moved from is only promised to be valid, not empty, so it is cleared
    // explicitly.
    b->map.clear();
    b->nextDoomed = b->doomed->begin();
    b->doomedKeyReleased = false;
}

// Hands out one release per call and keeps its place in the body between calls. For one entry with
// both callbacks, the first call gives the key, the second the value and the third returns false.
// A missing callback is passed over inside the loop, so true always comes with something to
// release.
bool dictionary_teardown_next(OBTypeRef dictionary, OB::ValueRelease& next)
{
    DictionaryBody* b = body(dictionary);
    const OBAllocatorRef allocator = OBGetAllocator(dictionary);
    while (b->nextDoomed != b->doomed->end())
    {
        if (!b->doomedKeyReleased)
        {
            b->doomedKeyReleased = true;
            if (b->keys.release)
            {
                next = {b->keys.release, allocator, b->nextDoomed->first};
                return true;
            }
        }
        // The value is read before the iterator moves on. The place is fully updated before
        // returning, so the next call begins with the following entry's key.
        const void* value = b->nextDoomed->second;
        ++b->nextDoomed;
        b->doomedKeyReleased = false;
        if (b->values.release)
        {
            next = {b->values.release, allocator, value};
            return true;
        }
    }
    return false;
}

void dictionary_finalize(OBTypeRef object)
{
    DictionaryBody* b = body(object);
    OBAllocatorRef allocator = OBGetAllocator(object);
    // Does nothing if no teardown was begun; the entries are then still in the map and are
    // released below.
    b->doomed.reset();   // its nodes may lie in the body's room
    {
        // Entries a release callback added during the teardown, taken out whole as above; gone
        // before the body, whose room may hold their nodes.
        Map entries(std::move(b->map));
        b->map.clear();
        for (auto& entry : entries)
            b->release_entry(allocator, entry.first, entry.second);
    }
    OB::destroy_body<DictionaryBody>(object);
}

// Keys are unique within a map, so equal counts and a match in y for every entry of x are enough.
// Keys are looked up with the callbacks of y, while values are compared with those of x.
bool dictionary_equal(OBTypeRef a, OBTypeRef b)
{
    DictionaryBody* x = body(a);
    DictionaryBody* y = body(b);
    if (x->map.size() != y->map.size())
        return false;
    for (auto& entry : x->map)
    {
        auto found = y->map.find(entry.first);
        if (found == y->map.end() || !x->value_equal(entry.second, found->second))
            return false;
    }
    return true;
}

// Equal dictionaries have equal counts, so the count is a valid hash that depends neither on entry
// order nor on the value callbacks. Dictionaries of the same size all collide.
OBHashCode dictionary_hash(OBTypeRef object)
{
    return static_cast<OBHashCode>(body(object)->map.size());
}

OBStringRef dictionary_description(OBTypeRef object)
{
    std::string text;
    OB::append_dictionary_description(text, object);
    return OB::create_string_utf8(nullptr, std::move(text));
}

bool is_mutable_dictionary(OBTypeRef object)
{
    return is_dictionary(object) && body(object)->isMutable;
}

// Throws with the dictionary unchanged.
void set_value(OBTypeRef dictionary, const void* key, const void* value)
{
    DictionaryBody* b = body(dictionary);
    OBAllocatorRef allocator = OBGetAllocator(dictionary);
    auto found = b->map.find(key);
    // The new value is retained before the old one is released, so setting the value that is
    // already there cannot drop its last reference in between. For a key already present, the
    // stored key stays and the one passed in is not retained.
    const void* kept = b->values.retain ? b->values.retain(allocator, value) : value;
    if (found != b->map.end())
    {
        const void* old = found->second;
        // The new value is in place before the release callback runs, so a callback that reads the
        // dictionary does not find the old one.
        found->second = kept;
        if (b->values.release)
            b->values.release(allocator, old);
        return;
    }
    const void* keptKey = b->keys.retain ? b->keys.retain(allocator, key) : key;
    try
    {
        b->map.emplace(keptKey, kept);
    }
    catch (...)
    {
        // The map did not take the entry, so the references just taken are given back before the
        // exception goes on.
        b->release_entry(allocator, keptKey, kept);
        throw;
    }
}

// Fills the dictionary through set_value, which does not check isMutable, so immutable
// dictionaries can be built the same way. With a repeated key the first key and the last value
// stay: keys a, a with values 1, 2 give the single entry a = 2.
OBDictionaryRef create_dictionary(OBAllocatorRef allocator, const void** keys, const void** values, OBIndex count,
    const OBDictionaryKeyCallBacks* keyCallBacks, const OBDictionaryValueCallBacks* valueCallBacks, bool isMutable)
{
    if (count < 0 || (count > 0 && (!keys || !values)))
        return nullptr;
    // Holds the object while it is filled; if set_value throws, the entries added so far are
    // released with it.
    OB::Owned object(OB::create_object<DictionaryBody>(allocator, OB::kDictionaryType, keyCallBacks, valueCallBacks, isMutable));
    if (!object)
        return nullptr;
    for (OBIndex i = 0; i < count; ++i)
        set_value(object.get(), keys[i], values[i]);
    return static_cast<OBDictionaryRef>(object.release());
}

} // namespace

namespace OB
{

const OBRuntimeClassRecord kDictionaryClass = {
    0, "OBDictionary", nullptr, nullptr, dictionary_finalize, dictionary_equal, dictionary_hash, nullptr, dictionary_description};
// Writes the entries in the map's order, for example {a = 1, b = 2}, and {} for an empty
// dictionary. Beyond the nesting bound it writes {...} without visiting the entries, which also
// ends the description of a dictionary that contains itself.
void append_dictionary_description(std::string& text, OBTypeRef dictionary)
{
    DictionaryBody* b = body(dictionary);
    const NestingLevel level;
    if (!level.inside_bound())
    {
        text += "{...}";
        return;
    }
    text += "{";
    bool first = true;
    for (auto& entry : b->map)
    {
        text += first ? "" : ", ";
        first = false;
        append_description(text, b->keys.copyDescription, entry.first);
        text += " = ";
        append_description(text, b->values.copyDescription, entry.second);
    }
    text += "}";
}

const TeardownClass kDictionaryTeardown = {dictionary_teardown_state, dictionary_teardown_begin, dictionary_teardown_next};

OBDictionaryRef create_empty_dictionary(OBAllocatorRef allocator)
{
    return create_dictionary(allocator, nullptr, nullptr, 0, &kOBTypeDictionaryKeyCallBacks, &kOBTypeDictionaryValueCallBacks, false);
}

} // namespace OB

const OBDictionaryKeyCallBacks kOBTypeDictionaryKeyCallBacks = {0, OB::type_retain, OB::type_release, OBCopyDescription, OBEqual, OBHash};
const OBDictionaryValueCallBacks kOBTypeDictionaryValueCallBacks = {0, OB::type_retain, OB::type_release, OBCopyDescription, OBEqual};

extern "C" {

OBTypeID OBDictionaryGetTypeID(void)
{
    return OB::kDictionaryType;
}

OBDictionaryRef OBDictionaryCreate(OBAllocatorRef allocator, const void** keys, const void** values, OBIndex numValues,
    const OBDictionaryKeyCallBacks* keyCallBacks, const OBDictionaryValueCallBacks* valueCallBacks)
{
    return OB::guard(nullptr, [&] { return create_dictionary(allocator, keys, values, numValues, keyCallBacks, valueCallBacks, false); });
}

OBMutableDictionaryRef OBDictionaryCreateMutable(OBAllocatorRef allocator, OBIndex capacity,
    const OBDictionaryKeyCallBacks* keyCallBacks, const OBDictionaryValueCallBacks* valueCallBacks)
{
    // The capacity reserves nothing and sets no limit; only a negative one is refused.
    if (capacity < 0)
        return nullptr;
    return OB::guard(nullptr, [&] {
        return const_cast<OBMutableDictionaryRef>(create_dictionary(allocator, nullptr, nullptr, 0, keyCallBacks, valueCallBacks, true));
    });
}

// The copy is immutable even when the source is mutable. It takes over the source's callbacks, so
// keys hash and compare as before, and set_value retains each key and value again for the copy.
OBDictionaryRef OBDictionaryCreateCopy(OBAllocatorRef allocator, OBDictionaryRef dictionary)
{
    if (!is_dictionary(dictionary))
        return nullptr;
    DictionaryBody* b = body(dictionary);
    OBDictionaryKeyCallBacks keys = {0, b->keys.retain, b->keys.release, b->keys.copyDescription, b->keys.equal, b->keys.hash};
    return OB::guard(nullptr, [&]() -> OBDictionaryRef {
        OB::Owned object(OB::create_object<DictionaryBody>(allocator, OB::kDictionaryType, &keys, &b->values, false));
        if (!object)
            return nullptr;
        for (auto& entry : b->map)
            set_value(object.get(), entry.first, entry.second);
        return static_cast<OBDictionaryRef>(object.release());
    });
}

OBIndex OBDictionaryGetCount(OBDictionaryRef dictionary)
{
    return is_dictionary(dictionary) ? static_cast<OBIndex>(body(dictionary)->map.size()) : 0;
}

// Null means a missing key, a stored null value or an object that is not a dictionary. The value
// is returned without a new reference.
const void* OBDictionaryGetValue(OBDictionaryRef dictionary, const void* key)
{
    if (!is_dictionary(dictionary))
        return nullptr;
    const Map& map = body(dictionary)->map;
    auto found = map.find(key);
    return found == map.end() ? nullptr : found->second;
}

void OBDictionaryApplyFunction(OBDictionaryRef dictionary, OBDictionaryApplierFunction applier, void* context)
{
    if (!is_dictionary(dictionary) || !applier)
        return;
    // The entries are visited from a snapshot, so an applier that adds entries cannot break the walk;
    // a few fit on the stack.
    OB::guard([&] {
        using Pair = std::pair<const void*, const void*>;
        constexpr size_t kOnStack = 8;
        const Map& map = body(dictionary)->map;
        Pair few[kOnStack];
        std::vector<Pair> many;
        const Pair* entries = few;
        // The count is fixed before the first call, so entries added by the applier are not
        // visited and entries it removes still are. Up to 8 entries are copied to the stack; from
        // 9 on, all of them go to the vector.
        const size_t count = map.size();
        if (count <= kOnStack)
            std::copy(map.begin(), map.end(), few);
        else
        {
            many.assign(map.begin(), map.end());
            entries = many.data();
        }
        for (size_t i = 0; i < count; ++i)
            applier(entries[i].first, entries[i].second, context);
    });
}

void OBDictionarySetValue(OBMutableDictionaryRef dictionary, const void* key, const void* value)
{
    if (is_mutable_dictionary(dictionary))
        OB::guard([&] { set_value(dictionary, key, value); });
}

void OBDictionaryRemoveValue(OBMutableDictionaryRef dictionary, const void* key)
{
    if (!is_mutable_dictionary(dictionary))
        return;
    DictionaryBody* b = body(dictionary);
    auto found = b->map.find(key);
    if (found == b->map.end())
        return;
    // The entry is copied out and erased before its references are released, so the release
    // callbacks find a dictionary that no longer holds it.
    auto entry = *found;
    b->map.erase(found);
    b->release_entry(OBGetAllocator(dictionary), entry.first, entry.second);
}

} // extern "C"
