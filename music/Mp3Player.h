#pragma once
// The MP3 tab's player: one song, its position in milliseconds, and one cue point to set,
// nudge and jump back to while rehearsing. Stopping the song also stops the laser output.
#include <cstdint>
#include <functional>

#include "form/TForm1.h"
#include "output/OutputEngine.h"
#include "platform/Platform.h"

namespace lumivex {

class Mp3Player {
public:
    Mp3Player(TForm1& form, OutputEngine& engine, MediaPlayer& player, Dialogs& dialogs)
        : form_(form), engine_(engine), player_(player), dialogs_(dialogs) {}

    bool songLoaded() const { return !player_.fileName().empty(); }
    // A song is named and the player opened it. After a failed open the song buttons go on
    // reporting the player's error, but loading a song, Stop, the file list and random changes,
    // which only use the player when a song is open, keep working.
    bool songOpen() const { return songOpen_; }

    void Button9Click();   // Load
    void Button10Click();  // Play
    void Button11Click();  // Pause
    void Button12Click();  // Stop
    void Button13Click();  // Set Cue
    void Button14Click() { cueStep(50); }
    void Button15Click() { cueStep(-50); }
    void Button23Click() { cueStep(5); }
    void Button24Click() { cueStep(-5); }
    void Button16Click();  // Jmp Cue
    void Button25Click() { jump(+1); }
    void Button28Click() { jump(-1); }
    void tb1Change() {}  // the position bar only shows the position
    void Timer2Timer();

    int32_t cuePoint = 0;
    int tickSpacing = 0;  // of the position bar: a tenth of the song
    // The Motlist's part of Load, of the position tick and of the end of the song.
    std::function<void()> onSongLoaded;
    std::function<void()> followingStep;
    std::function<void()> endOfSong;

private:
    void cueStep(int d);
    void jump(int direction);
    void showPosition() { form_.Panel34.setCaption(std::to_string(player_.position())); }
    void playOrHalt();
    void startTimer() {
        if (!form_.Timer2.active()) form_.Timer2.setActive(true);
    }

    TForm1& form_;
    OutputEngine& engine_;
    MediaPlayer& player_;
    Dialogs& dialogs_;
    bool songOpen_ = false;
};

}  // namespace lumivex
