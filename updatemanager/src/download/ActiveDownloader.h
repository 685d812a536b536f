// An active object: one thread that runs queued jobs one after the other, in
// the order they were sent.
#pragma once

#include "SharedQueue.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace Tembrix {
namespace UpdateManager {
class ActiveDownloader
{
public:
    using Job = std::function<void()>;

    /// Creates the object and starts its thread; a thread that cannot be
    /// started throws std::system_error ("thread constructor failed").
    static std::unique_ptr<ActiveDownloader> createActive(const std::string& name);

    /// Sends the done job behind every job sent before and joins the thread;
    /// those jobs still run first. Not from the object's own thread.
    virtual ~ActiveDownloader();

    /// Queues `job`. Any thread.
    void Send(Job job);

private:
    explicit ActiveDownloader(const std::string& name);
    void Run();
    void DoDone() { mDone = true; }

    std::string mName;
    SharedQueue<Job> mQueue;
    std::thread mThread;
    bool mDone = false;  // touched by the object's thread only
};
}  // namespace UpdateManager
}  // namespace Tembrix
