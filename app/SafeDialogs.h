#pragma once
// Every message box and dialog goes through here. The program has one thread: while a modal
// box is open, no point is written, so the beam would stand still where the last point left
// it. A beam that may be lit is therefore parked before any box or dialog opens.
#include <functional>

#include "platform/Platform.h"

namespace lumivex {

class SafeDialogs : public Dialogs {
public:
    SafeDialogs(Dialogs& inner, std::function<void()> beforeModal)
        : inner_(inner), beforeModal_(std::move(beforeModal)) {}

    Answer messageBox(const std::string& text, MessageKind kind, Buttons buttons) override {
        beforeModal_();
        return inner_.messageBox(text, kind, buttons);
    }
    std::optional<std::string> openFile(const std::string& filter, int filterIndex) override {
        beforeModal_();
        return inner_.openFile(filter, filterIndex);
    }
    std::optional<std::string> saveFile(const std::string& filter, int filterIndex,
                                        const std::string& initialPath,
                                        const std::string& defaultExtension) override {
        beforeModal_();
        return inner_.saveFile(filter, filterIndex, initialPath, defaultExtension);
    }
    bool progress(const std::string& text, long done, long total) override {
        beforeModal_();
        return inner_.progress(text, done, total);
    }
    void endProgress() override { inner_.endProgress(); }
    std::optional<std::string> chooseText(const std::string& title, const std::string& prompt,
                                          const std::vector<std::string>& choices,
                                          const std::string& current) override {
        beforeModal_();
        return inner_.chooseText(title, prompt, choices, current);
    }

private:
    Dialogs& inner_;
    std::function<void()> beforeModal_;
};

}  // namespace lumivex
