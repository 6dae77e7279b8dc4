#ifndef ORELITH_RENDER_ANIMATION_GROUP_H
#define ORELITH_RENDER_ANIMATION_GROUP_H

#include "render/animation/animation.h"

namespace TN {
namespace Render {

class Array;

// Animations run together on the group's time line: the group's progress becomes a time in its
// duration, on which each enabled child finds its own progress. Slots of the array left empty
// (for objects that were not animations) are skipped.
class GroupAnimation : public Animation, public ObjectType<kTypeGroupAnimation>, public X::Allocator {
public:
    GroupAnimation();
    ~GroupAnimation() override;

    Array *animations() const { return _animations; }
    // Retains the new array and releases the old one; the same array changes nothing.
    void set_animations(Array *animations);

    uint32_t type() const override { return type_number; }
    void show(int level, uint32_t flags) override;
    void apply(AnimationApplyState &state, double progress, int32_t iteration) override;

private:
    Array *_animations = nullptr;
};

} // namespace Render
} // namespace TN

#endif
