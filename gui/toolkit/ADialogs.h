// The editor's dialogs: message boxes, questions, a name entry and file
// choosers, all through one interface. Nothing waits for the user: a dialog
// is asked for with the code to run on its answer, and that code runs later
// on the toolkit's thread (JUCE's modal loops are off inside hosts). Tests
// install a scripted set that answers at once.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ADialogs
{
public:
    enum class Kind
    {
        Message,    // one button
        Question,   // buttons[0] answers 1, buttons[1] answers 0
        NameEntry,  // one text field; buttons[0] answers 1, buttons[1] answers 0
        OpenFile,   // answer 1 with the chosen path as text, 0 when cancelled
        SaveFile,   // answer 1 with the chosen path as text, 0 when cancelled
    };
    enum class Icon
    {
        None,
        Info,
        Warning,
        Question,
    };

    /// The text the framework shows on its default button.
    static constexpr const char* kDefaultButton = "OK";

    struct Request
    {
        Kind kind = Kind::Message;
        Icon icon = Icon::None;
        std::string title;
        std::string message;
        std::vector<std::string> buttons;
        // Name entry: the field's name, first text and label.
        std::string fieldName;
        std::string fieldText;
        std::string fieldLabel;
        // File choosers: ';'-separated wildcards and the name offered first.
        std::string patterns;
        std::string suggestedName;
    };
    /// result: 1 for the confirming button (or a chosen file), 0 otherwise;
    /// text: the field's text (also after a cancel) or the chosen path.
    using Answer = std::function<void(int result, const std::string& text)>;

    virtual ~ADialogs() = default;
    /// Shows the dialog; answer (may be empty) runs once, on the toolkit's
    /// thread, when the user closed it.
    virtual void show(const Request& request, Answer answer) = 0;
    /// Runs the answers that arrived since the last call (toolkit thread;
    /// the editor's idle calls it).
    virtual void deliverAnswers() {}
    /// Whether a dialog asked for has not answered yet (toolkit thread): a
    /// request now would be dropped. Dialogs that answer at once are never
    /// busy.
    virtual bool isBusy() const { return false; }

    // ---- shorthands
    void message(Icon icon, const std::string& title, const std::string& text, Answer answer = {});
    void question(Icon icon, const std::string& title, const std::string& text, const std::string& yes,
                  const std::string& no, std::function<void(bool)> answer);
};

/// Real dialogs of the GUI framework, shown on its message thread without a
/// modal loop; their answers wait until deliverAnswers. The file choosers are
/// the framework's own windows too, never a helper program of the desktop
/// (one would move the process's working folder and outlive its chooser).
/// One dialog at a time:
/// a request while one is open brings the open one to the front, and is
/// dropped (its answer never runs). The object owns the dialog it shows: its
/// destructor takes the open one down (on the message thread, waiting for
/// it) and drops its answer, and a request not yet shown never shows.
///
/// Threads: show, deliverAnswers and the destructor on the toolkit's thread;
/// the windows live on the framework's message thread.
class JuceDialogs final : public ADialogs
{
public:
    JuceDialogs();
    ~JuceDialogs() override;
    JuceDialogs(const JuceDialogs&) = delete;
    JuceDialogs& operator=(const JuceDialogs&) = delete;
    void show(const Request& request, Answer answer) override;
    void deliverAnswers() override;
    bool isBusy() const override { return !waiting_.empty(); }

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
    std::map<int, Answer> waiting_;  // toolkit thread only
    int next_ = 1;
    bool asked_ = false;  // show was called: the message thread may hold a dialog
};
