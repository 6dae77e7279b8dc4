// Arrays of pointer values whose ownership follows the callbacks given at creation.

#include "ob-internal.h"

#include <vector>

namespace
{

// Implements arrays as a vector of pointers plus a copy of the creator's callbacks, kept in the
// body of a runtime object. Creation and copying go through create_array, and every later change
// goes through OBArrayReplaceValues, so the rules on retaining and failing live in those two
// places. At the last release the teardown functions empty the array and hand out its values one
// by one, so nested containers need no recursion; array_finalize then destroys the body.
struct ArrayBody
{
    std::vector<const void*> values;
    OBArrayCallBacks callBacks{};
    bool isMutable = false;
    // The values of an array whose last reference went, released one at a time from the first.
    OB::Teardown teardown;
    std::vector<const void*> doomed;
    // Index into doomed of the next value to hand out; those before it have already been handed
    // out.
    size_t nextDoomed = 0;

    // Without callbacks every function pointer stays null, which makes the values plain pointers
    // compared by identity.
    ArrayBody(const OBArrayCallBacks* given, bool mutableArray) : isMutable(mutableArray)
    {
        if (given)
            callBacks = *given;
    }

    // Callers must store the result, not the argument, since a retain callback may return a
    // different pointer.
    const void* retain(const void* value, OBAllocatorRef allocator) const
    {
        return callBacks.retain ? callBacks.retain(allocator, value) : value;
    }

    void release(const void* value, OBAllocatorRef allocator) const
    {
        if (callBacks.release)
            callBacks.release(allocator, value);
    }

    // Identity is tested first, so a pointer equals itself without the callback being asked.
    bool equal(const void* a, const void* b) const
    {
        return a == b || (callBacks.equal && callBacks.equal(a, b));
    }
};

ArrayBody* body(OBTypeRef array)
{
    return OB::body_of<ArrayBody>(array);
}

bool is_array(OBTypeRef object)
{
    return OB::is_a(object, OB::kArrayType);
}

bool is_mutable_array(OBTypeRef object)
{
    return is_array(object) && body(object)->isMutable;
}

// Both callers pass a vector already detached from the body, so a release callback that looks at
// or changes the array does not disturb this loop.
void release_all(OBTypeRef array, std::vector<const void*>& values)
{
    ArrayBody* b = body(array);
    OBAllocatorRef allocator = OBGetAllocator(array);
    for (const void* value : values)
        b->release(value, allocator);
}

OB::Teardown* array_teardown_state(OBTypeRef array)
{
    return &body(array)->teardown;
}

void array_teardown_begin(OBTypeRef array)
{
    ArrayBody* b = body(array);
    // Swapping needs no memory and leaves the array empty before the first release callback runs.
    b->doomed.swap(b->values);
    b->nextDoomed = 0;
}

bool array_teardown_next(OBTypeRef array, OB::ValueRelease& next)
{
    ArrayBody* b = body(array);
    // Without a release callback there is nothing to hand out, and the pointers are simply dropped
    // with the body.
    if (!b->callBacks.release || b->nextDoomed >= b->doomed.size())
        return false;
    // The index advances before the release takes place, so no value is handed out twice.
    next = {b->callBacks.release, OBGetAllocator(array), b->doomed[b->nextDoomed++]};
    return true;
}

void array_finalize(OBTypeRef object)
{
    // Values a release callback added during the teardown.
    std::vector<const void*> values;
    values.swap(body(object)->values);
    release_all(object, values);
    OB::destroy_body<ArrayBody>(object);
}

// Compares the counts, then the values pairwise in order. The callbacks of a decide; those of b
// are not consulted.
bool array_equal(OBTypeRef a, OBTypeRef b)
{
    ArrayBody* x = body(a);
    ArrayBody* y = body(b);
    if (x->values.size() != y->values.size())
        return false;
    for (size_t i = 0; i < x->values.size(); ++i)
        if (!x->equal(x->values[i], y->values[i]))
            return false;
    return true;
}

OBHashCode array_hash(OBTypeRef object)
{
    // Equal arrays have equal counts, so hashing the count alone keeps the rule that equal objects
    // hash alike. Two different arrays of three values both hash to 3, and a mutable array's hash
    // changes with its count.
    return static_cast<OBHashCode>(body(object)->values.size());
}

OBStringRef array_description(OBTypeRef object)
{
    std::string text;
    OB::append_array_description(text, object);
    return OB::create_string_utf8(nullptr, std::move(text));
}

// Throws only before the array is made.
OBArrayRef create_array(OBAllocatorRef allocator, const void** values, OBIndex count, const OBArrayCallBacks* callBacks, bool isMutable)
{
    if (count < 0 || (count > 0 && !values))
        return nullptr;
    std::vector<const void*> kept;
    // With the room reserved here, the push_back calls below cannot reallocate and fail after some
    // values have been retained.
    kept.reserve(static_cast<size_t>(count));
    OBTypeRef object = OB::create_object<ArrayBody>(allocator, OB::kArrayType, callBacks, isMutable);
    if (!object)
        return nullptr;
    ArrayBody* b = body(object);
    // Taken from the object rather than the argument, so retain gets the same allocator that
    // release gets later.
    OBAllocatorRef owner = OBGetAllocator(object);
    for (OBIndex i = 0; i < count; ++i)
        kept.push_back(b->retain(values[i], owner));
    b->values.swap(kept);
    return static_cast<OBArrayRef>(object);
}

bool inside(OBTypeRef array, OBRange range)
{
    OBIndex count = static_cast<OBIndex>(body(array)->values.size());
    // Subtracting avoids the overflow that location + length could cause. With 5 values, location
    // 3 allows a length up to 2, and location 5 allows only 0, the empty range that appending
    // uses.
    return range.location >= 0 && range.length >= 0 && range.location <= count && range.length <= count - range.location;
}

} // namespace

namespace OB
{

const OBRuntimeClassRecord kArrayClass = {
    0, "OBArray", nullptr, nullptr, array_finalize, array_equal, array_hash, nullptr, array_description};

void append_array_description(std::string& text, OBTypeRef array)
{
    ArrayBody* b = body(array);
    // Lives until the function returns, so containers described in the loop count as nested inside
    // this one.
    const NestingLevel level;
    if (!level.inside_bound())
    {
        text += "(...)";
        return;
    }
    text += "(";
    for (size_t i = 0; i < b->values.size(); ++i)
    {
        if (i > 0)
            text += ", ";
        append_description(text, b->callBacks.copyDescription, b->values[i]);
    }
    text += ")";
}

const TeardownClass kArrayTeardown = {array_teardown_state, array_teardown_begin, array_teardown_next};

} // namespace OB

const OBArrayCallBacks kOBTypeArrayCallBacks = {0, OB::type_retain, OB::type_release, OBCopyDescription, OBEqual};

extern "C" {

OBTypeID OBArrayGetTypeID(void)
{
    return OB::kArrayType;
}

OBArrayRef OBArrayCreate(OBAllocatorRef allocator, const void** values, OBIndex numValues, const OBArrayCallBacks* callBacks)
{
    return OB::guard(nullptr, [&] { return create_array(allocator, values, numValues, callBacks, false); });
}

OBMutableArrayRef OBArrayCreateMutable(OBAllocatorRef allocator, OBIndex capacity, const OBArrayCallBacks* callBacks)
{
    // The capacity is checked only for its sign; no room is reserved from it.
    if (capacity < 0)
        return nullptr;
    return OB::guard(nullptr, [&] {
        return const_cast<OBMutableArrayRef>(create_array(allocator, nullptr, 0, callBacks, true));
    });
}

OBArrayRef OBArrayCreateCopy(OBAllocatorRef allocator, OBArrayRef array)
{
    if (!is_array(array))
        return nullptr;
    ArrayBody* b = body(array);
    return OB::guard(nullptr, [&] {
        // The copy retains each value again through the source's callbacks, so it holds its own
        // references.
        return create_array(allocator, b->values.data(), static_cast<OBIndex>(b->values.size()), &b->callBacks, false);
    });
}

OBIndex OBArrayGetCount(OBArrayRef array)
{
    return is_array(array) ? static_cast<OBIndex>(body(array)->values.size()) : 0;
}

const void* OBArrayGetValueAtIndex(OBArrayRef array, OBIndex index)
{
    if (!is_array(array) || index < 0 || static_cast<size_t>(index) >= body(array)->values.size())
        return nullptr;
    return body(array)->values[static_cast<size_t>(index)];
}

void OBArrayGetValues(OBArrayRef array, OBRange range, const void** values)
{
    if (!is_array(array) || !values || !inside(array, range))
        return;
    const auto& all = body(array)->values;
    for (OBIndex i = 0; i < range.length; ++i)
        values[i] = all[static_cast<size_t>(range.location + i)];
}

OBIndex OBArrayGetFirstIndexOfValue(OBArrayRef array, OBRange range, const void* value)
{
    if (!is_array(array) || !inside(array, range))
        return kOBNotFound;
    ArrayBody* b = body(array);
    // The sum cannot overflow, because inside() has shown that it is at most the count.
    for (OBIndex i = range.location; i < range.location + range.length; ++i)
        if (b->equal(b->values[static_cast<size_t>(i)], value))
            return i;
    return kOBNotFound;
}

void OBArrayReplaceValues(OBMutableArrayRef array, OBRange range, const void** newValues, OBIndex newCount)
{
    if (!is_mutable_array(array) || !inside(array, range) || newCount < 0 || (newCount > 0 && !newValues))
        return;
    ArrayBody* b = body(array);
    OBAllocatorRef allocator = OBGetAllocator(array);
    OB::guard([&] {
        // Every allocation comes first: once a value is retained, nothing can fail.
        const auto first = b->values.begin() + range.location;
        // Keeps the old pointers so they can be released after the array has changed.
        std::vector<const void*> removed(first, first + range.length);
        std::vector<const void*> added;
        added.reserve(static_cast<size_t>(newCount));
        // Room for the final size, so the insert below does not reallocate: replacing 2 of 5
        // values by 4 reserves 5 - 2 + 4 = 7.
        b->values.reserve(b->values.size() - static_cast<size_t>(range.length) + static_cast<size_t>(newCount));
        // New values are retained before the old ones are released, so replacing a value by itself
        // keeps it alive.
        for (OBIndex i = 0; i < newCount; ++i)
            added.push_back(b->retain(newValues[i], allocator));
        // The reserve may have moved the values: find the range again.
        const auto at = b->values.erase(b->values.begin() + range.location, b->values.begin() + range.location + range.length);
        b->values.insert(at, added.begin(), added.end());
        // Comes last, so release callbacks find the array already in its new state.
        release_all(array, removed);
    });
}

void OBArrayAppendValue(OBMutableArrayRef array, const void* value)
{
    // An empty range at the end inserts there. For a null or foreign object the count is 0 and
    // OBArrayReplaceValues then refuses the object.
    OBArrayReplaceValues(array, OBRangeMake(OBArrayGetCount(array), 0), &value, 1);
}

void OBArrayInsertValueAtIndex(OBMutableArrayRef array, OBIndex index, const void* value)
{
    // An index equal to the count is accepted and appends.
    OBArrayReplaceValues(array, OBRangeMake(index, 0), &value, 1);
}

void OBArrayRemoveValueAtIndex(OBMutableArrayRef array, OBIndex index)
{
    // Unlike insertion, removal refuses an index equal to the count, as no value is there.
    if (index < 0 || index >= OBArrayGetCount(array))
        return;
    OBArrayReplaceValues(array, OBRangeMake(index, 1), nullptr, 0);
}

} // extern "C"
