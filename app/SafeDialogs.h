#pragma once
// Every message box and dialog goes through here. While a modal box is open the window thread
// writes no point, so a beam the window thread paces would stand still where the last point
// left it: it is parked before any box or dialog opens (beforeModal). A converter that plays
// frames from its own thread plays on instead, its last frame held while the box is open;
// afterModal is told when the box has closed.
#include <functional>

#include "platform/Platform.h"

namespace lumivex {

class SafeDialogs : public Dialogs {
public:
    SafeDialogs(Dialogs& inner, std::function<void()> beforeModal,
                std::function<void()> afterModal = nullptr)
        : inner_(inner), beforeModal_(std::move(beforeModal)), afterModal_(std::move(afterModal)) {}

    Answer messageBox(const std::string& text, MessageKind kind, Buttons buttons) override {
        const Modal modal(*this);
        return inner_.messageBox(text, kind, buttons);
    }
    std::optional<std::string> openFile(const std::string& filter, int filterIndex) override {
        const Modal modal(*this);
        return inner_.openFile(filter, filterIndex);
    }
    std::optional<std::string> saveFile(const std::string& filter, int filterIndex,
                                        const std::string& initialPath,
                                        const std::string& defaultExtension) override {
        const Modal modal(*this);
        return inner_.saveFile(filter, filterIndex, initialPath, defaultExtension);
    }
    bool progress(const std::string& text, long done, long total) override {
        const Modal modal(*this);
        return inner_.progress(text, done, total);
    }
    void endProgress() override { inner_.endProgress(); }
    std::optional<std::string> chooseText(const std::string& title, const std::string& prompt,
                                          const std::vector<std::string>& choices,
                                          const std::string& current) override {
        const Modal modal(*this);
        return inner_.chooseText(title, prompt, choices, current);
    }

private:
    // Around one modal box: before it opens, and once it has closed.
    struct Modal {
        explicit Modal(SafeDialogs& d) : d_(d) { d_.beforeModal_(); }
        ~Modal() {
            if (d_.afterModal_) d_.afterModal_();
        }
        Modal(const Modal&) = delete;
        Modal& operator=(const Modal&) = delete;
        SafeDialogs& d_;
    };

    Dialogs& inner_;
    std::function<void()> beforeModal_;
    std::function<void()> afterModal_;
};

}  // namespace lumivex
