#pragma once

#include "effects/EffectFramework.h"

#include <cstddef>
#include <vector>

/** How a parameter of an effect library shows its value. */
struct EfxParameter
{
    enum class Kind { onOff, choice, number };

    const char* name;
    const char* label;
    Kind kind;
    double minimum = 0.0, maximum = 1.0; // display units over the range 0..1 (numbers)
    int decimals = 0;
    float initial = 0.0f;
    const char* offText = "Off";          // switch and choice texts, below and above 0.5
    const char* onText = "On";
};

/** Shared body of the effects our DSP libraries return: the parameter table with its display
    texts, the float processing on top of the 64-bit one, and the face the entry point returns.
    Parameter 0 of every effect is its on/off switch. */
class EfxEffect : public LibraryEffect
{
public:
    EfxEffect (HostCallback host, std::vector<EfxParameter> parameters, const char* effectName);

    EffectInterface* getInterface() { return &face; }

    void setParameter (int32_t index, float value) override;
    float getParameter (int32_t index) override;
    void getParameterName (int32_t index, char* text) override;
    void getParameterLabel (int32_t index, char* text) override;
    void getParameterDisplay (int32_t index, char* text) override;
    bool getParameterProperties (int32_t index, EffectParameterProperties* properties) override;
    bool getEffectName (char* text) override;
    bool getVendorString (char* text) override;
    void setSampleRate (float rate) override;
    void processReplacing (float** inputs, float** outputs, int32_t frames) override;
    void processDoubleReplacing (double** inputs, double** outputs, int32_t frames) final;
    void displayForValue (int32_t index, float value, char* text) override;

    /** The value in display units, exactly as the display shows it. */
    double displayed (int32_t index) const;
    bool isOn() const { return values[0] >= 0.5f; }
    bool switchedOn (int32_t index) const { return values[(size_t) index] >= 0.5f; }

protected:
    /** Called after the sample rate or a parameter changed, outside processing. */
    virtual void update() = 0;

    /** The effect's own processing of two channels while it is on; outputs may be the inputs. */
    virtual void processStereo (double** inputs, double** outputs, int32_t frames) = 0;

    /** Switched off, an effect hands its two inputs on unchanged. */
    virtual void processWhileOff (double** inputs, double** outputs, int32_t frames);

private:
    double unitsFor (int32_t index, float value) const;

    std::vector<EfxParameter> table;
    std::vector<float> values;
    const char* effectName;
    EffectInterface face;
};

/** Writes the number with a point as separator, whatever the C locale says. */
void formatFixed (double value, int decimals, char* text, int maxLength);

double decibelsToGain (double decibels);

/** The exported entry: a new effect on every call. */
#define EFX_EXPORT_ENTRY(EffectClass)                                                              \
    extern "C" __attribute__ ((visibility ("default"))) EffectInterface* JTypeIF (HostCallback host) \
    {                                                                                              \
        return (new EffectClass (host))->getInterface();                                           \
    }
