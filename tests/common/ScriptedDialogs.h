// Dialogs for tests: every request is recorded, and each is answered at once
// from a script of answers (result and text), in order; with the script
// used up a dialog answers 0 with its field's first text.
#pragma once

#include "ADialogs.h"

#include <deque>
#include <string>
#include <utility>
#include <vector>

class ScriptedDialogs : public ADialogs
{
public:
    struct Reply
    {
        int result;
        std::string text;
    };

    void show(const Request& request, Answer answer) override
    {
        shown.push_back(request);
        Reply reply{0, request.fieldText};
        if (!script.empty())
        {
            reply = script.front();
            script.pop_front();
        }
        if (answer)
            answer(reply.result, reply.text);
    }

    /// The next dialogs answer with these, in order.
    void answer(int result, std::string text = {}) { script.push_back({result, std::move(text)}); }

    /// "title|message" of each dialog shown, in order.
    std::vector<std::string> boxes() const
    {
        std::vector<std::string> out;
        for (const auto& r : shown)
            out.push_back(r.title + "|" + r.message);
        return out;
    }

    std::deque<Reply> script;
    std::vector<Request> shown;
};
