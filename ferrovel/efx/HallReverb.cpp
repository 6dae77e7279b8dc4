// EFX3: a hall: long, widely spaced echoes, a soft onset and a darker tail.
#include "Reverb.h"

namespace
{
class HallReverb : public ReverbEffect
{
public:
    explicit HallReverb (HostCallback host)
        : ReverbEffect (host,
                        { { 50.3, 56.1, 61.7, 67.9, 73.1, 79.3, 84.7, 90.1 },
                          { 12.6, 9.8, 7.6, 5.1 },
                          { 4.7, 3.6 },
                          0.6, 1.3, 0.35, 1.2 },
                        "HallReverb")
    {
    }
};
} // namespace

EFX_EXPORT_ENTRY (HallReverb)
