// EFX8: a room: short, close early echoes and a moderately damped tail.
#include "Reverb.h"

namespace
{
class RoomReverb : public ReverbEffect
{
public:
    explicit RoomReverb (HostCallback host)
        : ReverbEffect (host,
                        { { 25.3, 26.9, 28.9, 30.7, 32.2, 33.8, 35.3, 36.7 },
                          { 5.0, 3.9, 2.6, 1.7 },
                          {},
                          0.0, 0.5, 0.25, 1.5 },
                        "RoomReverb")
    {
    }
};
} // namespace

EFX_EXPORT_ENTRY (RoomReverb)
