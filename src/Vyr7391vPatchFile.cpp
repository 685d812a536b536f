// The patch text vocabulary on the current programme, for the old MIDI
// controller file and the editor, and the standard vibrato route.
#include "Vyr7391v.h"

#include "ParameterTable.h"
#include "PatchText.h"

#include <cstring>

// Copies the keyword for the parameter at index into keyword and returns its kind; an index with
// no keyword leaves keyword empty and returns kPatchNumber.
long CVyr7391v::GetNomParametre(char* keyword, float* value, long index, char* jackName)
{
    // Set first so that jackName holds a string on every return path, including the non-jack ones.
    std::strcpy(jackName, "None");
    const char* word = vyr::patchKeyword(static_cast<int>(index));
    if (word == nullptr)
    {
        keyword[0] = '\0';
        return vyr::kPatchNumber;
    }
    std::strcpy(keyword, word);
    // The reload curve slots report their 1-based position instead of a stored value, e.g.
    // kParamReloadCurve0 + 2 gives 3.
    if (index >= vyr::kParamReloadCurve0 && index <= vyr::kParamReloadCurve3)
    {
        *value = static_cast<float>(index - vyr::kParamReloadCurve0 + 1);
        return vyr::kPatchCurve;
    }
    const float stored = getParameter(static_cast<VstInt32>(index));
    long kind = 0;
    long found = -1;
    // A keyword that patchKeywordType classes as non-negative is a jack: its stored value is
    // reported as a jack name.
    if (vyr::patchKeywordType(word, found) >= 0)
    {
        std::strcpy(jackName, vyr::patchJackName(stored));
        kind = vyr::kPatchJack;
    }
    *value = stored;
    return kind;
}

long CVyr7391v::GetTypeParametre(char* keyword, long* index)
{
    return vyr::patchKeywordType(keyword, *index);
}

void CVyr7391v::AffecteParametre(char* keyword, float value)
{
    long index = -1;
    const long type = vyr::patchKeywordType(keyword, index);
    // An unknown keyword, or a type of -2 or below, leaves the programme unchanged.
    if (index < 0 || type <= -2)
        return;
    const int word = vyr::parameterWord(static_cast<int>(index));
    if (word < 0)
        return;
    // Waits for the engine gate even on the audio thread before writing the programme's parameter
    // word.
    EngineEntry entry(*this, true);
    getCurrentProgramme()->params[word] = value;
}

long CVyr7391v::GetIndexSortie(char* name)
{
    return vyr::patchOutputIndex(name);
}

void CVyr7391v::GetNomSortie(char* name, long output)
{
    std::strcpy(name, vyr::patchOutputName(output));
}

// Returns 3 when some jack already takes the vibrato output and 2 when the LFO amplitude jack is
// set or the LFO is in use; otherwise it routes the vibrato and returns 1.
int CVyr7391v::adaptCurrentProgram()
{
    constexpr float kVibratoOutput = 60.0f;
    constexpr int kLfoAmplitudeJack = 240;
    for (int index = vyr::kFirstJackParameter; index <= vyr::kLastJackParameter; ++index)
    {
        // The VCA mode parameters lie inside the jack range but are skipped in this check.
        if (index == vyr::kParamVcaMode1 || index == vyr::kParamVcaMode2)
            continue;
        if (getParameter(index) == kVibratoOutput)
            return 3;
    }
    // A negative value marks the amplitude jack as free.
    if (getParameter(kLfoAmplitudeJack) >= 0.0f || isLfoUsed())
        return 2;
    setParameter(kLfoAmplitudeJack, kVibratoOutput);
    setParameter(vyr::kParamLfoAmAmount, 0.5f);
    setParameter(vyr::kParamVibratoDepth, 1.0f);
    setParameter(vyr::kParamLfoSpeed, 0.5f);
    setParameter(vyr::kParamVibratoDelay, 0.0f);
    return 1;
}
