#include "live/KeyDispatcher.h"

namespace lumivex {

void KeyDispatcher::FormKeyDown(int code) {
    desktop_.focusPageControl();
    keyCode = code;
    dispatch();
}

void KeyDispatcher::dispatch() {
    const int c = keyCode;
    const auto& banks = form_.bankButtons;
    if (c >= kDigit0 && c < kDigit0 + static_cast<int>(banks.size())) {
        // 0 selects "None", 1 to 8 the bank switches 1 to 8.
        banks[static_cast<size_t>(c - kDigit0)].button->setChecked(true);
    } else if (c == kF3) {
        form_.cb13.click();
    } else if (c == kPageUp) {
        form_.sb14.setPosition(form_.sb14.position() + 1);
    } else if (c == kPageDown) {
        form_.sb14.setPosition(form_.sb14.position() - 1);
    } else if (c == kEnter) {
        shows_.ApplyShowSettings();
        state_.running = 1;
        engine_.Button1Click();
    } else if (c == kEscape) {
        state_.running = 0;
        engine_.Button2Click();
    } else if (c == kF2) {
        engine_.Button2Click();
        files_.Sequenzspeichern1Click();
    } else if (c >= kF5 && c <= kF8) {
        if (mp3Key) mp3Key(c);
    } else if (c == kF9) {
        if (tapKey) tapKey();
    } else if (c >= kLetterA && c <= kLetterZ) {
        if (liveKey) liveKey(c);
    }
}

}  // namespace lumivex
