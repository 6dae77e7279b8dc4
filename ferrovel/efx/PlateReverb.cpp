// EFX7: a plate: an instant, very dense and bright onset (heavy input diffusion, its first
// reflections taken at once, short combs).
#include "Reverb.h"

namespace
{
class PlateReverb : public ReverbEffect
{
public:
    explicit PlateReverb (HostCallback host)
        : ReverbEffect (host,
                        { { { 1.3, 0.3 }, { 3.1, 0.27 }, { 5.9, 0.24 }, { 8.3, 0.2 }, { 11.7, 0.17 }, { 15.1, 0.14 } },
                          { 19.1, 21.3, 23.9, 26.3, 29.1, 31.7, 34.3, 37.1 },
                          { 6.1, 4.3, 3.1, 2.2 },
                          { 1.4, 2.1, 3.7, 5.3 },
                          0.7, 0.8, 0.1, 1.3 },
                        "PlateReverb")
    {
    }
};
} // namespace

EFX_EXPORT_ENTRY (PlateReverb)
