/*
 * Extends the AudioEffect dispatcher with opcodes from 25 up and leaves those it does not list to
 * the base class. Most answers of type bool reach the host as 1 or 0. The other methods ask the
 * host for events, sample rate and block size, or manage speaker arrangements on the heap. An
 * arrangement is passed as the address of the caller's pointer, which allocateArrangement replaces
 * and deallocateArrangement frees and sets to null.
 */
#include "effects/EffectFramework.h"

#include <cstdlib>
#include <cstring>

intptr_t AudioEffectX::dispatcher (int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    auto* text = (char*) ptr;

    switch (opcode)
    {
        case 25: return processEvents (ptr);
        case 26: return canParameterBeAutomated (index) ? 1 : 0;
        case 27: return string2parameter (index, text) ? 1 : 0;
        case 29: return getProgramNameIndexed ((int32_t) value, index, text) ? 1 : 0;
        case 33: return getInputProperties (index, ptr) ? 1 : 0;
        case 34: return getOutputProperties (index, ptr) ? 1 : 0;
        case 35: return getPlugCategory();
        case 38: return offlineNotify (ptr, (int32_t) value, index != 0) ? 1 : 0;
        case 39: return offlinePrepare (ptr, (int32_t) value) ? 1 : 0;
        case 40: return offlineRun (ptr, (int32_t) value) ? 1 : 0;
        case 41: return processVariableIo (ptr) ? 1 : 0;
        // The integer value carries a pointer here: it is the first arrangement and ptr the
        // second. Opcode 69 passes its two the same way, but as addresses of pointers to be filled
        // in.
        case 42: return setSpeakerArrangement ((EffectSpeakerArrangement*) value, (EffectSpeakerArrangement*) ptr) ? 1 : 0;
        case 44: return setBypass (value != 0) ? 1 : 0;
        case 45: return getEffectName (text) ? 1 : 0;
        case 47: return getVendorString (text) ? 1 : 0;
        case 48: return getProductString (text) ? 1 : 0;
        case 49: return getVendorVersion();
        case 50: return vendorSpecific (index, value, ptr, opt);
        case 51: return canDo (text);
        case 52: return getGetTailSize();
        case 56: return getParameterProperties (index, (EffectParameterProperties*) ptr) ? 1 : 0;
        case 58: return getVstVersion();
        // The key opcodes use all three numbers; the third comes in the float opt and is cut to an
        // integer.
        case 59: return editor != nullptr ? (editor->onKeyDown (index, (int32_t) value, (int32_t) opt) ? 1 : 0) : 0;
        case 60: return editor != nullptr ? (editor->onKeyUp (index, (int32_t) value, (int32_t) opt) ? 1 : 0) : 0;
        case 61: return editor != nullptr ? (editor->setKnobMode ((int32_t) value) ? 1 : 0) : 0;
        case 62: return getMidiProgramName (index, ptr);
        case 63: return getCurrentMidiProgram (index, ptr);
        case 64: return getMidiProgramCategory (index, ptr);
        case 65: return hasMidiProgramsChanged (index) ? 1 : 0;
        case 66: return getMidiKeyName (index, ptr) ? 1 : 0;
        case 67: return beginSetProgram() ? 1 : 0;
        case 68: return endSetProgram() ? 1 : 0;
        case 69: return getSpeakerArrangement ((EffectSpeakerArrangement**) value, (EffectSpeakerArrangement**) ptr) ? 1 : 0;
        case 70: return getNextShellPlugin (text);
        case 71: return startProcess();
        case 72: return stopProcess();
        case 73: return setTotalSampleToProcess ((int32_t) value);
        case 74: return setPanLaw ((int32_t) value, opt) ? 1 : 0;
        case 75: return beginLoadBank (ptr);
        case 76: return beginLoadProgram (ptr);
        case 77: return setProcessPrecision ((int32_t) value) ? 1 : 0;
        case 78: return getNumMidiInputChannels();
        case 79: return getNumMidiOutputChannels();
        // Opcode 10, for example, is not listed above and so reaches the base class, which sets
        // the sample rate; a number unknown there too answers 0.
        default: return AudioEffect::dispatcher (opcode, index, value, ptr, opt);
    }
}

void AudioEffectX::resume()
{
    // Events are requested for a synth, or when canDo answers exactly 1; any other answer counts
    // as no. The cast is needed because canDo takes a non-const text, so an implementation must
    // not write to it.
    if ((cEffect.flags & effectIsSynth) != 0 || canDo (const_cast<char*> ("receiveVstMidiEvent")) == 1)
        wantEvents (1);
}

double AudioEffectX::updateSampleRate()
{
    const auto answer = hostRequest (16);

    // An answer of 0 or less, as when there is no host callback, keeps the stored rate. The host's
    // answer is an integer, so the rate has no fraction.
    if (answer > 0)
        sampleRate = (float) answer;

    return sampleRate;
}

int32_t AudioEffectX::updateBlockSize()
{
    const auto answer = hostRequest (17);

    // As with the sample rate, no usable answer leaves the last block size in force.
    if (answer > 0)
        blockSize = (int32_t) answer;

    return blockSize;
}

bool AudioEffectX::getSpeakerArrangement (EffectSpeakerArrangement** in, EffectSpeakerArrangement** out)
{
    // Either address may be null. The caller's pointers are cleared so that none keeps an old
    // value beside the answer false.
    if (in != nullptr)
        *in = nullptr;
    if (out != nullptr)
        *out = nullptr;
    return false;
}

bool AudioEffectX::allocateArrangement (EffectSpeakerArrangement** arrangement, int32_t numChannels)
{
    if (arrangement == nullptr || numChannels < 0)
        return false;

    // Frees what the pointer held before, so it must be null or come from an earlier allocation
    // here, never uninitialised. If the new allocation fails, the pointer stays null.
    deallocateArrangement (arrangement);
    // The size is 8 bytes plus 112 for each speaker: two channels need 232. A result below the
    // size of the struct is raised to it, so that the whole struct lies inside the block.
    const size_t size = 8 + 112 * (size_t) numChannels;
    auto* block = (EffectSpeakerArrangement*) std::calloc (1, size < sizeof (EffectSpeakerArrangement) ? sizeof (EffectSpeakerArrangement) : size);

    if (block == nullptr)
        return false;

    block->numChannels = numChannels;
    *arrangement = block;
    return true;
}

bool AudioEffectX::deallocateArrangement (EffectSpeakerArrangement** arrangement)
{
    if (arrangement == nullptr)
        return false;

    // Freeing null does nothing and the pointer is cleared afterwards, so a second call on the
    // same pointer is harmless.
    std::free (*arrangement);
    *arrangement = nullptr;
    return true;
}

bool AudioEffectX::copySpeaker (EffectSpeakerProperties* to, EffectSpeakerProperties* from)
{
    if (to == nullptr || from == nullptr)
        return false;

    std::memset (to->name, 0, sizeof (to->name));
    // At most 63 characters are copied, so the zero left by the memset ends a longer name.
    std::strncpy (to->name, from->name, 63);
    to->type = from->type;
    to->azimuth = from->azimuth;
    to->elevation = from->elevation;
    to->radius = from->radius;
    to->reserved = from->reserved;
    std::memcpy (to->future, from->future, sizeof (to->future));
    return true;
}

bool AudioEffectX::matchArrangement (EffectSpeakerArrangement** to, EffectSpeakerArrangement* from)
{
    // Allocation frees the old block of the target before from is copied, so from must not be that
    // same block. A null source returns before the target is touched.
    if (from == nullptr || ! allocateArrangement (to, from->numChannels))
        return false;

    (*to)->type = from->type;

    for (int32_t i = 0; i < from->numChannels; ++i)
        if (! copySpeaker (&(*to)->speakers[i], &from->speakers[i]))
            return false;

    return true;
}
