#include "app/PacingChoice.h"

#include "platform/Errors.h"

namespace lumivex {

namespace {
constexpr const char* kCatchUp = "catch-up";
constexpr const char* kUsual = "usual";
}  // namespace

PacingChoice::PacingChoice(Application& app, bool remember) : app_(app), remember_(remember) {
    app_.form.CatchUp1.onClick = [this] { menuClick(); };
    // A real run catches up unless the operator turned it off (the file then holds anything
    // but "catch-up"; an empty file is how an earlier version kept "off"). A simulated run
    // keeps the usual pacing and reads nothing, so that no run depends on an earlier one.
    bool catchUp = remember_;
    const std::string file = path(app_.settings.startDirectory());
    if (remember_ && app_.services.files.exists(file)) {
        try {
            catchUp = app_.services.files.readFile(file).rfind(kCatchUp, 0) == 0;
        } catch (const OperatorError&) {
            // Unreadable: the default stands.
        }
    }
    apply(catchUp);
}

void PacingChoice::menuClick() {
    const bool catchUp = !app_.tick.catchUp();
    apply(catchUp);
    if (remember_)
        app_.guarded([&] {
            app_.services.files.writeFileSafely(path(app_.settings.startDirectory()),
                                                std::string(catchUp ? kCatchUp : kUsual) + "\r\n");
        });
}

void PacingChoice::apply(bool catchUp) {
    app_.tick.setCatchUp(catchUp);
    app_.form.CatchUp1.setChecked(catchUp);
}

}  // namespace lumivex
