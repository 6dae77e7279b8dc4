// Sets over a hash set whose hashing and equality are the value callbacks.

#include "ob-hash-store.h"

#include <optional>
#include <unordered_set>
#include <vector>

namespace
{

using Values = std::unordered_set<const void*, OB::KeyHash, OB::KeyEqual>;

// The order of the fields matters: values is built with a hasher and a comparer that point at
// callBacks, so the body must also stay where it was created. Until teardown only values is
// filled; then its contents move to doomed and nextDoomed walks them.
struct SetBody
{
    OB::KeyCallBacks callBacks;
    Values values;
    // The values of a set whose last reference went, released one at a time.
    OB::Teardown teardown;
    std::optional<Values> doomed;
    Values::iterator nextDoomed;

    explicit SetBody(const OBSetCallBacks* given) : values(8, OB::KeyHash{&callBacks}, OB::KeyEqual{&callBacks})
    {
        if (given)
            callBacks = OB::KeyCallBacks{given->retain, given->release, given->copyDescription, given->equal, given->hash};
    }
};

SetBody* body(OBTypeRef set)
{
    return OB::body_of<SetBody>(set);
}

bool is_set(OBTypeRef object)
{
    return OB::is_a(object, OB::kSetType);
}

void release_values(OBTypeRef set)
{
    SetBody* b = body(set);
    // Taken out whole (a move allocates nothing), so the releases find the set empty.
    Values values(std::move(b->values));
    // A moved-from container has unspecified contents; clear makes it definitely empty.
    b->values.clear();
    if (b->callBacks.release)
        for (const void* value : values)
            b->callBacks.release(OBGetAllocator(set), value);
}

OB::Teardown* set_teardown_state(OBTypeRef set)
{
    return &body(set)->teardown;
}

void set_teardown_begin(OBTypeRef set)
{
    SetBody* b = body(set);
    // A move allocates nothing.
    b->doomed.emplace(std::move(b->values));
    b->values.clear();
    b->nextDoomed = b->doomed->begin();
}

bool set_teardown_next(OBTypeRef set, OB::ValueRelease& next)
{
    SetBody* b = body(set);
    // Without a release callback there is nothing to do per value, so the set goes straight on to
    // its finalizer.
    if (!b->callBacks.release || b->nextDoomed == b->doomed->end())
        return false;
    // The iterator moves on before the value is handed out, so it no longer refers to the one
    // being released.
    next = {b->callBacks.release, OBGetAllocator(set), *b->nextDoomed++};
    return true;
}

void set_finalize(OBTypeRef object)
{
    // Values a release callback added during the teardown.
    release_values(object);
    OB::destroy_body<SetBody>(object);
}

bool set_equal(OBTypeRef a, OBTypeRef b)
{
    SetBody* x = body(a);
    SetBody* y = body(b);
    // With equal sizes one direction is enough, as a set holds no duplicates: {1, 2} and {2, 3}
    // differ because 1 is missing from the second. The lookups use the callbacks of b.
    if (x->values.size() != y->values.size())
        return false;
    for (const void* value : x->values)
        if (y->values.find(value) == y->values.end())
            return false;
    return true;
}

OBHashCode set_hash(OBTypeRef object)
{
    // Equal sets have equal counts, so this agrees with set_equal and does not depend on iteration
    // order, at the price that sets of one size collide. Adding a value changes the hash.
    return static_cast<OBHashCode>(body(object)->values.size());
}

} // namespace

namespace OB
{

const OBRuntimeClassRecord kSetClass = {0, "OBSet", nullptr, nullptr, set_finalize, set_equal, set_hash, nullptr, nullptr};
const TeardownClass kSetTeardown = {set_teardown_state, set_teardown_begin, set_teardown_next};

} // namespace OB

// release_last compares the release callback with OB::type_release; naming that very function here
// is what gets nested sets torn down in a loop and not by recursion.
const OBSetCallBacks kOBTypeSetCallBacks = {0, OB::type_retain, OB::type_release, OBCopyDescription, OBEqual, OBHash};

extern "C" {

OBTypeID OBSetGetTypeID(void)
{
    return OB::kSetType;
}

OBMutableSetRef OBSetCreateMutable(OBAllocatorRef allocator, OBIndex capacity, const OBSetCallBacks* callBacks)
{
    // Apart from this check the capacity has no effect, and it does not limit the set.
    if (capacity < 0)
        return nullptr;
    return const_cast<OBMutableSetRef>(static_cast<OBSetRef>(OB::create_object<SetBody>(allocator, OB::kSetType, callBacks)));
}

OBIndex OBSetGetCount(OBSetRef set)
{
    return is_set(set) ? static_cast<OBIndex>(body(set)->values.size()) : 0;
}

void OBSetApplyFunction(OBSetRef set, OBSetApplierFunction applier, void* context)
{
    if (!is_set(set) || !applier)
        return;
    // The values are visited from a snapshot, so an applier that adds values cannot break the walk.
    OB::guard([&] {
        std::vector<const void*> values(body(set)->values.begin(), body(set)->values.end());
        for (const void* value : values)
            applier(value, context);
    });
}

void OBSetAddValue(OBMutableSetRef set, const void* value)
{
    if (!is_set(set))
        return;
    SetBody* b = body(set);
    // An equal value already present stays, and the new one is not retained.
    if (b->values.find(value) != b->values.end())
        return;
    OBAllocatorRef allocator = OBGetAllocator(set);
    // The set stores, and later releases, the pointer that retain returns, which may differ from
    // value.
    const void* kept = b->callBacks.retain ? b->callBacks.retain(allocator, value) : value;
    try
    {
        b->values.insert(kept);
    }
    catch (...)
    {
        OB::note_if_refusal();
        if (b->callBacks.release)
            b->callBacks.release(allocator, kept);
    }
}

void OBSetRemoveValue(OBMutableSetRef set, const void* value)
{
    if (!is_set(set))
        return;
    SetBody* b = body(set);
    auto found = b->values.find(value);
    if (found == b->values.end())
        return;
    // The stored pointer may be another one than the caller's, merely equal to it. It is saved
    // before erase invalidates the iterator and released afterwards, when the set no longer holds
    // it.
    const void* kept = *found;
    b->values.erase(found);
    if (b->callBacks.release)
        b->callBacks.release(OBGetAllocator(set), kept);
}

void OBSetRemoveAllValues(OBMutableSetRef set)
{
    if (is_set(set))
        release_values(set);
}

} // extern "C"
