// EFX3: a hall: distant walls answer one after another, then long, widely spaced echoes with a
// soft onset and a darker tail.
#include "Reverb.h"

namespace
{
class HallReverb : public ReverbEffect
{
public:
    explicit HallReverb (HostCallback host)
        : ReverbEffect (host,
                        { { { 9.7, 0.3 }, { 16.3, 0.26 }, { 23.9, 0.22 }, { 31.1, 0.19 }, { 39.7, 0.16 }, { 46.3, 0.13 } },
                          { 50.3, 56.1, 61.7, 67.9, 73.1, 79.3, 84.7, 90.1 },
                          { 12.6, 9.8, 7.6, 5.1 },
                          { 4.7, 3.6 },
                          0.6, 1.3, 0.35, 1.2 },
                        "HallReverb")
    {
    }
};
} // namespace

EFX_EXPORT_ENTRY (HallReverb)
