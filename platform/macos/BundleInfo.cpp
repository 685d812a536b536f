/*
 * Finds a key's string value in a bundle's Info.plist by plain text search rather than by parsing
 * the XML. It reads at most the first mebibyte of the file and looks for the exact
 * "<key>name</key>" element. After skipping whitespace it takes the text up to the next
 * "</string>" and decodes the five predefined entities in it.
 */
#include "BundleInfo.h"

#include <fstream>
#include <sstream>

namespace vyr {
namespace macos {
namespace {
// Property lists of bundles are small; a larger file is not one.
constexpr std::streamsize kMaxPropertyListSize = 1 << 20;

// Decodes the five predefined XML entities.
std::string decodeEntities(const std::string& text)
{
    static const std::pair<const char*, char> kEntities[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}};
    std::string out;
    // Decoding is one left-to-right pass, so decoded text is never decoded again: "&amp;lt;"
    // yields "&lt;", not "<". An '&' that starts no known entity is copied as it is.
    for (std::size_t at = 0; at < text.size();)
    {
        bool replaced = false;
        if (text[at] == '&')
            for (const auto& entity : kEntities)
            {
                const std::string name = entity.first;
                if (text.compare(at, name.size(), name) == 0)
                {
                    out += entity.second;
                    at += name.size();
                    replaced = true;
                    break;
                }
            }
        if (!replaced)
            out += text[at++];
    }
    return out;
}
}  // namespace

bool ReadBundleString(const std::string& bundlePath, const std::string& key, std::string& value)
{
    std::ifstream in(bundlePath + "/Contents/Info.plist", std::ios::binary);
    if (!in)
        return false;
    std::string text(static_cast<std::size_t>(kMaxPropertyListSize), '\0');
    in.read(text.data(), kMaxPropertyListSize);
    // Only the bytes actually read are kept, so a file shorter than the limit leaves no trailing
    // zero bytes in the search.
    text.resize(static_cast<std::size_t>(in.gcount()));
    const std::string keyElement = "<key>" + key + "</key>";
    const std::size_t keyAt = text.find(keyElement);
    if (keyAt == std::string::npos)
        return false;
    std::size_t at = keyAt + keyElement.size();
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n'))
        ++at;
    const std::string open = "<string>", close = "</string>";
    // A key followed by any other element, such as <true/> or <array>, has no string value.
    if (text.compare(at, open.size(), open) != 0)
        return false;
    const std::size_t end = text.find(close, at + open.size());
    if (end == std::string::npos)
        return false;
    value = decodeEntities(text.substr(at + open.size(), end - at - open.size()));
    return true;
}
}  // namespace macos
}  // namespace vyr
