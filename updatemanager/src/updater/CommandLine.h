// The updater's command line:
//   updater --product-sku SKU [-- RELAUNCH_ARG [RELAUNCH_ARG ...]]
#pragma once

#include <string>
#include <vector>

namespace Tembrix {
namespace Updater {
constexpr const char* kUsage = "Usage: updater --product-sku SKU [-- RELAUNCH_ARG [RELAUNCH_ARG ...]]";
constexpr const char* kExample =
    "Example: updater --product-sku myproduct -- \"/Application/Tembrix/My Product.app\" myarg1 myarg2";

struct CommandLine
{
    std::string sku;
    /// Every parameter after "--", exactly as given; the first is the program.
    std::vector<std::string> relaunch;
    /// False when no SKU (or an empty one) was given.
    bool valid = false;
};

/// Reads the parameters (without the program name). "--product-sku" takes
/// the next parameter as the SKU (a later one replaces it); everything after
/// the first "--" is a relaunch argument; other parameters are ignored.
CommandLine ParseCommandLine(const std::vector<std::string>& parameters);
}  // namespace Updater
}  // namespace Tembrix
