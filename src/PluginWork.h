// Marks what a thread is doing in the plug-in, for the exit handler (see
// Vyr7391v.cpp), which must not wait for what an exit() called on that
// thread (a host's signal handler, a host callback) left held:
// - PluginWork: a host call into an instance (its construction and
//   destruction, dispatcher, render and parameter calls); it may hold the
//   tree lock, an engine gate, an editor's drawing;
// - PluginThread: the whole life of one of the plug-in's own threads (the
//   process clock, the presets' worker, the autoload retry, the loaders),
//   which the process's end stops and joins.
// Static TLS: no system call, and a leak check's scan of the threads at exit
// reads no module's dynamic TLS block.
#pragma once

namespace vyr {
namespace detail {
inline int& depthOf(bool own)
{
    static thread_local int call __attribute__((tls_model("initial-exec"))) = 0;
    static thread_local int thread __attribute__((tls_model("initial-exec"))) = 0;
    return own ? thread : call;
}
}  // namespace detail

class PluginWork
{
public:
    PluginWork() { ++detail::depthOf(false); }
    ~PluginWork() { --detail::depthOf(false); }
    PluginWork(const PluginWork&) = delete;
    PluginWork& operator=(const PluginWork&) = delete;

    /// The calling thread is inside a host call into the plug-in.
    static bool here() { return detail::depthOf(false) > 0; }
};

class PluginThread
{
public:
    PluginThread() { ++detail::depthOf(true); }
    ~PluginThread() { --detail::depthOf(true); }
    PluginThread(const PluginThread&) = delete;
    PluginThread& operator=(const PluginThread&) = delete;

    /// The calling thread is one of the plug-in's own.
    static bool here() { return detail::depthOf(true) > 0; }
};
}  // namespace vyr
