/*
 * Keeps one process-wide list of messages for the user under a single mutex. Posts add messages to
 * the list, and log them unless they were logged already. An editor then claims them with show or
 * take, and settles a shown box with answered or unanswered. compose folds the claimed messages
 * into one title and text: it groups messages with equal title and text, lists their files up to
 * kMaxNamesShown and counts the rest, including those dropped beyond kMaxWaiting. Answer callbacks
 * and the readBeforeNextBox hook run outside the lock, so they can post again without deadlock.
 */
#include "PluginMessages.h"

#include "patterns/ModuleStatics.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <utility>

namespace {
/// Between the parts of a box's text.
const char* const kParagraph = "\n\n";

// Picks the singular for one: moreNames(1) gives "... and 1 more file", and moreNames(3) gives
// "... and 3 more files".
std::string moreNames(std::size_t count)
{
    return "... and " + std::to_string(count) + (count == 1 ? " more file" : " more files");
}

std::string unkeptMessages(std::size_t count)
{
    return std::to_string(count) + (count == 1 ? " more message was" : " more messages were")
        + " written to the log only.";
}

// For example, unkeptOfCounted(2) gives "2 of these were written to the log only."
std::string unkeptOfCounted(std::size_t count)
{
    return std::to_string(count) + " of these " + (count == 1 ? "was" : "were") + " written to the log only.";
}

/// Title and text groups of unkept messages counted apart, at most.
constexpr std::size_t kMostUnkeptGroups = 64;
}  // namespace

PluginMessages& PluginMessages::instance()
{
    // Kept until the module's end: an instance a host deletes from its own
    // exit handlers still finds it.
    static PluginMessages& messages = vyr::ModuleStatics::adopt(new PluginMessages);
    return messages;
}

void PluginMessages::post(const void* owner, const std::string& title, const std::string& text,
                          const std::string& subject, const std::string& key, Answered answered)
{
    add(owner, title, text, subject, key, std::move(answered), true);
}

void PluginMessages::postLogged(const void* owner, const std::string& title, const std::string& text,
                                const std::string& subject, const std::string& key, Answered answered)
{
    add(owner, title, text, subject, key, std::move(answered), false);
}

void PluginMessages::postCount(const void* owner, const std::string& title, const std::string& text, std::size_t files,
                               const std::string& key, Answered answered)
{
    // A count of zero posts nothing, so no group with an empty count is kept.
    if (files > 0)
        add(owner, title, text, {}, key, std::move(answered), false, files);
}

void PluginMessages::readBeforeNextBox(std::function<void()> read)
{
    const std::lock_guard<std::mutex> guard(lock_);
    read_ = std::move(read);
}

void PluginMessages::readKept()
{
    std::function<void()> read;
    {
        const std::lock_guard<std::mutex> guard(lock_);
        if (!read_)
            return;
        // Swapping empties read_ under the lock, so the read runs once even when two boxes ask at
        // the same time. It runs after the lock because it posts, and post takes lock_ again.
        read.swap(read_);
    }
    read();
}

void PluginMessages::add(const void* owner, const std::string& title, const std::string& text,
                         const std::string& subject, const std::string& key, Answered answered, bool log,
                         std::size_t loggedFiles)
{
    {
        const std::lock_guard<std::mutex> guard(lock_);
        // A repeated key returns before the logging below, so the repeat is neither kept nor
        // logged.
        if (!key.empty()
            && std::any_of(waiting_.begin(), waiting_.end(), [&key](const Message& m) { return m.key == key; }))
            return;  // kept already: logged when it was posted
        // Counts skip the cap: each stands for many files and is kept once per key.
        if (waiting_.size() < kMaxWaiting || loggedFiles > 0)
            waiting_.push_back({owner, title, text, subject, key, std::move(answered), nullptr, false, loggedFiles});
        else
        {
            // Past the cap, the message is only counted for the next box. Messages that name a
            // subject are also tallied in a group per title and text. After kMostUnkeptGroups
            // groups, messages of new groups only raise unkept_.
            ++unkept_;
            auto group = std::find_if(unkeptFiles_.begin(), unkeptFiles_.end(),
                                      [&](const Unkept& u) { return u.title == title && u.text == text; });
            if (!subject.empty() && group == unkeptFiles_.end() && unkeptFiles_.size() < kMostUnkeptGroups)
                group = unkeptFiles_.insert(unkeptFiles_.end(), Unkept{title, text, 0});
            if (!subject.empty() && group != unkeptFiles_.end())
                ++group->files;
        }
    }
    // Logging happens after the lock is let go, which keeps the lock short. A message dropped past
    // the cap is still logged.
    if (!log)
        return;
    juce::String line = juce::String::fromUTF8(title.c_str()) + ": " + juce::String::fromUTF8(text.c_str());
    if (!subject.empty())
        line << " (" << juce::String::fromUTF8(subject.c_str()) << ")";
    juce::Logger::writeToLog(line);
}

bool PluginMessages::show(const void* owner, std::string& title, std::string& text)
{
    // Runs before the lock, so messages the read posts join this box.
    readKept();
    const std::lock_guard<std::mutex> guard(lock_);
    std::vector<const Message*> shown;
    // Claims each unshown message of this owner or of the process. The pointers stay valid because
    // the list does not change while the lock is held.
    for (Message& m : waiting_)
        if (!m.shown && (m.owner == owner || m.owner == nullptr))
        {
            m.shown = true;
            m.shownBy = owner;
            shown.push_back(&m);
        }
    if (shown.empty())
        return false;
    compose(shown, unkept_, title, text, unkeptFiles_);
    // The log-only counts are reported in one box only, then start again from zero.
    unkept_ = 0;
    unkeptFiles_.clear();
    return true;
}

void PluginMessages::answered(const void* owner)
{
    // Callbacks are gathered here and run after the lock, so they may post.
    std::vector<Answered> told;
    {
        const std::lock_guard<std::mutex> guard(lock_);
        for (auto it = waiting_.begin(); it != waiting_.end();)
            if (it->shown && it->shownBy == owner)
            {
                if (it->answered)
                    told.push_back(std::move(it->answered));
                it = waiting_.erase(it);
            }
            else
                ++it;
    }
    for (const Answered& answer : told)
        answer();
}

// The messages keep their owner, so the same editor or the process shows them again.
void PluginMessages::unanswered(const void* owner)
{
    const std::lock_guard<std::mutex> guard(lock_);
    for (Message& m : waiting_)
        if (m.shown && m.shownBy == owner)
        {
            m.shown = false;
            m.shownBy = nullptr;
        }
}

bool PluginMessages::take(const void* owner, std::string& title, std::string& text)
{
    readKept();
    Answered told;
    {
        const std::lock_guard<std::mutex> guard(lock_);
        // The owner's oldest message comes before the process's oldest. Its callback runs at once,
        // as if the box were answered.
        auto it = std::find_if(waiting_.begin(), waiting_.end(),
                               [owner](const Message& m) { return !m.shown && m.owner == owner; });
        if (it == waiting_.end())
            it = std::find_if(waiting_.begin(), waiting_.end(),
                              [](const Message& m) { return !m.shown && m.owner == nullptr; });
        if (it == waiting_.end())
            return false;
        title = std::move(it->title);
        text = std::move(it->text);
        told = std::move(it->answered);
        waiting_.erase(it);
    }
    if (told)
        told();
    return true;
}

void PluginMessages::release(const void* owner)
{
    // A null owner is the process itself, so there is nothing to hand over.
    if (owner == nullptr)
        return;
    const std::lock_guard<std::mutex> guard(lock_);
    for (Message& m : waiting_)
    {
        if (m.owner == owner)
            m.owner = nullptr;
        // A box the leaving owner showed is freed too, so another editor can show its messages.
        if (m.shown && m.shownBy == owner)
        {
            m.shown = false;
            m.shownBy = nullptr;
        }
    }
}

void PluginMessages::compose(const std::vector<const Message*>& messages, std::size_t unkept, std::string& title,
                             std::string& text, const std::vector<Unkept>& unkeptFiles)
{
    // The messages of one title and text, in the order they came first.
    std::vector<std::vector<const Message*>> groups;
    // Messages A(x.wav), B, A(y.wav) give the groups [A, A] and [B], in the order each pair first
    // came.
    for (const Message* m : messages)
    {
        const auto same = std::find_if(groups.begin(), groups.end(), [m](const std::vector<const Message*>& g) {
            return g.front()->title == m->title && g.front()->text == m->text;
        });
        if (same != groups.end())
            same->push_back(m);
        else
            groups.push_back({m});
    }
    title = messages.front()->title;
    text.clear();
    std::size_t listed = 0;
    std::size_t counted = 0;  // of the unkept
    for (const std::vector<const Message*>& group : groups)
    {
        // A group whose title differs from the box's title gets the prefix "title: ".
        std::string part =
            group.front()->title == title ? group.front()->text : group.front()->title + ": " + group.front()->text;
        std::string names;
        std::size_t more = 0;
        for (const Message* m : group)
        {
            // Files only the log named: counted, as those beyond kMaxWaiting.
            more += m->loggedFiles;
            counted += m->loggedFiles;
            if (m->subject.empty())
                continue;
            // listed is shared across all groups, so the limit holds for the whole box. Once 24
            // names are listed, each later subject only raises more.
            if (listed == kMaxNamesShown)
            {
                ++more;
                continue;
            }
            names += (names.empty() ? "" : "\n") + m->subject;
            ++listed;
        }
        // The files whose messages only went to the log count as well.
        const auto beyond = std::find_if(unkeptFiles.begin(), unkeptFiles.end(), [&](const Unkept& u) {
            return u.title == group.front()->title && u.text == group.front()->text;
        });
        // Log-only files join only a group that already names or counts files, so a group of plain
        // messages gains no file count.
        if (beyond != unkeptFiles.end() && (!names.empty() || more > 0))
        {
            more += beyond->files;
            counted += beyond->files;
        }
        if (more > 0)
            names += (names.empty() ? "" : "\n") + moreNames(more);
        if (!names.empty())
            part += (part.empty() ? "" : kParagraph) + names;
        text += (text.empty() ? "" : kParagraph) + part;
    }
    // With unkept 5 and counted 3, this adds "3 of these were written to the log only." The next
    // step then adds "2 more messages were written to the log only." The check that unkept exceeds
    // counted keeps the subtraction from going below zero.
    if (counted > 0)
        text += (text.empty() ? "" : kParagraph) + unkeptOfCounted(counted);
    if (unkept > counted)
        text += (text.empty() ? "" : kParagraph) + unkeptMessages(unkept - counted);
}
