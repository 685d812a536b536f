#include "DyLib.h"

#include "StlUtils.h"

#include <dlfcn.h>
#include <unistd.h>

#include <iostream>

namespace Tembrix {
std::string GetDyLibFullPath()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&GetDyLibFullPath), &info) == 0 || info.dli_fname == nullptr)
    {
        std::cerr << "dladdr failed" << std::endl;
        return {};
    }
    std::string path = info.dli_fname;
    if (path.empty() || path.front() != '/')
    {
        // The loader names the main program as it was started; ask the
        // kernel for the absolute path of the running program instead.
        char exe[4096];
        const ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
        if (length > 0)
            path.assign(exe, static_cast<std::size_t>(length));
    }
    return stlutils::replace_all(path, "/./", "/");
}
}  // namespace Tembrix
