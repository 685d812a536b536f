/*
 * Shows message, question, name-entry and file dialogs through JUCE, one at a time, and hands each
 * answer back on the thread that calls deliverAnswers. show files the answer callback under a new
 * id and queues the request onto the message thread. That thread opens an AlertWindow or a
 * FileChooser, and when the user closes it, finished posts the id, result and text into Shared's
 * locked list. deliverAnswers drains that list and calls each waiting answer. Queued calls hold
 * shared_ptr copies of Shared, while dialog callbacks hold only weak pointers and check the closed
 * flag, so nothing is shown or answered once the owner is destroyed.
 */
#include "ADialogs.h"

#include "JuceDesktop.h"
#include "JuceMessageThread.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

void ADialogs::message(Icon icon, const std::string& title, const std::string& text, Answer answer)
{
    Request r;
    r.kind = Kind::Message;
    r.icon = icon;
    r.title = title;
    r.message = text;
    // With a single button, Return and Escape both press it, and the result is 1.
    r.buttons = {kDefaultButton};
    show(r, std::move(answer));
}

void ADialogs::question(Icon icon, const std::string& title, const std::string& text, const std::string& yes,
                        const std::string& no, std::function<void(bool)> answer)
{
    Request r;
    r.kind = Kind::Question;
    r.icon = icon;
    r.title = title;
    r.message = text;
    r.buttons = {yes, no};
    // The first button, yes, returns 1 and takes Return. No returns 0 and takes Escape. A request
    // dropped because another dialog was open never reaches answer.
    show(r, [answer = std::move(answer)](int result, const std::string&) {
        if (answer)
            answer(result == 1);
    });
}

// ---- the framework's dialogs

struct JuceDialogs::Shared
{
    /// The result posted for a request dropped while another dialog was open.
    static constexpr int kNotShown = -1;

    struct Arrived
    {
        int id;
        int result;
        std::string text;
    };
    std::mutex lock;
    std::vector<Arrived> arrived;     // under the lock
    std::atomic<bool> closed{false};  // the owner went: nothing shows, no answer is taken

    // Message thread only: the open dialog (a box or a file chooser), the
    // request it answers and its window on the desktop; dialogs the user
    // closed, deleted at the next message, never from inside their own
    // callback.
    int openId = 0;
    std::unique_ptr<juce::AlertWindow> box;
    std::unique_ptr<juce::FileChooser> chooser;
    juce::Component::SafePointer<juce::Component> window;
    std::vector<std::unique_ptr<juce::AlertWindow>> closedBoxes;
    std::vector<std::unique_ptr<juce::FileChooser>> closedChoosers;

    void post(int id, int result, std::string text)
    {
        const std::lock_guard<std::mutex> guard(lock);
        arrived.push_back({id, result, std::move(text)});
    }

    // At most one of box and chooser is set, since a request is shown only when neither is.
    bool isOpen() const { return box != nullptr || chooser != nullptr; }

    /// The user closed the open dialog `id`: its answer goes out and the
    /// dialog is deleted at the next message.
    static void finished(const std::shared_ptr<Shared>& self, int id, int result, std::string text)
    {
        // A stale id, meaning a dialog already finished or replaced, or a closed owner posts
        // nothing.
        if (self->closed || self->openId != id)
            return;
        self->post(id, result, std::move(text));
        // The dialog is still running this callback, so it is moved aside rather than destroyed
        // here.
        if (self->box != nullptr)
            self->closedBoxes.push_back(std::move(self->box));
        if (self->chooser != nullptr)
            self->closedChoosers.push_back(std::move(self->chooser));
        // Clearing openId and window lets the next request open.
        self->openId = 0;
        self->window = nullptr;
        // The weak pointer makes the deferred cleanup do nothing if Shared is gone by then.
        std::weak_ptr<Shared> weak = self;
        juce::MessageManager::callAsync([weak] {
            if (auto s = weak.lock())
            {
                s->closedBoxes.clear();
                s->closedChoosers.clear();
            }
        });
    }

    /// Takes every dialog down; their callbacks find this closed.
    void closeAll()
    {
        if (box != nullptr)
            box->exitModalState(0);
        box.reset();
        chooser.reset();  // takes its window with it
        window = nullptr;
        openId = 0;
        closedBoxes.clear();
        closedChoosers.clear();
    }
};

namespace {
// Icon::None and any value not listed map to NoIcon.
juce::MessageBoxIconType iconOf(ADialogs::Icon icon)
{
    switch (icon)
    {
    case ADialogs::Icon::Info:
        return juce::MessageBoxIconType::InfoIcon;
    case ADialogs::Icon::Warning:
        return juce::MessageBoxIconType::WarningIcon;
    case ADialogs::Icon::Question:
        return juce::MessageBoxIconType::QuestionIcon;
    case ADialogs::Icon::None:
        break;
    }
    return juce::MessageBoxIconType::NoIcon;
}

void showAlert(const std::shared_ptr<JuceDialogs::Shared>& shared, int id, const ADialogs::Request& r)
{
    juceDesktopNeeded();
    auto box = std::make_unique<juce::AlertWindow>(juce::String::fromUTF8(r.title.c_str()),
                                                   juce::String::fromUTF8(r.message.c_str()), iconOf(r.icon));
    const juce::String field = juce::String::fromUTF8(r.fieldName.c_str());
    // Only a name entry gets a text field, which is read back by fieldName when the box closes.
    if (r.kind == ADialogs::Kind::NameEntry)
        box->addTextEditor(field, juce::String::fromUTF8(r.fieldText.c_str()),
                           juce::String::fromUTF8(r.fieldLabel.c_str()));
    for (std::size_t i = 0; i < r.buttons.size(); ++i)
    {
        const bool first = i == 0;
        const bool last = i + 1 == r.buttons.size();
        // Return codes are 1 for the first button and 0 for every other. Return presses the first
        // button and Escape the last, so with one button both keys press it.
        box->addButton(juce::String::fromUTF8(r.buttons[i].c_str()), first ? 1 : 0,
                       first ? juce::KeyPress(juce::KeyPress::returnKey) : juce::KeyPress(),
                       last ? juce::KeyPress(juce::KeyPress::escapeKey) : juce::KeyPress());
    }
    box->setWantsKeyboardFocus(true);
    box->setAlwaysOnTop(true);
    // The raw pointer stays usable after the move, because Shared now owns the box.
    juce::AlertWindow* raw = box.get();
    shared->box = std::move(box);
    shared->window = raw;
    shared->openId = id;
    const bool withField = r.kind == ADialogs::Kind::NameEntry;
    std::weak_ptr<JuceDialogs::Shared> weak = shared;
    // Not deleted when dismissed: the box belongs to the dialogs object.
    raw->enterModalState(true, juce::ModalCallbackFunction::create([weak, id, field, withField](int result) {
                             const auto s = weak.lock();
                             // Each check drops a callback whose owner is gone or whose box is no
                             // longer the open one.
                             if (s == nullptr || s->closed || s->openId != id || s->box == nullptr)
                                 return;
                             std::string text;
                             if (withField)
                                 text = s->box->getTextEditorContents(field).toStdString();
                             JuceDialogs::Shared::finished(s, id, result, std::move(text));
                         }),
                         false);
}

/// The chooser's button that answers key, or null.
juce::Button* buttonFor(juce::Component& c, const juce::KeyPress& key)
{
    // Depth-first: the component itself, then each child in order. The first button registered for
    // key wins.
    if (auto* b = dynamic_cast<juce::Button*>(&c); b != nullptr && b->isRegisteredForShortcut(key))
        return b;
    for (int i = 0; i < c.getNumChildComponents(); ++i)
        if (juce::Button* b = buttonFor(*c.getChildComponent(i), key))
            return b;
    return nullptr;
}

/// A text field keeps Escape from the chooser's Cancel button: each field
/// presses that button itself.
void escapeCancels(juce::Component& window, juce::Component& c)
{
    if (auto* field = dynamic_cast<juce::TextEditor*>(&c))
    {
        // Cancel is looked up only when Escape is pressed, and the SafePointer makes a deleted
        // window a no-op.
        juce::Component::SafePointer<juce::Component> safe(&window);
        field->onEscapeKey = [safe] {
            if (safe != nullptr)
                if (juce::Button* cancel = buttonFor(*safe, juce::KeyPress(juce::KeyPress::escapeKey)))
                    cancel->triggerClick();
        };
    }
    // Nested fields are reached by walking the whole tree.
    for (int i = 0; i < c.getNumChildComponents(); ++i)
        escapeCancels(window, *c.getChildComponent(i));
}

void showChooser(const std::shared_ptr<JuceDialogs::Shared>& shared, int id, const ADialogs::Request& r)
{
    juceDesktopNeeded();
    const bool save = r.kind == ADialogs::Kind::SaveFile;
    // The chooser starts in the user's home folder. A save with a suggested name proposes that
    // name there, made legal as a file name.
    juce::File start = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    if (save && !r.suggestedName.empty())
        start = start.getChildFile(juce::File::createLegalFileName(juce::String::fromUTF8(r.suggestedName.c_str())));
    constexpr bool kDesktopHelper = false;  // the framework's own window, see the class notes
    auto chooser = std::make_unique<juce::FileChooser>(juce::String::fromUTF8(r.title.c_str()), start,
                                                       juce::String::fromUTF8(r.patterns.c_str()), kDesktopHelper);
    int flags = juce::FileBrowserComponent::canSelectFiles;
    flags |= save ? juce::FileBrowserComponent::saveMode : juce::FileBrowserComponent::openMode;
    juce::FileChooser* raw = chooser.get();
    shared->chooser = std::move(chooser);
    shared->openId = id;
    // The chooser's window is the desktop's new one.
    auto& desktop = juce::Desktop::getInstance();
    // The desktop's windows before launch, so that the chooser's window can be spotted by
    // difference.
    std::vector<juce::Component*> before;
    for (int k = 0; k < desktop.getNumComponents(); ++k)
        before.push_back(desktop.getComponent(k));
    std::weak_ptr<JuceDialogs::Shared> weak = shared;
    raw->launchAsync(flags, [weak, id](const juce::FileChooser& fc) {
        if (const auto s = weak.lock())
        {
            const juce::File chosen = fc.getResult();
            // Result 1 with the full path when a file was chosen, and 0 when the result is an
            // empty File.
            JuceDialogs::Shared::finished(s, id, chosen == juce::File() ? 0 : 1,
                                          chosen.getFullPathName().toStdString());
        }
    });
    // If finished already ran during launchAsync, openId has moved on and there is no window to
    // look for.
    if (shared->openId != id)
        return;
    // The search runs from the newest index down, and the first window not in the snapshot is
    // taken as the chooser's.
    for (int k = desktop.getNumComponents(); --k >= 0;)
        if (juce::Component* c = desktop.getComponent(k); std::find(before.begin(), before.end(), c) == before.end())
        {
            shared->window = c;
            escapeCancels(*c, *c);
            break;
        }
}

/// Runs fn on the framework's message thread and waits for it; nothing
/// when no message thread runs (no window can be open then).
template<typename Fn> void runOnMessageThreadAndWait(Fn fn)
{
    juce::MessageManager* messages = juce::MessageManager::getInstanceWithoutCreating();
    // Without a MessageManager no dialog can have been shown, so there is nothing to close.
    if (messages == nullptr)
        return;
    if (messages->isThisTheMessageThread())
    {
        // Already on the message thread, so calling directly avoids waiting on itself.
        fn();
        return;
    }
    // callFunctionOnMessageThread blocks until the message thread runs the call, so it is used
    // only while that thread runs.
    if (!vyr::JuceMessageThread::isRunning())
        return;
    // fn stays on this stack until the blocking call returns, so passing its address is valid.
    messages->callFunctionOnMessageThread(
        [](void* context) -> void* {
            (*static_cast<Fn*>(context))();
            return nullptr;
        },
        &fn);
}

}  // namespace

JuceDialogs::JuceDialogs()
    : shared_(std::make_shared<Shared>())
{}

JuceDialogs::~JuceDialogs()
{
    // Set first, so requests still queued and callbacks still pending find the owner gone.
    shared_->closed = true;
    // Only an object that ever asked for a dialog goes to the message thread, where the dialogs
    // live.
    if (asked_)
    {
        // The copy keeps Shared alive while closeAll runs.
        auto shared = shared_;
        runOnMessageThreadAndWait([shared] { shared->closeAll(); });
    }
}

void JuceDialogs::show(const Request& request, Answer answer)
{
    // Each request gets a new id, so an answer posted for an older dialog is matched only to that
    // dialog's callback.
    const int id = next_++;
    waiting_[id] = std::move(answer);
    asked_ = true;
    auto shared = shared_;
    // The request is copied into the queued call, so the caller's request need not outlive show.
    juce::MessageManager::callAsync([shared, id, request] {
        if (shared->closed)
            return;
        if (shared->isOpen())
        {
            // Modal as far as this editor goes: the open dialog stays and
            // comes to the front.
            if (shared->window != nullptr)
                shared->window->toFront(true);
            // A dropped request is answered with kNotShown, which deliverAnswers uses only to
            // remove its waiting answer.
            shared->post(id, Shared::kNotShown, {});
            return;
        }
        if (request.kind == Kind::OpenFile || request.kind == Kind::SaveFile)
            showChooser(shared, id, request);
        else
            showAlert(shared, id, request);
    });
}

void JuceDialogs::deliverAnswers()
{
    std::vector<Shared::Arrived> arrived;
    {
        const std::lock_guard<std::mutex> guard(shared_->lock);
        // Swapping takes every posted answer at once and holds the lock only for the swap, so the
        // answers run without it.
        arrived.swap(shared_->arrived);
    }
    for (auto& a : arrived)
    {
        auto it = waiting_.find(a.id);
        // An id with no waiting answer is skipped.
        if (it == waiting_.end())
            continue;
        // The entry is removed before the call, so the answer can call show without touching an
        // entry in use.
        Answer answer = std::move(it->second);
        waiting_.erase(it);
        if (answer && a.result != Shared::kNotShown)
            answer(a.result, a.text);
    }
}
