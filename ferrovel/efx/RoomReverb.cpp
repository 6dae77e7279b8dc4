// EFX8: a room: near walls answer within a few milliseconds, then a short, moderately damped tail.
#include "Reverb.h"

namespace
{
class RoomReverb : public ReverbEffect
{
public:
    explicit RoomReverb (HostCallback host)
        : ReverbEffect (host,
                        { { { 4.3, 0.35 }, { 7.1, 0.3 }, { 10.9, 0.25 }, { 14.3, 0.2 }, { 19.7, 0.15 } },
                          { 25.3, 26.9, 28.9, 30.7, 32.2, 33.8, 35.3, 36.7 },
                          { 5.0, 3.9, 2.6, 1.7 },
                          {},
                          0.0, 0.5, 0.25, 1.5 },
                        "RoomReverb")
    {
    }
};
} // namespace

EFX_EXPORT_ENTRY (RoomReverb)
