#include "CommandLine.h"

namespace Tembrix {
namespace Updater {
CommandLine ParseCommandLine(const std::vector<std::string>& parameters)
{
    CommandLine result;
    bool skuExpected = false;
    bool separatorSeen = false;
    for (const std::string& parameter : parameters)
    {
        if (separatorSeen)
        {
            // Passed on exactly as given: the relaunched program receives
            // its own arguments, without added quotes.
            result.relaunch.push_back(parameter);
        }
        else if (skuExpected)
        {
            result.sku = parameter;
            skuExpected = false;
        }
        else if (parameter == "--product-sku")
        {
            skuExpected = true;
        }
        else if (parameter == "--")
        {
            separatorSeen = true;
        }
    }
    result.valid = !skuExpected && !result.sku.empty();
    return result;
}
}  // namespace Updater
}  // namespace Tembrix
