#include "platform/sim/ScriptedDialogs.h"

namespace lumivex {

bool ScriptedDialogs::progress(const std::string& text, long done, long total) {
    ++progressReports;
    if (cancelProgressAt >= 0 && done >= cancelProgressAt) return false;
    return fallback_ ? fallback_->progress(text, done, total) : true;
}

std::string answerName(Answer a) {
    switch (a) {
        case Answer::Ok:
            return "ok";
        case Answer::Yes:
            return "yes";
        case Answer::No:
            return "no";
        case Answer::Retry:
            return "retry";
        case Answer::Abort:
            return "abort";
        case Answer::Cancel:
            return "cancel";
    }
    return "?";
}

Answer ScriptedDialogs::messageBox(const std::string& text, MessageKind kind, Buttons buttons) {
    Answer a = buttons == Buttons::YesNo         ? Answer::No
               : buttons == Buttons::RetryAbort  ? Answer::Abort
               : buttons == Buttons::YesNoCancel ? Answer::Cancel
                                                 : Answer::Ok;
    if (!answers_.empty()) {
        a = answers_.front();
        answers_.pop_front();
    } else if (fallback_) {
        a = fallback_->messageBox(text, kind, buttons);
    }
    messages.push_back(text);
    if (onMessage) onMessage(text, a);
    return a;
}

std::optional<std::string> ScriptedDialogs::openFile(const std::string& filter, int filterIndex) {
    lastFilterIndex = filterIndex;
    if (opens_.empty()) return fallback_ ? fallback_->openFile(filter, filterIndex) : std::nullopt;
    auto p = opens_.front();
    opens_.pop_front();
    return p;
}

std::optional<std::string> ScriptedDialogs::chooseText(const std::string& title,
                                                       const std::string& prompt,
                                                       const std::vector<std::string>& choices,
                                                       const std::string& current) {
    lastChoices = choices;
    if (texts_.empty())
        return fallback_ ? fallback_->chooseText(title, prompt, choices, current) : std::nullopt;
    auto t = texts_.front();
    texts_.pop_front();
    return t;
}

std::optional<std::string> ScriptedDialogs::saveFile(const std::string& filter, int filterIndex,
                                                     const std::string& initialPath,
                                                     const std::string& defaultExtension) {
    lastFilterIndex = filterIndex;
    lastSaveInitialPath = initialPath;
    if (saves_.empty())
        return fallback_ ? fallback_->saveFile(filter, filterIndex, initialPath, defaultExtension)
                         : std::nullopt;
    auto p = saves_.front();
    saves_.pop_front();
    // A name typed without an extension gets the default one.
    if (p && !defaultExtension.empty()) {
        auto slash = p->find_last_of('/');
        auto name = slash == std::string::npos ? *p : p->substr(slash + 1);
        if (name.find('.') == std::string::npos) *p += "." + defaultExtension;
    }
    return p;
}

}  // namespace lumivex
