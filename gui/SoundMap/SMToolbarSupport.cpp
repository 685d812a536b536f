/*
 * Runs the sound-map window on the message thread: calls from other threads go through
 * runOnMessageThread, and a shared alive flag, which takeDown(true) clears, makes posted work do
 * nothing after this object is gone. showWindow builds the window once and then toggles it. The
 * window's visibility returns through componentVisibilityChanged into buttonValue, which
 * idleSoundMap copies to the button. A preset change waits in two atomics until an idle finds the
 * window shown. removal parks the window in retired for deletion from a later message, while
 * takeDown deletes everything before returning.
 */
#include "SMToolbarSupport.h"

#include "JuceDesktop.h"

#include "View.h"

SMToolbarSupport::SMToolbarSupport() = default;

SMToolbarSupport::~SMToolbarSupport()
{
    takeDown(true);
}

void SMToolbarSupport::runOnMessageThread(std::function<void()> work)
{
    // On the message thread the work runs inline, so the caller sees its effect before it returns.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        work();
        return;
    }
    // The lambda checks a copy of the shared flag rather than anything reached through this, so
    // once takeDown(true) has cleared it the work is skipped.
    std::shared_ptr<bool> token = alive;
    juce::MessageManager::callAsync([token, work = std::move(work)] {
        if (*token)
            work();
    });
}

void SMToolbarSupport::showWindow(const WindowFactory& make)
{
    if (window == nullptr)
    {
        juceDesktopNeeded();
        window = make().release();
        window->soundMapBoxes = &boxes;
        window->addToDesktop(window->getDesktopWindowStyleFlags());
        window->setTopLeftPosition(kWindowX, kWindowY);
        window->addComponentListener(this);
        window->setVisible(true);
        return;
    }
    window->setVisible(!window->isVisible());
}

void SMToolbarSupport::presetChangedSoundMap(int identifier)
{
    pendingIdentifier.store(identifier, std::memory_order_relaxed);
    // Release comes after the identifier is stored, so an idle that acquires pending as true also
    // sees that identifier.
    pending.store(true, std::memory_order_release);
}

void SMToolbarSupport::idleSoundMap()
{
    if (soundMapButton != nullptr)
    {
        const float value = static_cast<float>(buttonValue.load(std::memory_order_acquire));
        if (soundMapButton->getValue() != value)
            soundMapButton->setValue(value);
    }
    if (!pending.load(std::memory_order_acquire))
        return;
    runOnMessageThread([this] {
        // exchange(false) lets only one posted delivery use up a change; a hidden window returns
        // before the exchange, so pending stays set for a later idle.
        if (window == nullptr || !window->isVisible() || !pending.exchange(false))
            return;
        window->externalLoadPreset(currentPreset ? currentPreset() : pendingIdentifier.load(std::memory_order_relaxed));
    });
}

void SMToolbarSupport::componentVisibilityChanged(juce::Component& component)
{
    if (&component != window.getComponent())
        return;
    setButtonValue(window->isVisible());
    if (!window->isVisible())
        processWindowVisibilityChanged(window.getComponent());
}

void SMToolbarSupport::processWindowVisibilityChanged(juce::DocumentWindow*) {}

void SMToolbarSupport::removePresetBrowser()
{
    runOnMessageThread([this] { retirePresetBrowser(); });
}

void SMToolbarSupport::retirePresetBrowser()
{
    if (window == nullptr)
        return;
    window->removeComponentListener(this);
    window->removeFromDesktop();
    // retired holds safe pointers, so a window already deleted elsewhere becomes null and
    // deleteRetired's delete does nothing for it.
    retired.push_back(window);
    window = nullptr;
    setButtonValue(false);
    std::shared_ptr<bool> token = alive;
    juce::MessageManager::callAsync([this, token] {
        if (*token)
            deleteRetired();
    });
}

void SMToolbarSupport::deleteSoundMapComponents()
{
    takeDown(false);
}

void SMToolbarSupport::takeDown(bool final)
{
    struct Call
    {
        SMToolbarSupport* self;
        bool final;
    } call{this, final};
    // The lambda captures nothing, so it converts to the plain function pointer that
    // callFunctionOnMessageThread takes; call lives on this stack and stays valid because that
    // call blocks until run returns.
    const auto run = [](void* context) -> void* {
        auto* c = static_cast<Call*>(context);
        c->self->deleteWindowsNow();
        if (c->final)
            *c->self->alive = false;
        return nullptr;
    };
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        run(&call);
        return;
    }
    if (auto* manager = juce::MessageManager::getInstanceWithoutCreating())
    {
        manager->callFunctionOnMessageThread(run, &call);
        return;
    }
    // The framework is shut down: its stop took any window still on the
    // screen off it, and nothing can run any more, so a window left is not
    // deleted (without the framework that would fail).
    *alive = false;
}

void SMToolbarSupport::deleteWindowsNow()
{
    boxes.closeAll();
    if (window != nullptr)
    {
        window->removeComponentListener(this);
        window->removeFromDesktop();
        delete window.getComponent();
        window = nullptr;
        setButtonValue(false);
    }
    deleteRetired();
}

void SMToolbarSupport::deleteRetired()
{
    auto windows = std::move(retired);
    retired.clear();
    for (auto& w : windows)
        delete w.getComponent();
}

void SMToolbarSupport::setButtonValue(bool shown)
{
    buttonValue.store(shown ? 1 : 0, std::memory_order_release);
}
