// EFX7: a plate: an instant, very dense and bright onset (heavy input diffusion, its first
// reflections taken at once, short combs).
#include "Reverb.h"

namespace
{
class PlateReverb : public ReverbEffect
{
public:
    explicit PlateReverb (HostCallback host)
        : ReverbEffect (host, plateVoicing(), "PlateReverb")
    {
    }
};
} // namespace

EFX_EXPORT_ENTRY (PlateReverb)
