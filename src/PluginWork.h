// Marks a thread as inside the plug-in's own work: a host call into an
// instance, its construction and destruction, and the whole life of the
// plug-in's own threads (the process clock, the presets' worker, the
// autoload retry, the loaders). Such a thread may hold any of the
// plug-in's locks, or be one of the threads the process's end would stop:
// an exit() called on it (a host's signal handler, a host callback) must
// not wait for what it holds (see the exit handler in Vyr7391v.cpp).
#pragma once

namespace vyr {
class PluginWork
{
public:
    PluginWork() { ++depth(); }
    ~PluginWork() { --depth(); }
    PluginWork(const PluginWork&) = delete;
    PluginWork& operator=(const PluginWork&) = delete;

    /// The calling thread is inside the plug-in's work.
    static bool here() { return depth() > 0; }

private:
    static int& depth()
    {
        // Static TLS: a leak check's scan of the threads at exit reads no
        // module's dynamic TLS block.
        static thread_local int d __attribute__((tls_model("initial-exec"))) = 0;
        return d;
    }
};
}  // namespace vyr
