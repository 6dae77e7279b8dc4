// Immutable byte blocks.

#include "ob-internal.h"

#include <cstring>
#include <vector>

namespace
{

// Keeps each object's bytes in a vector inside its body. OBDataCreate copies the caller's bytes
// into a vector and hands it to create_data, which moves it into a new object, so bytes that are
// already in a vector are not copied again. The exported accessors check the type before they read
// the body.
struct DataBody
{
    std::vector<uint8_t> bytes;
};

DataBody* body(OBTypeRef data)
{
    return OB::body_of<DataBody>(data);
}

void data_finalize(OBTypeRef object)
{
    OB::destroy_body<DataBody>(object);
}

bool data_equal(OBTypeRef a, OBTypeRef b)
{
    return body(a)->bytes == body(b)->bytes;
}

OBHashCode data_hash(OBTypeRef object)
{
    const auto& bytes = body(object)->bytes;
    return OB::hash_bytes(bytes.data(), bytes.size());
}

} // namespace

namespace OB
{

const OBRuntimeClassRecord kDataClass = {0, "OBData", nullptr, nullptr, data_finalize, data_equal, data_hash, nullptr, nullptr};

OBDataRef create_data(OBAllocatorRef allocator, std::vector<uint8_t>&& bytes)
{
    OBTypeRef object = create_object<DataBody>(allocator, kDataType);
    // Moving the vector in cannot throw, so an object that was created cannot be lost here.
    if (object)
        body(object)->bytes = std::move(bytes);
    return static_cast<OBDataRef>(object);
}

} // namespace OB

extern "C" {

OBTypeID OBDataGetTypeID(void)
{
    return OB::kDataType;
}

OBDataRef OBDataCreate(OBAllocatorRef allocator, const uint8_t* bytes, OBIndex length)
{
    // A null pointer is accepted with length 0 and gives empty data.
    if (length < 0 || (length > 0 && !bytes))
        return nullptr;
    return OB::guard(nullptr, [&] { return OB::create_data(allocator, std::vector<uint8_t>(bytes, bytes + length)); });
}

const uint8_t* OBDataGetBytePtr(OBDataRef data)
{
    // The pointer leads into the object's own vector, so it is valid only while the object lives.
    return OB::is_a(data, OB::kDataType) ? body(data)->bytes.data() : nullptr;
}

OBIndex OBDataGetLength(OBDataRef data)
{
    return OB::is_a(data, OB::kDataType) ? static_cast<OBIndex>(body(data)->bytes.size()) : 0;
}

} // extern "C"
