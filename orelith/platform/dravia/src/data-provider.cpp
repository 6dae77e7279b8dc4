// Data providers over caller memory, with a release callback run when the last reference goes.
#include "image.h"

#include <atomic>

namespace dr {

namespace {

struct ProviderBody
{
    void *info;
    const void *data;
    size_t size;
    DRDataProviderReleaseDataCallback release;
};

// Hands the callback the same info, data and size given at creation. It runs before destroy
// because its arguments are read from the body. Without a callback the caller has to manage the
// memory unaided.
void provider_finalize(const void *object)
{
    ProviderBody *p = body<ProviderBody>(object);
    if (p->release != nullptr)
        p->release(p->info, p->data, p->size);
    destroy<ProviderBody>(object);
}

// With no equal or hash function, providers compare by identity and hash by address.
const Class provider_class = {"DRDataProvider", provider_finalize, nullptr, nullptr};

} // namespace

} // namespace dr

using namespace dr;

extern "C" {

DR_EXPORT DRTypeID DRDataProviderGetTypeID(void)
{
    return type_id(provider_class);
}

// Null data is accepted only with size 0, an empty provider. The bytes are not copied, so they
// must stay valid until the release callback. When null is returned the callback is not run and
// the caller still owns the data.
DR_EXPORT DRDataProviderRef DRDataProviderCreateWithData(void *info, const void *data, size_t size,
                                                         DRDataProviderReleaseDataCallback release)
{
    if (data == nullptr && size != 0)
        return nullptr;
    auto provider = create<DRDataProviderRef, ProviderBody>(provider_class);
    if (provider != nullptr)
        *body<ProviderBody>(provider) = ProviderBody{info, data, size, release};
    return provider;
}

DR_EXPORT DRDataProviderRef DRDataProviderRetain(DRDataProviderRef provider)
{
    return static_cast<DRDataProviderRef>(const_cast<void *>(retain(provider)));
}

DR_EXPORT void DRDataProviderRelease(DRDataProviderRef provider)
{
    release(provider);
}

DR_EXPORT size_t DRDataProviderGetSize(DRDataProviderRef provider)
{
    return provider == nullptr ? 0 : body<ProviderBody>(provider)->size;
}

DR_EXPORT const void *DRDataProviderGetBytePointer(DRDataProviderRef provider)
{
    return provider == nullptr ? nullptr : body<ProviderBody>(provider)->data;
}

DR_EXPORT void DRDataProviderUngetBytePointer(DRDataProviderRef, const void *)
{
    // The bytes are the caller's memory for the provider's whole life: nothing to give back.
}

}
