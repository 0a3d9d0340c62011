#pragma once
// Message boxes and file dialogs answered from a queue (a test or the script console), with
// every message kept. An unanswered message box gets OK, or No when it asks Yes or No, so that
// nothing is overwritten or deleted without an explicit answer; an unanswered dialog cancels.
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace lumivex {

class ScriptedDialogs : public Dialogs {
public:
    // With a fallback, a box or dialog without a queued answer goes to it (the real window).
    explicit ScriptedDialogs(Dialogs* fallback = nullptr) : fallback_(fallback) {}

    Answer messageBox(const std::string& text, MessageKind kind, Buttons buttons) override;
    std::optional<std::string> openFile(const std::string& filter, int filterIndex) override;
    std::optional<std::string> saveFile(const std::string& filter, int filterIndex,
                                        const std::string& initialPath,
                                        const std::string& defaultExtension) override;
    bool progress(const std::string& text, long done, long total) override;
    void endProgress() override {
        if (fallback_) fallback_->endProgress();
    }
    std::optional<std::string> chooseText(const std::string& title, const std::string& prompt,
                                          const std::vector<std::string>& choices,
                                          const std::string& current) override;

    void queueAnswer(Answer a) { answers_.push_back(a); }
    // nullopt cancels the dialog.
    void queueOpen(std::optional<std::string> path) { opens_.push_back(std::move(path)); }
    void queueSave(std::optional<std::string> path) { saves_.push_back(std::move(path)); }
    // The answer to the next text question; nullopt cancels it.
    void queueText(std::optional<std::string> text) { texts_.push_back(std::move(text)); }
    // The choices the last text question offered.
    std::vector<std::string> lastChoices;

    std::vector<std::string> messages;
    std::string lastSaveInitialPath;
    int lastFilterIndex = 0;
    // Progress reports seen; with cancelProgressAt >= 0 the report of that many steps cancels.
    int progressReports = 0;
    long cancelProgressAt = -1;
    // Told of every message box and the answer it got.
    std::function<void(const std::string& text, Answer answer)> onMessage;

private:
    Dialogs* fallback_;
    std::deque<Answer> answers_;
    std::deque<std::optional<std::string>> opens_, saves_, texts_;
};

std::string answerName(Answer a);

}  // namespace lumivex
