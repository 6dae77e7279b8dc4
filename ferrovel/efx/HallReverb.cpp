// EFX3: a hall: distant walls answer one after another, then long, widely spaced echoes with a
// soft onset and a darker tail.
#include "Reverb.h"

namespace
{
class HallReverb : public ReverbEffect
{
public:
    explicit HallReverb (HostCallback host)
        : ReverbEffect (host, hallVoicing(), "HallReverb")
    {
    }
};
} // namespace

EFX_EXPORT_ENTRY (HallReverb)
