// A runtime class whose instances count their finalizations, to observe ownership from outside.
#pragma once

#include <Obrion/Obrion.h>

#include <atomic>

namespace ObTest
{

// The callbacks below cast an object reference straight to Counted, so base has to remain the
// first member. The finalized counter is borrowed from the test and must outlive the instances
// that point to it; a null pointer means the finalization goes uncounted.
struct Counted
{
    OBRuntimeBase base;
    std::atomic<int>* finalized;
    int key;
};

inline void counted_finalize(OBTypeRef object)
{
    auto* counted = static_cast<const Counted*>(object);
    if (counted->finalized)
        counted->finalized->fetch_add(1);
}

inline bool counted_equal(OBTypeRef a, OBTypeRef b)
{
    return static_cast<const Counted*>(a)->key == static_cast<const Counted*>(b)->key;
}

inline OBHashCode counted_hash(OBTypeRef object)
{
    return static_cast<OBHashCode>(static_cast<const Counted*>(object)->key);
}

inline OBTypeID counted_type()
{
    // Both statics are initialised once, on the first call, so later calls hand back the same type
    // ID and the record stays in place for the whole run.
    static const OBRuntimeClassRecord record = {0, "Counted", nullptr, nullptr, counted_finalize, counted_equal, counted_hash, nullptr, nullptr};
    static const OBTypeID typeID = _OBRuntimeRegisterClass(&record);
    return typeID;
}

inline Counted* make_counted(std::atomic<int>* finalized, int key = 0)
{
    auto* counted = const_cast<Counted*>(static_cast<const Counted*>(
        _OBRuntimeCreateInstance(nullptr, counted_type(), sizeof(Counted) - sizeof(OBRuntimeBase))));
    if (counted)
    {
        counted->finalized = finalized;
        counted->key = key;
    }
    return counted;
}

// Holds one reference and releases it at scope end.
template <class T>
struct Owned
{
    T object;
    explicit Owned(T o) : object(o) {}
    ~Owned() { OBRelease(object); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    T get() const { return object; }
    operator T() const { return object; }
};

// Owned cannot be copied, so this relies on the C++17 rule that builds the returned temporary
// directly in the caller's variable.
template <class T>
Owned<T> own(T object)
{
    return Owned<T>(object);
}

inline OBStringRef str(const char* text)
{
    return OBStringCreateWithCString(nullptr, text, kOBStringEncodingUTF8);
}

} // namespace ObTest
