/*
 * Runs one song through the media player and mirrors its position on the form. The song buttons do
 * nothing until a file name is set, while Stop also checks that the player really opened the file
 * before touching it. Play, the cue steps and the jumps start Timer2, whose tick moves the bar,
 * updates the caption and then calls the hooks that drive the Motlist. Stop turns that tick off,
 * clears the cue and stops the output.
 */
#include "music/Mp3Player.h"

#include <filesystem>

#include "platform/Numbers.h"
#include "show/FileFilters.h"

namespace lumivex {

void Mp3Player::Button9Click() {
    Button12Click();
    auto path = dialogs_.openFile(kOpenFilter, 4);
    if (!path) return;
    const std::filesystem::path p(*path);
    // The show folder follows the song ("Back" beside the folder list returns to the last one).
    form_.dlb1.setDirectory(p.parent_path().string());
    player_.setFileName(*path);
    // Down before the old song closes and up again only after open returns, so an open that throws
    // leaves a song that is named but not open.
    songOpen_ = false;
    player_.close();
    player_.open();  // a song that cannot be opened is reported; its name stays set
    songOpen_ = true;
    form_.Panel31.setCaption(p.filename().string());
    const int64_t length = player_.length();
    form_.tb1.setRange(0, static_cast<int>(length));
    // Half goes to even: 245 ms gives 24.5 and so 24, 255 ms gives 26.
    tickSpacing = static_cast<int>(roundHalfEven(static_cast<double>(length) / 10.0));
    if (onSongLoaded) onSongLoaded();
    form_.Panel34.setCaption("");
}

void Mp3Player::Button10Click() {
    if (!songLoaded()) return;
    player_.play();
    startTimer();
}

void Mp3Player::Button11Click() {
    if (!songLoaded()) return;
    player_.pause();
    cuePoint = static_cast<int32_t>(player_.position());
    form_.Panel34.setCaption(std::to_string(cuePoint));
}

void Mp3Player::Button12Click() {
    if (!songLoaded()) return;
    if (songOpen_) player_.stop();
    form_.Timer2.setActive(false);
    if (songOpen_) player_.seek(0);
    form_.tb1.setPosition(0);
    form_.Panel34.setCaption("0");
    cuePoint = 0;
    engine_.Button2Click();
}

void Mp3Player::Button13Click() {
    if (!songLoaded()) return;
    // Taken before the pause, so the cue is the position at the press.
    cuePoint = static_cast<int32_t>(player_.position());
    if (player_.mode() == MediaPlayer::Mode::Playing) player_.pause();
    showPosition();
}

void Mp3Player::playOrHalt() {
    if (form_.cb32.checked())
        player_.play();
    else
        player_.stop();
}

void Mp3Player::cueStep(int d) {
    if (!songLoaded()) return;
    player_.pause();
    cuePoint += d;
    player_.seek(cuePoint);  // outside the song: the position stays
    startTimer();
    showPosition();
    playOrHalt();
}

void Mp3Player::Button16Click() {
    if (!songLoaded()) return;
    player_.seek(cuePoint);
    if (player_.mode() == MediaPlayer::Mode::Playing) player_.pause();
    form_.Panel34.setCaption(std::to_string(cuePoint));
}

void Mp3Player::jump(int direction) {
    if (!songLoaded()) return;
    player_.pause();
    // Ten seconds either way; back from 4000 gives -6000, which becomes 0. The upper end is not
    // clamped here.
    int64_t target = player_.position() + direction * 10000;
    if (target < 0) target = 0;
    player_.seek(target);
    startTimer();
    showPosition();
    playOrHalt();
}

void Mp3Player::Timer2Timer() {
    const int64_t position = player_.position();
    form_.tb1.setPosition(static_cast<int>(position));
    form_.Panel34.setCaption(std::to_string(position));
    if (followingStep) followingStep();
    // Read afresh, because followingStep may have spent time loading a show while the song played
    // on.
    if (player_.length() == player_.position() && endOfSong) endOfSong();
}

}  // namespace lumivex
