// EFX7: a plate: an instant, very dense and bright onset (heavy input diffusion, short combs).
#include "Reverb.h"

namespace
{
class PlateReverb : public ReverbEffect
{
public:
    explicit PlateReverb (HostCallback host)
        : ReverbEffect (host,
                        { { 19.1, 21.3, 23.9, 26.3, 29.1, 31.7, 34.3, 37.1 },
                          { 6.1, 4.3, 3.1, 2.2 },
                          { 1.4, 2.1, 3.7, 5.3 },
                          0.7, 0.8, 0.1, 1.3 },
                        "PlateReverb")
    {
    }
};
} // namespace

EFX_EXPORT_ENTRY (PlateReverb)
