/*
 * Keeps at most one open box in Shared, held through a shared_ptr so modal callbacks can hold a
 * weak_ptr and do nothing once the owner is destroyed. show gives each box a fresh id, and a
 * callback whose id no longer matches openId belongs to a box that closeAll took down, so it is
 * ignored. A box the user closes moves to closed and is freed from a later message. message,
 * question and dialog find their owner through of, and fall back to the framework's own boxes when
 * there is none.
 */
#include "SoundMapBoxes.h"

#include <utility>
#include <vector>

namespace {
constexpr const char* kOkButton = "OK";
}  // namespace

struct SoundMapBoxes::Shared
{
    int openId = 0;  // the open box's number, 0 when none
    int lastId = 0;
    std::unique_ptr<juce::Component> open;
    /// Boxes the user closed, deleted at the next message, never from inside
    /// their own callback.
    std::vector<std::unique_ptr<juce::Component>> closed;
};

SoundMapBoxes::SoundMapBoxes()
    : shared_(std::make_shared<Shared>())
{}

SoundMapBoxes::~SoundMapBoxes()
{
    closeAll();
}

SoundMapBoxes* SoundMapBoxes::of(juce::Component& from)
{
    // Walks up from `from` through its parents; the first Holder found ends the search, so a
    // Holder whose pointer is null yields null.
    for (juce::Component* at = &from; at != nullptr; at = at->getParentComponent())
        if (auto* holder = dynamic_cast<Holder*>(at))
            return holder->soundMapBoxes;
    return nullptr;
}

bool SoundMapBoxes::isOpen() const
{
    return shared_->open != nullptr;
}

void SoundMapBoxes::closeAll()
{
    // openId is cleared before exitModalState, so whenever the box's callback runs it finds 0
    // instead of its own id and drops the answer.
    shared_->openId = 0;
    if (shared_->open != nullptr)
        shared_->open->exitModalState(0);
    shared_->open.reset();
    shared_->closed.clear();
}

void SoundMapBoxes::show(std::unique_ptr<juce::Component> box, std::function<void(int)> closed)
{
    juce::Component* raw = box.get();
    // Ids start at 1 because lastId is incremented from 0 first, which leaves 0 free to mean that
    // no box is open.
    const int id = ++shared_->lastId;
    shared_->open = std::move(box);
    shared_->openId = id;
    std::weak_ptr<Shared> weak = shared_;
    // The last argument, false, keeps the framework from deleting the box; Shared owns it through
    // open and later closed.
    raw->enterModalState(true, juce::ModalCallbackFunction::create([weak, id, closed = std::move(closed)](int result) {
                             const auto s = weak.lock();
                             if (s == nullptr || s->openId != id)
                                 return;  // taken down: the answer is dropped
                             // The box leaves open before closed runs, so isOpen is false and the
                             // callback can itself show a new box.
                             s->closed.push_back(std::move(s->open));
                             s->openId = 0;
                             juce::MessageManager::callAsync([weak] {
                                 if (const auto later = weak.lock())
                                     later->closed.clear();
                             });
                             if (closed)
                                 closed(result);
                         }),
                         false);
}

void SoundMapBoxes::message(juce::Component& from, const juce::String& title, const juce::String& text)
{
    SoundMapBoxes* boxes = of(from);
    if (boxes == nullptr)
    {
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::NoIcon, title, text, kOkButton);
        return;
    }
    if (boxes->isOpen())
    {
        boxes->shared_->open->toFront(true);
        return;
    }
    // Tied to no component: the box may outlive the one it was shown for.
    auto box = std::make_unique<juce::AlertWindow>(title, text, juce::MessageBoxIconType::NoIcon);
    // Escape and Return both press the single button; its result 0 goes nowhere, because show gets
    // no callback.
    box->addButton(kOkButton, 0, juce::KeyPress(juce::KeyPress::escapeKey), juce::KeyPress(juce::KeyPress::returnKey));
    boxes->show(std::move(box), {});
}

void SoundMapBoxes::question(juce::Component& from, const juce::String& title, const juce::String& text,
                             const juce::String& yes, const juce::String& no, std::function<void(bool)> answer)
{
    const auto onResult = [answer = std::move(answer)](int result) {
        if (answer)
            answer(result != 0);
    };
    SoundMapBoxes* boxes = of(from);
    if (boxes == nullptr)
    {
        juce::AlertWindow::showOkCancelBox(juce::MessageBoxIconType::NoIcon, title, text, yes, no, &from,
                                           juce::ModalCallbackFunction::create(onResult));
        return;
    }
    if (boxes->isOpen())
    {
        boxes->shared_->open->toFront(true);
        return;
    }
    auto box = std::make_unique<juce::AlertWindow>(title, text, juce::MessageBoxIconType::NoIcon);
    box->addButton(yes, 1, juce::KeyPress(juce::KeyPress::returnKey));
    box->addButton(no, 0, juce::KeyPress(juce::KeyPress::escapeKey));
    // Placed over `from` once; the box keeps no pointer to it.
    box->centreAroundComponent(&from, box->getWidth(), box->getHeight());
    boxes->show(std::move(box), onResult);
}

void SoundMapBoxes::dialog(juce::Component& from, juce::DialogWindow::LaunchOptions& options,
                           std::function<void(int result)> closed)
{
    SoundMapBoxes* boxes = of(from);
    if (boxes == nullptr)
    {
        juce::DialogWindow* window = options.launchAsync();
        if (window != nullptr)
            juce::ModalComponentManager::getInstance()->attachCallback(
                window, juce::ModalCallbackFunction::create(std::move(closed)));
        return;
    }
    if (boxes->isOpen())
    {
        boxes->shared_->open->toFront(true);
        return;
    }
    // options.create builds the dialog without showing it; show takes ownership and makes it
    // modal.
    std::unique_ptr<juce::Component> window(options.create());
    boxes->show(std::move(window), std::move(closed));
}
