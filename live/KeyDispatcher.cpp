#include "live/KeyDispatcher.h"

namespace lumivex {

void KeyDispatcher::FormKeyDown(int code) {
    desktop_.focusPageControl();
    keyCode = code;
    dispatch();
}

void KeyDispatcher::dispatch() {
    const int c = keyCode;
    RadioButton* banks[] = {&form_.bs9, &form_.bs1, &form_.bs2, &form_.bs3, &form_.bs4,
                            &form_.bs5, &form_.bs6, &form_.bs7, &form_.bs8};
    if (c >= 48 && c <= 56) {
        banks[c - 48]->setChecked(true);
    } else if (c == 114) {
        form_.cb13.click();
    } else if (c == 33) {
        form_.sb14.setPosition(form_.sb14.position() + 1);
    } else if (c == 34) {
        form_.sb14.setPosition(form_.sb14.position() - 1);
    } else if (c == 13) {
        shows_.ApplyShowSettings();
        state_.running = 1;
        engine_.Button1Click();
    } else if (c == 27) {
        state_.running = 0;
        engine_.Button2Click();
    } else if (c == 113) {
        engine_.Button2Click();
        files_.Sequenzspeichern1Click();
    } else if (c >= 116 && c <= 119) {
        if (mp3Key) mp3Key(c);
    } else if (c >= 65 && c <= 90) {
        if (liveKey) liveKey(c);
    }
}

}  // namespace lumivex
