#include "ADialogs.h"

#include "JuceDesktop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <mutex>
#include <utility>

void ADialogs::message(Icon icon, const std::string& title, const std::string& text, Answer answer)
{
    Request r;
    r.kind = Kind::Message;
    r.icon = icon;
    r.title = title;
    r.message = text;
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
    show(r, [answer = std::move(answer)](int result, const std::string&) {
        if (answer)
            answer(result == 1);
    });
}

// ---- the framework's dialogs

struct JuceDialogs::Shared
{
    struct Arrived
    {
        int id;
        int result;
        std::string text;
    };
    std::mutex lock;
    std::vector<Arrived> arrived;
    // Choosers live until their answer came; they are released later on
    // the message thread, never from inside their own callback.
    std::vector<std::unique_ptr<juce::FileChooser>> choosers;

    void post(int id, int result, std::string text)
    {
        const std::lock_guard<std::mutex> guard(lock);
        arrived.push_back({id, result, std::move(text)});
    }
};

namespace {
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
    auto* window = new juce::AlertWindow(juce::String::fromUTF8(r.title.c_str()),
                                         juce::String::fromUTF8(r.message.c_str()), iconOf(r.icon));
    const juce::String field = juce::String::fromUTF8(r.fieldName.c_str());
    if (r.kind == ADialogs::Kind::NameEntry)
        window->addTextEditor(field, juce::String::fromUTF8(r.fieldText.c_str()),
                              juce::String::fromUTF8(r.fieldLabel.c_str()));
    for (std::size_t i = 0; i < r.buttons.size(); ++i)
    {
        const bool first = i == 0;
        const bool last = i + 1 == r.buttons.size();
        window->addButton(juce::String::fromUTF8(r.buttons[i].c_str()), first ? 1 : 0,
                          first ? juce::KeyPress(juce::KeyPress::returnKey) : juce::KeyPress(),
                          last ? juce::KeyPress(juce::KeyPress::escapeKey) : juce::KeyPress());
    }
    window->setWantsKeyboardFocus(true);
    window->setAlwaysOnTop(true);
    juce::Component::SafePointer<juce::AlertWindow> safe(window);
    const bool withField = r.kind == ADialogs::Kind::NameEntry;
    window->enterModalState(true, juce::ModalCallbackFunction::create([shared, id, safe, field, withField](int result) {
                                std::string text;
                                if (withField && safe != nullptr)
                                    text = safe->getTextEditorContents(field).toStdString();
                                shared->post(id, result, std::move(text));
                            }),
                            true);
}

void showChooser(const std::shared_ptr<JuceDialogs::Shared>& shared, int id, const ADialogs::Request& r)
{
    juceDesktopNeeded();
    const bool save = r.kind == ADialogs::Kind::SaveFile;
    juce::File start = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    if (save && !r.suggestedName.empty())
        start = start.getChildFile(juce::File::createLegalFileName(juce::String::fromUTF8(r.suggestedName.c_str())));
    auto chooser = std::make_unique<juce::FileChooser>(juce::String::fromUTF8(r.title.c_str()), start,
                                                       juce::String::fromUTF8(r.patterns.c_str()));
    int flags = juce::FileBrowserComponent::canSelectFiles;
    flags |= save ? juce::FileBrowserComponent::saveMode : juce::FileBrowserComponent::openMode;
    juce::FileChooser* raw = chooser.get();
    {
        const std::lock_guard<std::mutex> guard(shared->lock);
        shared->choosers.push_back(std::move(chooser));
    }
    raw->launchAsync(flags, [shared, id, raw](const juce::FileChooser& fc) {
        const juce::File chosen = fc.getResult();
        shared->post(id, chosen == juce::File() ? 0 : 1, chosen.getFullPathName().toStdString());
        juce::MessageManager::callAsync([shared, raw] {
            const std::lock_guard<std::mutex> guard(shared->lock);
            auto& list = shared->choosers;
            for (auto it = list.begin(); it != list.end(); ++it)
                if (it->get() == raw)
                {
                    list.erase(it);
                    break;
                }
        });
    });
}

}  // namespace

JuceDialogs::JuceDialogs()
    : shared_(std::make_shared<Shared>())
{}

JuceDialogs::~JuceDialogs() = default;

void JuceDialogs::show(const Request& request, Answer answer)
{
    const int id = next_++;
    waiting_[id] = std::move(answer);
    auto shared = shared_;
    juce::MessageManager::callAsync([shared, id, request] {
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
        arrived.swap(shared_->arrived);
    }
    for (auto& a : arrived)
    {
        auto it = waiting_.find(a.id);
        if (it == waiting_.end())
            continue;
        Answer answer = std::move(it->second);
        waiting_.erase(it);
        if (answer)
            answer(a.result, a.text);
    }
}
