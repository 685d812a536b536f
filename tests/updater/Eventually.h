// Test tool: waits for an effect by polling it, with a deadline far beyond
// any wait a busy machine causes: a test that waits this long has failed.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

/// How long a test waits for an effect before it counts as missing.
constexpr auto kEffectDeadline = std::chrono::seconds(60);

/// Polls `done` every `pause` until it holds (true) or `deadline` has
/// passed (false).
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::steady_clock::duration deadline = kEffectDeadline,
                       std::chrono::milliseconds pause = std::chrono::milliseconds(10))
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(pause);
    }
    return true;
}
