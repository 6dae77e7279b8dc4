#ifndef ORELITH_GEOMETRY_HOST_TIME_H
#define ORELITH_GEOMETRY_HOST_TIME_H

#include <cstdint>

namespace TN {

// Ticks of the monotonic clock.
uint64_t current_host_time();
double host_time_to_seconds(uint64_t host_time);
// Rounded to the nearest tick; negative and NaN seconds give 0, seconds beyond the clock's range the
// largest tick count.
uint64_t seconds_to_host_time(double seconds);

} // namespace TN

#endif
