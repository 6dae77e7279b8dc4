// EFX8: a room: near walls answer within a few milliseconds, then a short, moderately damped tail.
#include "Reverb.h"

namespace
{
class RoomReverb : public ReverbEffect
{
public:
    explicit RoomReverb (HostCallback host)
        : ReverbEffect (host, roomVoicing(), "RoomReverb")
    {
    }
};
} // namespace

EFX_EXPORT_ENTRY (RoomReverb)
