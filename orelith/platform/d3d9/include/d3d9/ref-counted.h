#ifndef ORELITH_D3D9_REF_COUNTED_H
#define ORELITH_D3D9_REF_COUNTED_H

// The reference counting every object of the devices and the D3DX helpers shares: made with one
// reference, deleted by the Release that drops the last. AddRef and Release may be called on any
// thread; the count is atomic.

#include <atomic>

namespace TN {
namespace D3D9 {

template <class Interface>
class RefCounted : public Interface {
public:
    unsigned long AddRef() override { return ++_references; }
    unsigned long Release() override
    {
        const unsigned long left = --_references;
        if (left == 0)
            delete this;
        return left;
    }

private:
    std::atomic<unsigned long> _references{1};
};

} // namespace D3D9
} // namespace TN

#endif
