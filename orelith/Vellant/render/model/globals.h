#ifndef ORELITH_RENDER_MODEL_GLOBALS_H
#define ORELITH_RENDER_MODEL_GLOBALS_H

#include <atomic>
#include <cstdint>

// Process-wide words of the render model.

namespace TN {
namespace Render {

// Feature flags that every renderer ORs into its own; 0 at load, set by the host.
extern std::atomic<uint32_t> global_feature_flags;

// A number no earlier call gave: 1, 2, 3 ... (transition sequence numbers, filter ids).
uint32_t next_serial();

} // namespace Render
} // namespace TN

#endif
