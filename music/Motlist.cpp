#include "music/Motlist.h"

#include "platform/Errors.h"
#include "platform/Numbers.h"
#include "show/FileFilters.h"
#include "show/TextLines.h"

namespace lumivex {

namespace {
constexpr const char* kFree = " ";
bool beginsWithBlank(const std::string& s) { return !s.empty() && s[0] == ' '; }
}  // namespace

void Motlist::record(const std::string& fileName) {
    if (!mp3_.songOpen()) return;
    if (player_.position() == 0) player_.seek(1);
    const int64_t position = player_.position();
    if (position <= lastRecorded) return;
    // An entry's name is one line of the .mtm file: a CR or LF in it would split it in two
    // there, and every later entry would take a name for its time and a time for its name.
    if (fileName.find_first_of("\r\n") != std::string::npos) {
        dialogs_.messageBox("'" + quotedName(fileName) +
                                "' is not recorded in the Motlist: its name holds a line break "
                                "(CR or LF), which a Motlist file cannot keep.",
                            MessageKind::Warning, Buttons::Ok);
        return;
    }
    form_.Memo4.set(writePosition, std::to_string(position));
    form_.Memo4.set(writePosition + 1, fileName);
    writePosition += 2;
    lastRecorded = position;
}

void Motlist::readEntry() {
    try {
        nextTime = parseInteger(form_.Memo4.get(cursor));
    } catch (const ConversionError&) {
        failFollowing();
        throw;
    }
    nextName = form_.Memo4.get(cursor + 1);
}

void Motlist::failFollowing() {
    following = false;
    form_.Timer2.setActive(false);
    if (mp3_.songOpen()) player_.stop();
    engine_.Button2Click();
}

void Motlist::Button17Click() {
    mp3_.Button12Click();
    if (chaseTimecode_) {
        // Timecode plays the part of the song: no song need be loaded, and the first show
        // comes with the first position past its time.
        chase_.disarm();
        following = false;
        if (form_.Memo4.get(0) == kFree) return;
        std::vector<Cue> cues;
        try {
            cues = readCues(form_.Memo4.lines());
        } catch (const ConversionError&) {
            failFollowing();
            throw;
        }
        chase_.arm(std::move(cues));
        cursor = 0;
        following = true;
        return;
    }
    if (!mp3_.songLoaded() || form_.Memo4.get(0) == kFree) return;
    player_.stop();
    player_.seek(0);
    player_.play();
    form_.Timer2.setActive(true);
    cursor = 0;
    following = true;
    readEntry();
}

void Motlist::setChaseTimecode(bool on) {
    if (on == chaseTimecode_) return;
    // A change of source ends the following of the other one; the output plays on until the
    // operator starts the list again.
    chaseTimecode_ = on;
    chase_.disarm();
    following = false;
    cursor = 0;
}

void Motlist::chasePosition(int64_t ms, int64_t nowMs) {
    if (!chaseTimecode_ || !following) return;
    chaseStep(chase_.position(ms, nowMs));
}

void Motlist::chaseCheck(int64_t nowMs, int64_t holdMs) {
    if (!chaseTimecode_ || !following) return;
    chaseStep(chase_.check(nowMs, holdMs));
}

void Motlist::chaseStep(const TimecodeChase::Step& step) {
    switch (step.action) {
        case TimecodeChase::Action::None:
            return;
        case TimecodeChase::Action::Dark:
            engine_.Button2Click();
            return;
        case TimecodeChase::Action::Switch:
            break;
    }
    const Cue& cue = chase_.cues()[static_cast<size_t>(step.cue)];
    cursor = 2 * step.cue;
    nextTime = cue.ms;
    nextName = cue.name;
    // The chase has already moved on to this entry: a position that comes while the show loads
    // (events are processed meanwhile) does not load it again.
    switching_.motlistSwitch(joinPath(form_.FileListBox1.folder(), cue.name), nullptr, false);
}

void Motlist::followingStep() {
    if (chaseTimecode_) return;  // timecode, not the song's position, drives the list
    if (!following || player_.position() <= nextTime || form_.Memo4.get(cursor).empty()) return;
    const std::string path = joinPath(form_.FileListBox1.folder(), nextName);
    switching_.motlistSwitch(path, [this] {
        if (beginsWithBlank(form_.Memo4.get(cursor + 2)))
            following = false;
        else
            cursor += 2;
        readEntry();
    });
}

void Motlist::Button18Click() {
    if (mp3_.songOpen()) {
        player_.stop();
        player_.seek(0);
        form_.Panel34.setCaption("0");
    }
    form_.Timer2.setActive(false);
    cursor = 0;
    following = false;
    chase_.disarm();
    engine_.Button2Click();
}

void Motlist::Button19Click() {
    mp3_.Button12Click();
    auto path = dialogs_.openFile(kOpenFilter, 5);
    if (!path) return;
    form_.Memo4.assign(splitLines(files_.readFile(*path)));
}

void Motlist::Button20Click() {
    mp3_.Button12Click();
    auto path = dialogs_.saveFile(kSaveFilter, 5, "", "mtm");
    if (!path) return;
    files_.writeFileSafely(*path, joinLines(form_.Memo4.lines()));
}

void Motlist::Button21Click() {
    mp3_.Button12Click();
    lastRecorded = 0;
    form_.Memo4.assign(std::vector<std::string>(kLines, kFree));
    writePosition = 0;
}

void Motlist::Button22Click() {
    if (player_.mode() == MediaPlayer::Mode::Playing) player_.pause();
    if (writePosition <= 2) {
        if (writePosition == 2) {
            form_.Memo4.set(0, kFree);
            form_.Memo4.set(1, kFree);
        }
        writePosition = 0;
        lastRecorded = 0;
        mp3_.cuePoint = 1;
        if (mp3_.songOpen()) player_.seek(0);
        form_.tb1.setPosition(0);
        return;
    }
    form_.Memo4.set(writePosition - 2, kFree);
    form_.Memo4.set(writePosition - 1, kFree);
    writePosition -= 2;
    lastRecorded = parseInteger(form_.Memo4.get(writePosition - 2));
    mp3_.cuePoint = static_cast<int32_t>(lastRecorded + 1);
    player_.seek(mp3_.cuePoint);
    form_.Panel34.setCaption(std::to_string(player_.position()));
    if (writePosition > 2) {
        player_.seek(lastRecorded);
        player_.play();
    }
}

}  // namespace lumivex
