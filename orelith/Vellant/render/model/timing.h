#ifndef ORELITH_RENDER_MODEL_TIMING_H
#define ORELITH_RENDER_MODEL_TIMING_H

#include "render/model/object.h"

#include <atomic>
#include <cstdint>

namespace TN {
namespace Render {

// The media timing of an animation or a layer: how the time of the enclosing layer (the parent
// time, in seconds) maps to the object's own local time, how local time folds into iterations,
// and when the current iteration or the whole activity ends.
//
// Filled by the commit right after construction (the setters and Object::set_flags) and never
// changed afterwards, so any thread may read it. The one exception is the end time, computed on
// first use and cached: it is stored before the flag that publishes it, and two threads that
// compute it at once store the same value.
//
// A duration that is not above 0 never folds: it is taken like an infinite one, so that no
// computation divides by it and no time becomes NaN.
class Timing : public Object, public ObjectType<kTypeTiming>, public X::Allocator {
public:
    enum : uint16_t {
        kTimingAutoreverses = 0x1,     // every iteration runs forwards, then backwards
        kTimingFillForwards = 0x2,     // active after the end time, holding the end state
        kTimingFillBackwards = 0x4,    // active before the begin time, holding the start state
        kTimingRepeatDuration = 0x8,   // repeat is a duration, not a count
        kTimingEndTimeCached = 0x10,   // the end time has been computed and stored
    };

    // Speed 1, infinite duration, repeat 0, begin time and time offset 0.
    Timing();
    ~Timing() override;

    float speed() const { return _speed; }
    float duration() const { return _duration; }
    float repeat() const { return _repeat; }
    double begin_time() const { return _begin_time; }
    double time_offset() const { return _time_offset; }
    bool autoreverses() const { return has_flags(kTimingAutoreverses); }

    // For the commit, before the timing is shared.
    void set_speed(float speed) { _speed = speed; }
    void set_duration(float duration) { _duration = duration; }
    void set_repeat(float repeat) { _repeat = repeat; }
    void set_begin_time(double time) { _begin_time = time; }
    void set_time_offset(double offset) { _time_offset = offset; }

    // The length of the activity in parent time; infinite for speed 0.
    double active_duration() const;
    // Begin time + active duration, computed once.
    double end_time();

    // Parent time to local time, without folding; false (time unchanged) when inactive. A time at
    // or after the end maps to 1e-6 s before it, so the final state shows, not the next start.
    bool map_time(double &time);
    // Local time into one iteration; iteration (when given) receives its number, truncated.
    void fold_time(double &time, int32_t *iteration) const;
    // map_time, then fold_time.
    bool local_time(double &time, int32_t *iteration);
    // The inverse of fold_time for an iteration-relative time, the iteration taken from parent.
    void unfold_time(double &time, double parent) const;
    // The inverse of local_time: a local time inside the iteration of parent to a parent time.
    void parent_time(double &time, double parent) const;
    // The parent time at which the iteration current at parent ends (1e-6 s before the boundary),
    // no later than 1e-6 s before the end time.
    double next_time(double parent);

    uint32_t type() const override { return type_number; }
    void show(int level, uint32_t flags) override;

private:
    // A duration that folds: finite and above 0.
    bool folds() const;

    float _speed;
    float _duration;
    float _repeat;
    double _begin_time;
    double _time_offset;
    std::atomic<double> _end_time;
};

} // namespace Render
} // namespace TN

#endif
