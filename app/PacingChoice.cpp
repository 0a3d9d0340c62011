#include "app/PacingChoice.h"

#include "platform/Errors.h"

namespace lumivex {

namespace {
constexpr const char* kCatchUp = "catch-up";
}

PacingChoice::PacingChoice(Application& app, bool remember) : app_(app), remember_(remember) {
    app_.form.CatchUp1.onClick = [this] { menuClick(); };
    bool catchUp = false;
    const std::string file = path(app_.settings.startDirectory());
    if (remember_ && app_.services.files.exists(file)) {
        // A file that cannot be read or holds anything else leaves the usual pacing.
        try {
            catchUp = app_.services.files.readFile(file).rfind(kCatchUp, 0) == 0;
        } catch (const OperatorError&) {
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
                                                catchUp ? std::string(kCatchUp) + "\r\n" : "");
        });
}

void PacingChoice::apply(bool catchUp) {
    app_.tick.setCatchUp(catchUp);
    app_.form.CatchUp1.setChecked(catchUp);
}

}  // namespace lumivex
