/*
 * Keeps an animation's timing, timing function and key, the first two by reference count, and
 * supplies base hooks that do nothing.
 */
#include "render/render-animation.h"

#include "render/render-timing.h"
#include "render/render-vector.h"

namespace TN {
namespace Render {

Animation::~Animation()
{
    if (_timing)
        Object::unref(_timing);
    if (_timing_function)
        Object::unref(_timing_function);
    KeyPath::free(_key);
}

double Animation::begin_time() const
{
    return _timing ? _timing->begin_time() : 0;
}

void Animation::set_timing(Timing *timing)
{
    if (timing == _timing)
        return;
    // Retained before the old timing is released, so the new one survives even if only the old one
    // kept it alive.
    if (timing)
        Object::ref(timing);
    if (_timing)
        Object::unref(_timing);
    _timing = timing;
}

void Animation::set_timing_function(Vector *function)
{
    if (function == _timing_function)
        return;
    if (function)
        Object::ref(function);
    if (_timing_function)
        Object::unref(_timing_function);
    _timing_function = function;
}

void Animation::set_key(KeyPath key)
{
    // Leaves early on the same word: freeing the old key and storing it again would leave _key
    // naming a freed one.
    if (key.word() == _key.word())
        return;
    KeyPath::free(_key);
    _key = key;
}

void Animation::next_time(double, double &)
{
}

void Animation::apply(AnimationApplyState &, double, int32_t)
{
}

bool Animation::prepare(Layer *)
{
    // An animation without a timing reports false.
    return _timing != nullptr;
}

void Animation::did_add(Handle *)
{
}

void Animation::will_remove(Handle *)
{
}

void Animation::release_snapshot()
{
}

} // namespace Render
} // namespace TN
