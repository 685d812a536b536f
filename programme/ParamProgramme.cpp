/*
 * Resets a version-1 record to the default sound: version and tag, each parameter word from the
 * parameter table's defaults, every tracking-curve point set to 0, and the default name.
 * Normalising has nothing to convert at version 1.
 */
#include "ParamProgramme.h"

#include "ParameterTable.h"

#include <cstring>

void ParamProgrammeV1::setToDefaultV1()
{
    version = kProgrammeVersion;
    std::memset(tag, 0, sizeof(tag));
    std::strncpy(tag, kProgrammeTag, sizeof(tag) - 1);

    auto& self = static_cast<ParamProgramme&>(*this);
    for (int index = 0; index < vyr::kParameterCount; ++index)
    {
        if (index >= vyr::kParamSelectBank && index <= vyr::kParamSelectPreset)
            continue;  // the preset position is not part of the sound
        const int word = vyr::parameterWord(index);
        if (word >= 0)
            self.params[word] = vyr::parameterDefault(index);
    }
    for (auto& curve : curves)
    {
        for (float& point : curve)
            point = 0.0f;
    }
    std::memset(name, 0, sizeof(name));
    std::strncpy(name, kProgrammeDefaultName, sizeof(name) - 1);
}

void ParamProgrammeV1::normalizeV1() {}
