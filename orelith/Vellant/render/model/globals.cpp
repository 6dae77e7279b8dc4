/*
 * Defines the process-wide feature word and the counter behind next_serial.
 */
#include "render/model/globals.h"

namespace TN {
namespace Render {

std::atomic<uint32_t> global_feature_flags{0};

namespace {
std::atomic<uint32_t> serial_counter{0};
}

uint32_t next_serial()
{
    // fetch_add returns the old value, so the first caller gets 1.
    return serial_counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace Render
} // namespace TN
