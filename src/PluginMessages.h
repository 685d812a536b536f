// The plug-in's messages to its user ("Import failed", "Export failed"),
// kept until an editor shows them. Nothing waits for a message: the
// operation that has one posts it and returns; the editor of the instance
// it concerns takes it at an idle once its own dialogs are free, and shows
// it in its non-blocking box. A message about the process rather than one
// instance (the autoload pass of a start, which may run while no editor is
// open, or in an instance whose editor never opens) goes to the first
// editor of the process that takes one. Each message is written to the
// log as it is posted, so one that no editor shows is still on record.
//
// Thread-safety: any thread (the host's threads, the autoload retry); one
// short lock around the list, under which nothing else is taken.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

class PluginMessages
{
public:
    /// Most messages kept; later ones only go to the log (a folder of many
    /// damaged bank files must not queue a box per file without end).
    static constexpr std::size_t kMaxWaiting = 16;

    /// The process's list.
    static PluginMessages& instance();

    /// Logs the message and keeps it for `owner` (an instance), or for any
    /// editor when owner is null.
    void post(const void* owner, const std::string& title, const std::string& text);
    /// The oldest message of `owner` or of no owner, removed; false when none.
    bool take(const void* owner, std::string& title, std::string& text);
    /// Drops the messages of an instance that goes.
    void drop(const void* owner);

private:
    struct Message
    {
        const void* owner;
        std::string title;
        std::string text;
    };
    std::mutex lock_;
    std::deque<Message> waiting_;
};
