#ifndef ORELITH_RENDER_MODEL_INTERPOLATOR_H
#define ORELITH_RENDER_MODEL_INTERPOLATOR_H

#include "render/model/object.h"

namespace TN {
namespace Render {

// A blend of two textures at a fraction: what an animation of a layer's contents between two
// images produces. The renderer draws both ends; where one object must stand for the blend, the
// "to" end does (interpolator_target). Immutable once made.
class Interpolator : public Object, public ObjectType<kTypeInterpolator>, public X::Allocator {
public:
    // A new reference for the blend of from and to (either may be null) at factor. No interpolator
    // is made at the ends: factor 0 or less (or not a number) gives from retained, 1 or more gives
    // to retained (null when that end is null).
    static Object *create(Object *from, Object *to, float factor);

    Object *from() const { return _from; }
    Object *to() const { return _to; }
    float factor() const { return _factor; }

    uint32_t type() const override { return type_number; }
    void show(int level, uint32_t flags) override;

private:
    Interpolator(Object *from, Object *to, float factor);
    ~Interpolator() override;

    Object *_from;
    Object *_to;
    float _factor;
};

} // namespace Render
} // namespace TN

#endif
