// Deterministic stand-ins for the DSP libraries, for the tests: linear stages whose results can
// be computed exactly, and libraries that are broken in the ways a host must survive.
// FAKE_FPU: processing reports the rounding mode it found in out[0][0] and leaves another behind.
// FAKE_ROLE: 0 in place (gain 1 + p1 when on), 1 splitter, 2 mixer.
// Each parameter displays v x 100 with one decimal and acts with the displayed value / 100.
// On close, "NAME p0 p1 ... sr= bs= most=" (most: the longest block processed) is appended to
// the file named by FV_FAKE_FX_LOG, when set.

#include "EfxEffect.h"

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#ifndef FAKE_ROLE
 #define FAKE_ROLE 0
#endif
#ifndef FAKE_ID
 #define FAKE_ID 0x46616B65
#endif

namespace
{
constexpr int numParameters = 6;

class FakeEffect : public LibraryEffect
{
public:
    explicit FakeEffect (HostCallback host, int32_t id) : LibraryEffect (host, 0, numParameters)
    {
        setUniqueID (id);
        face.header = this;
        face.record = &cEffect;
        values[0] = 1.0f;
    }

    ~FakeEffect() override
    {
        if (const char* log = std::getenv ("FV_FAKE_FX_LOG"))
        {
            if (FILE* f = std::fopen (log, "a"))
            {
                std::fprintf (f, "%s", FAKE_NAME);
                for (float v : values)
                    std::fprintf (f, " %.4f", (double) v);
                std::fprintf (f, " sr=%g bs=%d most=%d\n", (double) getSampleRate(), (int) getBlockSize(), (int) mostFrames);
                std::fclose (f);
            }
        }
    }

    EffectInterface* getInterface() { return &face; }

    void setParameter (int32_t index, float value) override
    {
        if (index >= 0 && index < numParameters)
            values[index] = value;
    }

    float getParameter (int32_t index) override { return index >= 0 && index < numParameters ? values[index] : 0.0f; }

    void displayForValue (int32_t, float value, char* text) override
    {
        formatFixed (std::round ((double) value * 1000.0) / 10.0, 1, text, kEffectDisplayTextSize - 1);
    }

    void processReplacing (float**, float**, int32_t) override {}

    void processDoubleReplacing (double** in, double** out, int32_t frames) override
    {
        mostFrames = frames > mostFrames ? frames : mostFrames;

#ifdef FAKE_FPU
        out[0][0] = (double) std::fegetround();
        std::fesetround (FE_UPWARD);
        return;
#endif

        for (int32_t i = 0; i < frames; ++i)
        {
            const double a = in[0][i], b = in[1][i];
#if FAKE_ROLE == 1
            const double f = shown (1);
            out[0][i] = f * a;
            out[1][i] = (1.0 - f) * a;
            (void) b;
#elif FAKE_ROLE == 2
            out[0][i] = shown (1) * a + shown (2) * b;
            out[1][i] = (double) values[3] * a + (double) values[4] * b;
#else
            const double g = values[0] >= 0.5f ? 1.0 + shown (1) : 1.0;
            out[0][i] = g * a;
            out[1][i] = g * b;
#endif
        }
    }

private:
    double shown (int index) const { return std::round ((double) values[index] * 1000.0) / 1000.0; }

    float values[numParameters] = {};
    int32_t mostFrames = 0; // the longest block asked for
    EffectInterface face;
};

EffectInterface* make (HostCallback host, int32_t id)
{
#ifdef FAKE_THROWS
    (void) host;
    (void) id;
    throw std::runtime_error ("refused");
#else
  #ifdef FAKE_BAD_MAGIC
    // A host cannot close what it does not recognise, so nothing is allocated for it.
    (void) host;
    (void) id;
    static AEffect record {};
    record.magic = 0x12345678;
    static EffectInterface face { nullptr, &record };
    return &face;
  #else
    return (new FakeEffect (host, id))->getInterface();
  #endif
#endif
}
} // namespace

#ifdef FAKE_JTYPEIF
extern "C" __attribute__ ((visibility ("default"))) EffectInterface* JTypeIF (HostCallback host)
{
    return make (host, FAKE_ID);
}
#endif

#ifdef FAKE_GETINTERFACE
extern "C" __attribute__ ((visibility ("default"))) EffectInterface* getinterface (HostCallback host)
{
    return make (host, FAKE_ID + 1);
}
#endif
