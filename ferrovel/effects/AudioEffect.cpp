/*
 * Connects a host that calls through a plain record of function pointers with a C++ effect object.
 * The constructor fills the record with the entry functions and a pointer to the object; each
 * entry finds the object through that pointer and forwards the call. The dispatcher turns opcode
 * numbers into method calls, while hostRequest carries calls the other way, from effect to host.
 * The text helpers at the end format values into buffers of the caller.
 */
#include "effects/EffectFramework.h"

#include <cmath>
#include <cstring>

namespace
{
AudioEffect* ownerOf (AEffect* record)
{
    return static_cast<AudioEffect*> (record->object);
}

intptr_t dispatchEntry (AEffect* record, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    auto* effect = ownerOf (record);

    // Opcode 1 ends the effect: the dispatcher runs close() while the object is still whole, then
    // the object is deleted. The host must make no further call through this record, since its
    // object pointer is now dangling. The answer is 1 whatever the dispatcher returned.
    if (opcode == 1)
    {
        effect->dispatcher (opcode, index, value, ptr, opt);
        delete effect;
        return 1;
    }

    return effect->dispatcher (opcode, index, value, ptr, opt);
}

void processEntry (AEffect* record, float** inputs, float** outputs, int32_t frames)
{
    ownerOf (record)->process (inputs, outputs, frames);
}

void processReplacingEntry (AEffect* record, float** inputs, float** outputs, int32_t frames)
{
    ownerOf (record)->processReplacing (inputs, outputs, frames);
}

void processDoubleReplacingEntry (AEffect* record, double** inputs, double** outputs, int32_t frames)
{
    ownerOf (record)->processDoubleReplacing (inputs, outputs, frames);
}

void setParameterEntry (AEffect* record, int32_t index, float value)
{
    ownerOf (record)->setParameter (index, value);
}

float getParameterEntry (AEffect* record, int32_t index)
{
    return ownerOf (record)->getParameter (index);
}
} // namespace

// Copies at most maxLength characters and then writes the closing zero, so the destination needs
// maxLength + 1 bytes: with maxLength 8, a longer text fills indices 0 to 7 and the zero goes to
// index 8.
void copyEffectText (char* destination, const char* source, int32_t maxLength)
{
    int32_t i = 0;

    for (; i < maxLength && source[i] != 0; ++i)
        destination[i] = source[i];

    destination[i] = 0;
}

AudioEffect::AudioEffect (HostCallback host, int32_t programs, int32_t params)
    : hostCallback (host), numPrograms (programs), numParams (params)
{
    // Clearing comes before the assignments, so that each record field not set below reads as
    // zero.
    std::memset (&cEffect, 0, sizeof (cEffect));
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchEntry;
    cEffect.process = processEntry;
    cEffect.setParameter = setParameterEntry;
    cEffect.getParameter = getParameterEntry;
    cEffect.numPrograms = programs;
    cEffect.numParams = params;
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.flags = effectCanReplace;
    cEffect.ioRatio = 1.0f;
    // The entry functions reach the effect only through this pointer; it has to be set before the
    // host gets the record.
    cEffect.object = this;
    cEffect.uniqueID = kEffectDefaultId;
    cEffect.version = 1;
    cEffect.processReplacing = processReplacingEntry;
    cEffect.processDoubleReplacing = processDoubleReplacingEntry;
}

AudioEffect::~AudioEffect()
{
    delete editor;
}

intptr_t AudioEffect::dispatcher (int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    switch (opcode)
    {
        case 0:  open(); return 0;
        case 1:  close(); return 0;
        // A program number at or above numPrograms is ignored, and the host gets 0 in either case.
        case 2:  if (value < numPrograms) setProgram ((int32_t) value); return 0;
        case 3:  return getProgram();
        case 4:  setProgramName ((char*) ptr); return 0;
        case 5:  getProgramName ((char*) ptr); return 0;
        case 6:  getParameterLabel (index, (char*) ptr); return 0;
        case 7:  getParameterDisplay (index, (char*) ptr); return 0;
        case 8:  getParameterName (index, (char*) ptr); return 0;
        case 10: setSampleRate (opt); return 0;
        case 11: setBlockSize ((int32_t) value); return 0;
        case 12: if (value == 0) suspend(); else resume(); return 0;
        // The editor opcodes do nothing and answer 0 when the effect has no editor.
        case 13: return editor != nullptr ? (editor->getRect ((void**) ptr) ? 1 : 0) : 0;
        case 14: return editor != nullptr ? (editor->open (ptr) ? 1 : 0) : 0;
        case 15: if (editor != nullptr) editor->close(); return 0;
        case 19: if (editor != nullptr) editor->idle(); return 0;
        case 22: return kEffectIdentifyAnswer;
        case 23: return getChunk ((void**) ptr, index != 0);
        case 24: return setChunk (ptr, (int32_t) value, index != 0);
        default: return 0;
    }
}

void AudioEffect::setParameterAutomated (int32_t index, float value)
{
    // The effect takes the new value before the host is told of it with opcode 0.
    setParameter (index, value);
    hostRequest (0, index, 0, nullptr, value);
}

int32_t AudioEffect::getMasterVersion()
{
    const auto version = (int32_t) hostRequest (1);
    // An answer of 0, which is also what hostRequest gives without a callback, counts as version
    // 1.
    return version == 0 ? 1 : version;
}

intptr_t AudioEffect::hostRequest (int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    return hostCallback != nullptr ? hostCallback (&cEffect, opcode, index, value, ptr, opt) : 0;
}

void AudioEffect::setFlag (int32_t flag, bool state)
{
    if (state)
        cEffect.flags |= flag;
    else
        cEffect.flags &= ~flag;
}

void AudioEffect::dB2string (float value, char* text, int32_t maxLength)
{
    // The value is a linear gain: 1.0 is 0 dB and gives "0.000000", 0.5 gives "-6.02059". Zero and
    // below have no logarithm and are shown as "-oo".
    if (value <= 0.0f)
        copyEffectText (text, "-oo", maxLength);
    else
        float2string ((float) (20.0 * std::log10 ((double) value)), text, maxLength);
}

void AudioEffect::Hz2string (float samples, char* text, int32_t maxLength)
{
    // Takes a period in samples: 100 samples at a rate of 44100 give "441.0000". A period of 0 is
    // answered with 0 instead of a division by zero.
    float2string (samples == 0.0f ? 0.0f : sampleRate / samples, text, maxLength);
}

void AudioEffect::ms2string (float samples, char* text, int32_t maxLength)
{
    // 441 samples at a rate of 44100 are 10 ms and give "10.00000".
    float2string (samples * 1000.0f / sampleRate, text, maxLength);
}

void AudioEffect::float2string (float value, char* text, int32_t maxLength)
{
    const bool negative = value < 0.0f;
    const double v = std::fabs ((double) value);

    // The first test catches NaN, which is unequal to itself. The limits differ because a minus
    // sign uses one of the eight places, leaving seven digits. They also keep the value within
    // int64_t for the conversion below.
    if (! (v == v) || (! negative && v > 99999999.0) || (negative && v > 9999999.0))
    {
        copyEffectText (text, "Huge!", maxLength);
        return;
    }

    // Eight characters in all: sign, integer digits, the point, then as many fraction digits as fit.
    char digits[16];
    int numDigits = 0;
    auto whole = (int64_t) std::floor (v);

    // Digits come out lowest first and are reversed when copied to out. The loop body runs at
    // least once, so 0.5 still gets its leading "0".
    do
    {
        digits[numDigits++] = (char) ('0' + whole % 10);
        whole /= 10;
    } while (whole > 0);

    char out[32];
    int length = 0;
    int count = negative ? 1 : 0;

    if (negative)
        out[length++] = '-';

    while (numDigits > 0)
    {
        out[length++] = digits[--numDigits];
        ++count;
    }

    // For 3.25 one digit and the point leave six places: 0.25 x 10^6 is 250000, giving "3.250000".
    // The fraction is cut, not rounded, and filled from the right so that its leading zeros stay.
    // Seven digits leave room for the point alone ("1234567."), eight for nothing more.
    if (count < 8)
    {
        out[length++] = '.';
        ++count;
        const int fractionDigits = 8 - count;
        auto fraction = (int64_t) ((v - std::floor (v)) * std::pow (10.0, fractionDigits));

        for (int i = fractionDigits - 1; i >= 0; --i)
        {
            out[length + i] = (char) ('0' + fraction % 10);
            fraction /= 10;
        }

        length += fractionDigits;
    }

    out[length] = 0;
    copyEffectText (text, out, maxLength);
}

void AudioEffect::int2string (int32_t value, char* text, int32_t maxLength)
{
    if (value >= 100000000)
    {
        copyEffectText (text, "Huge!", maxLength);
        return;
    }

    char out[16];
    int length = 0;
    // Held in 64 bits, because negating the lowest int32_t value would overflow in 32.
    int64_t v = value;

    if (v < 0)
    {
        out[length++] = '-';
        v = -v;
    }

    char digits[16];
    int numDigits = 0;

    while (v > 0)
    {
        digits[numDigits++] = (char) ('0' + v % 10);
        v /= 10;
    }

    while (numDigits > 0)
        out[length++] = digits[--numDigits];

    out[length] = 0;
    copyEffectText (text, out, maxLength);
}
