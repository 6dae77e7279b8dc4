/*
 * Stands for a value part of the way between two render objects, holding a reference to each end
 * that is present. create makes such an object only for a factor strictly between 0 and 1; at or
 * beyond either end it returns that end itself, retained.
 */
#include "render/model/interpolator.h"

#include "render/model/show.h"
#include "x-log.h"

namespace TN {
namespace Render {

namespace {

Object *retained(Object *object)
{
    return object ? Object::ref(object) : nullptr;
}

} // namespace

Interpolator::Interpolator(Object *from, Object *to, float factor)
    : _from(retained(from)), _to(retained(to)), _factor(factor)
{
    live_count_add(type_number, 1);
}

Interpolator::~Interpolator()
{
    if (_from)
        Object::unref(_from);
    if (_to)
        Object::unref(_to);
    live_count_add(type_number, -1);
}

Object *Interpolator::create(Object *from, Object *to, float factor)
{
    // Written as a negation so that a NaN factor also gives from. A factor of 0.25 passes both
    // tests and makes an Interpolator.
    if (!(factor > 0))
        return retained(from);
    if (factor >= 1)
        return retained(to);
    return new Interpolator(from, to, factor);
}

void Interpolator::show(int level, uint32_t flags)
{
    x_log("(interpolator (factor %f)", double(_factor));
    const struct {
        const char *name;
        Object *end;
    } ends[2] = {{"from", _from}, {"to", _to}};
    for (const auto &e : ends) {
        if (!e.end)
            continue;
        show_indent(level + 1);
        x_log("(%s ", e.name);
        e.end->show(level + 1, flags);
        x_log(")");
    }
    x_log(")");
}

// The cast is unchecked, so the argument must be an Interpolator. The result is borrowed, without
// a new reference.
Object *interpolator_target(Object *interpolator)
{
    return static_cast<Interpolator *>(interpolator)->to();
}

} // namespace Render
} // namespace TN
