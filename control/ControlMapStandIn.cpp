#include "ControlMapStandIn.h"

#include <mutex>

namespace
{
std::mutex& repositoryLock()
{
    static std::mutex lock;
    return lock;
}
ControlMapRepository* gRepository = nullptr;
int gReferences = 0;
} // namespace

ControlMapRepository* ControlMapRepository::acquire()
{
    const std::lock_guard<std::mutex> guard(repositoryLock());
    if (gRepository == nullptr)
        gRepository = new ControlMapRepository();
    ++gReferences;
    return gRepository;
}

void ControlMapRepository::release()
{
    const std::lock_guard<std::mutex> guard(repositoryLock());
    // A release with no reference left does nothing, so the count never goes below zero and the
    // repository is deleted only once.
    if (gReferences > 0 && --gReferences == 0)
    {
        delete gRepository;
        gRepository = nullptr;
    }
}

int ControlMapRepository::references()
{
    const std::lock_guard<std::mutex> guard(repositoryLock());
    return gReferences;
}

void ControlMapRepository::init(const std::string& folder)
{
    const std::lock_guard<std::mutex> guard(repositoryLock());
    folder_ = folder;
}

ControlMapClient::ControlMapClient(ControlMapHandler* handler) : handler_(handler)
{
    ControlMapRepository::acquire();
}

ControlMapClient::~ControlMapClient()
{
    ControlMapRepository::release();
}
