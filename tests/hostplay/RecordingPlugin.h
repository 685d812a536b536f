// A test plug-in that records every mailbox code it sends to the engine,
// with the mailbox as filled for it.
#pragma once

#include "HostPlayFixture.h"

#include <vector>

namespace hostplay {
struct RecordingPlugin : TestPlugin
{
    void onParametrage(long code) override
    {
        if (recording)
            sent.push_back({code, fMailbox});
    }
    /// The last mailbox sent with `code`, or null.
    const ParamVyr7391* last(long code) const
    {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->code == code)
                return &it->mailbox;
        return nullptr;
    }
    /// The first mailbox sent with `code`, or null.
    const ParamVyr7391* first(long code) const
    {
        for (const Sent& s : sent)
            if (s.code == code)
                return &s.mailbox;
        return nullptr;
    }
    struct Sent
    {
        long code;
        ParamVyr7391 mailbox;
    };
    bool recording = false;
    std::vector<Sent> sent;
};
}  // namespace hostplay
