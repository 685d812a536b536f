// The plug-in's messages to its user ("Import failed", "Export failed"),
// kept until the user has answered the box that shows them. Nothing waits
// for a message: the operation that has one posts it and returns; the
// editor of the instance it concerns shows it at an idle once its own
// dialogs are free, every message waiting for it in one box, and tells
// when the user answered that box. A box that goes without an answer (its
// editor closed first) gives its messages back, for the next editor that
// opens. A message about the process rather than one instance (the
// autoload pass of a start, which may run while no editor is open, or in
// an instance whose editor never opens) goes to the first editor of the
// process that shows one; the messages of an instance that goes become the
// process's. Each message is written to the log as it is posted, so one
// that no editor shows is still on record.
//
// Thread-safety: any thread (the host's threads, the autoload retry); one
// short lock around the list, under which nothing else is taken. What runs
// once a message is answered runs outside it.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <vector>

class PluginMessages
{
public:
    /// Most messages kept; later ones only go to the log, and the next box
    /// says how many there were.
    static constexpr std::size_t kMaxWaiting = 4096;
    /// Most file names one box lists; it counts the others.
    static constexpr std::size_t kMaxNamesShown = 24;

    /// Runs once the user has answered the box that showed the message.
    using Answered = std::function<void()>;

    /// The process's list: made at the module's load and kept until its end
    /// (ModuleStatics.h), so that an instance deleted from the host's exit
    /// handlers still finds it.
    static PluginMessages& instance();

    /// Logs the message and keeps it for `owner`'s editor (an instance), or
    /// for any editor when owner is null. `subject` names the file it is
    /// about (may be empty). A message with a `key` is kept once: posted
    /// again while one of that key is kept, it is left out.
    void post(const void* owner, const std::string& title, const std::string& text, const std::string& subject = {},
              const std::string& key = {}, Answered answered = {});
    /// As post, without the log: a message logged when it was first posted
    /// and kept elsewhere since (the autoload pass's kept notices).
    void postLogged(const void* owner, const std::string& title, const std::string& text, const std::string& subject,
                    const std::string& key, Answered answered);
    /// A count of `files` of one title and text that only the log was told
    /// of, kept elsewhere (the autoload pass's counts, AutoloadNotices): a
    /// box counts them with the files of that title and text. Not logged;
    /// kept once per key, past kMaxWaiting too (one per title and text).
    void postCount(const void* owner, const std::string& title, const std::string& text, std::size_t files,
                   const std::string& key, Answered answered);
    /// Runs `read` once, before the next box is composed (show, take), on
    /// the thread that asks for the box: it posts messages kept elsewhere,
    /// so that a process where no editor asks never reads them. Replaces a
    /// read not run yet.
    void readBeforeNextBox(std::function<void()> read);
    /// Every message kept for `owner`'s editor (its own and the process's)
    /// that no box shows, as one box: they are shown by it from now on and
    /// stay kept until answered or unanswered. False when there is none.
    bool show(const void* owner, std::string& title, std::string& text);
    /// The box `owner`'s editor showed was answered: its messages go.
    void answered(const void* owner);
    /// The box `owner`'s editor showed went unanswered: its messages wait
    /// again.
    void unanswered(const void* owner);
    /// The oldest message of `owner` (else the oldest of no owner) that no
    /// box shows, removed as answered; false when none.
    bool take(const void* owner, std::string& title, std::string& text);
    /// An instance goes: its messages become the process's.
    void release(const void* owner);

    /// Around a fork (the process's fork handlers): the list is taken
    /// before, let go after in the parent, and made free in the child, where
    /// the thread that took it is not the one that runs.
    void lockForFork() { lock_.lock(); }
    void unlockAfterFork() { lock_.unlock(); }
    void freeInChild() { new (&lock_) std::mutex(); }

    struct Message
    {
        const void* owner = nullptr;
        std::string title;
        std::string text;
        std::string subject;
        std::string key;
        Answered answered;
        const void* shownBy = nullptr;  ///< the owner whose editor's box shows it
        bool shown = false;
        std::size_t loggedFiles = 0;  ///< a postCount's files; no subject then
    };
    /// Messages beyond kMaxWaiting of one title and text that named a file.
    struct Unkept
    {
        std::string title;
        std::string text;
        std::size_t files = 0;
    };
    /// The box's title and text for these messages: the messages of one
    /// title and text once, with the names of their files and the count of
    /// all the others (those in `unkeptFiles` too, which only went to the
    /// log); the `unkept` messages that only went to the log said after them.
    static void compose(const std::vector<const Message*>& messages, std::size_t unkept, std::string& title,
                        std::string& text, const std::vector<Unkept>& unkeptFiles = {});

private:
    PluginMessages() = default;
    void add(const void* owner, const std::string& title, const std::string& text, const std::string& subject,
             const std::string& key, Answered answered, bool log, std::size_t loggedFiles = 0);
    /// Runs the read readBeforeNextBox left, if any (lock_ not held).
    void readKept();

    std::mutex lock_;
    std::deque<Message> waiting_;
    std::size_t unkept_ = 0;           ///< posted beyond kMaxWaiting since the last box
    std::vector<Unkept> unkeptFiles_;  ///< of those, the ones that named a file, by title and text
    std::function<void()> read_;       ///< readBeforeNextBox's
};
