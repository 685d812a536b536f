// Drives the file layer's fault injection point in tests: counts the
// operations that change the disk and makes chosen ones fail, as a full or
// read-only disk would.
#pragma once

#include "FileFaults.h"

#include <functional>
#include <string>
#include <vector>

namespace treetest {
class FaultPlan
{
public:
    /// failAt: the operation number (0-based) that fails; -1 counts only.
    /// failFrom: with true, every operation from failAt on fails.
    /// spaceOnly: only operations that need free space fail (a full disk
    /// still renames and deletes).
    explicit FaultPlan(int failAt = -1, bool failFrom = false, bool spaceOnly = false)
        : failAt(failAt)
        , failFrom(failFrom)
        , spaceOnly(spaceOnly)
    {
        vyr::SetFileFaultHook(&FaultPlan::Hook, this);
    }
    ~FaultPlan() { vyr::SetFileFaultHook(nullptr, nullptr); }
    FaultPlan(const FaultPlan&) = delete;
    FaultPlan& operator=(const FaultPlan&) = delete;

    int Count() const { return count; }
    int Failed() const { return failed; }
    /// "op path" of every operation seen, in order.
    const std::vector<std::string>& Log() const { return log; }

private:
    static bool Hook(vyr::FileOp op, const char* path, void* context)
    {
        auto* plan = static_cast<FaultPlan*>(context);
        const int n = plan->count++;
        plan->log.push_back(std::string(vyr::FileOpName(op)) + " " + path);
        const bool needsSpace = op == vyr::FileOp::openWrite || op == vyr::FileOp::write || op == vyr::FileOp::publish
            || op == vyr::FileOp::makeFolder;
        const bool fail = plan->failAt >= 0 && (n == plan->failAt || (plan->failFrom && n > plan->failAt))
            && (needsSpace || !plan->spaceOnly);
        if (fail)
            ++plan->failed;
        return fail;
    }

    int failAt;
    bool failFrom;
    bool spaceOnly;
    int count = 0;
    int failed = 0;
    std::vector<std::string> log;
};
}  // namespace treetest
