#ifndef ORELITH_D3D9_SCOPED_USE_H
#define ORELITH_D3D9_SCOPED_USE_H

// A use of something the device lends for the span of a scope (the device itself, its EGL context):
// `ScopedUse<X> use(x); if (!use) <fail>`. Made, it asks x.enter(); gone, it calls x.leave() when
// enter() said yes.

namespace TN {
namespace D3D9 {

template <class Lender>
class ScopedUse {
public:
    explicit ScopedUse(Lender &lender) : _lender(lender), _entered(lender.enter()) {}
    ~ScopedUse()
    {
        if (_entered)
            _lender.leave();
    }
    explicit operator bool() const { return _entered; }
    ScopedUse(const ScopedUse &) = delete;
    ScopedUse &operator=(const ScopedUse &) = delete;

private:
    Lender &_lender;
    const bool _entered;
};

} // namespace D3D9
} // namespace TN

#endif
