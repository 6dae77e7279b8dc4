#include "dr-object.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace dr {

namespace {

struct alignas(16) Header
{
    const Class *cls;
    std::atomic<int32_t> count;
};

Header *header_of(const void *object)
{
    return static_cast<Header *>(const_cast<void *>(object));
}

} // namespace

DRTypeID type_id(const Class &cls)
{
    static std::mutex lock;
    static std::map<const Class *, DRTypeID> ids;
    std::lock_guard<std::mutex> guard(lock);
    auto it = ids.find(&cls);
    if (it == ids.end())
        it = ids.emplace(&cls, DRTypeID(ids.size() + 1)).first;
    return it->second;
}

void *create_instance(const Class &cls, size_t body_size)
{
    void *memory = std::calloc(1, sizeof(Header) + body_size);
    if (memory == nullptr)
        return nullptr;
    auto *header = new (memory) Header;
    header->cls = &cls;
    header->count.store(1, std::memory_order_relaxed);
    return memory;
}

void *body_of(const void *object)
{
    return static_cast<char *>(const_cast<void *>(object)) + sizeof(Header);
}

const void *retain(const void *object)
{
    if (object != nullptr)
        header_of(object)->count.fetch_add(1, std::memory_order_relaxed);
    return object;
}

void release(const void *object)
{
    if (object == nullptr)
        return;
    Header *header = header_of(object);
    if (header->count.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (header->cls->finalize != nullptr)
        header->cls->finalize(object);
    header->~Header();
    std::free(header);
}

DRTypeID object_type_id(const void *object)
{
    return object == nullptr ? 0 : type_id(*header_of(object)->cls);
}

bool is_kind(const void *object, const Class &cls)
{
    return object != nullptr && header_of(object)->cls == &cls;
}

} // namespace dr
