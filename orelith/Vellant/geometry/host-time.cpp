// The host clock: CLOCK_MONOTONIC in nanosecond ticks.
#include "geometry/host-time.h"

#include <Orelith/TNTime.h>

#include <ctime>

namespace {

struct ClockRate {
    double period;
    double frequency;
};

const ClockRate &clock_rate()
{
    // Computed once, on first use; the language makes this initialisation safe across threads.
    static const ClockRate rate = [] {
        const double frequency = 1e9;
        const double period = 1 / frequency;
        return ClockRate{period, 1 / period};
    }();
    return rate;
}

} // namespace

uint64_t TN::current_host_time()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

double TN::host_time_to_seconds(uint64_t host_time)
{
    return double(host_time) * clock_rate().period;
}

uint64_t TN::seconds_to_host_time(double seconds)
{
    // The added half makes the truncating cast below round to nearest: 2.6 ticks become 3.1, then
    // 3.
    const double ticks = seconds * clock_rate().frequency + 0.5;
    if (!(ticks >= 0))
        return 0;
    // This bound is 2^64. Casting a double that large to uint64_t would be undefined, so it is
    // caught first.
    if (ticks >= 18446744073709551616.0)
        return UINT64_MAX;
    return uint64_t(ticks);
}

double TNCurrentMediaTime(void)
{
    return TN::host_time_to_seconds(TN::current_host_time());
}
