// Path of the loaded program image.
#pragma once

#include <string>

namespace Tembrix {
/// Full path of the loaded image that contains this function (the program
/// file itself), as the dynamic loader reports it, with every "/./" replaced
/// by "/". When the loader cannot name the image, writes "dladdr failed" to
/// standard error and returns an empty text. Any thread.
std::string GetDyLibFullPath();
}  // namespace Tembrix
