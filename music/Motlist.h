#pragma once
// The music-synchronised show list: shows loaded from the file list while a song is open are
// recorded with the song position; "Play MP3+MOT" plays the song and switches to each listed
// show as the song passes its time.
#include <string>

#include "form/TForm1.h"
#include "music/Mp3Player.h"
#include "music/ShowSwitching.h"
#include "music/TimecodeChase.h"
#include "platform/Platform.h"

namespace lumivex {

class Motlist {
public:
    static constexpr int kLines = 2000;

    Motlist(TForm1& form, Mp3Player& mp3, ShowSwitching& switching, OutputEngine& engine,
            MediaPlayer& player, Dialogs& dialogs, FileSystem& files)
        : form_(form),
          mp3_(mp3),
          switching_(switching),
          engine_(engine),
          player_(player),
          dialogs_(dialogs),
          files_(files) {}

    // The file-list load of a show (its name without folder).
    void record(const std::string& fileName);
    void Button17Click();  // Play MP3+MOT
    void Button18Click();  // Stop MP3+MOT
    void Button19Click();  // Load Motlist
    void Button20Click();  // Save Motlist
    void Button21Click();  // Clear Motlist
    void Button22Click();  // Delete
    // Run by every position tick.
    void followingStep();
    // Timecode from outside in place of the song (the MP3 tab's source is MTC or LTC): "Play
    // MP3+MOT" then arms the chase instead of playing the song, and each timecode position
    // switches to the show the list has at that time.
    void setChaseTimecode(bool on);
    bool chaseTimecode() const { return chaseTimecode_; }
    // A timecode position (ms) arriving at window time nowMs.
    void chasePosition(int64_t ms, int64_t nowMs);
    // Run regularly: timecode silent for holdMs stops the output.
    void chaseCheck(int64_t nowMs, int64_t holdMs);
    const TimecodeChase& chase() const { return chase_; }
    // Start-up's values: the next recording goes to the Motlist's first line.
    void resetStartValues() { writePosition = 0; }

    int writePosition = 0;
    int64_t lastRecorded = 0;
    bool following = false;
    int cursor = 0;
    int64_t nextTime = 0;
    std::string nextName;

private:
    void readEntry();
    // A time line that is not a whole number: the following ends, and the player and the
    // output come to rest, before the error is reported.
    void failFollowing();
    void chaseStep(const TimecodeChase::Step& step);
    bool chaseTimecode_ = false;
    TimecodeChase chase_;
    TForm1& form_;
    Mp3Player& mp3_;
    ShowSwitching& switching_;
    OutputEngine& engine_;
    MediaPlayer& player_;
    Dialogs& dialogs_;
    FileSystem& files_;
};

}  // namespace lumivex
