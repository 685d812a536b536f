#include "TemporaryFiles.h"

namespace vyr {
namespace {
const std::string kHead = ".";
const std::string kTail = ".part";

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
}  // namespace

juce::File temporarySiblingOf(const juce::File& target)
{
    return target.getSiblingFile(juce::String(kHead) + target.getFileName() + juce::String(kTail))
        .getNonexistentSibling(false);
}

bool isTemporaryOf(const std::string& name, const std::function<bool(const std::string&)>& isTarget)
{
    if (name.size() <= kHead.size() + kTail.size() || name.compare(0, kHead.size(), kHead) != 0
        || name.compare(name.size() - kTail.size(), kTail.size(), kTail) != 0)
        return false;
    const std::string middle = name.substr(kHead.size(), name.size() - kHead.size() - kTail.size());
    if (isTarget(middle))
        return true;
    // The number a taken name got: digits, after an underscore when the
    // target's own name ends in a digit.
    std::size_t digits = middle.size();
    while (digits > 0 && isDigit(middle[digits - 1]))
        --digits;
    if (digits == middle.size() || digits == 0)
        return false;
    if (middle[digits - 1] == '_' && digits >= 2 && isDigit(middle[digits - 2])
        && isTarget(middle.substr(0, digits - 1)))
        return true;
    return isTarget(middle.substr(0, digits));
}
}  // namespace vyr
