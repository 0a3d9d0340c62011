#pragma once
// The media player of the MP3 tab on Qt Multimedia (GStreamer) with an audio output, offering
// exactly what the player buttons rely on: whole milliseconds, a seek that leaves the song
// halted, a seek outside the song that does nothing, and the end of the song.
#include <memory>

#include "platform/Platform.h"

class QMediaPlayer;
class QAudioOutput;

namespace lumivex {

class QtMediaPlayer : public MediaPlayer {
public:
    QtMediaPlayer();
    ~QtMediaPlayer() override;
    void setFileName(const std::string& path) override { file_ = path; }
    std::string fileName() const override { return file_; }
    void close() override;
    void open() override;
    void play() override;
    void stop() override;
    void pause() override;
    void seek(int64_t ms) override;
    int64_t position() override;
    int64_t length() override;
    Mode mode() override;

private:
    void requireOpen() const;
    std::unique_ptr<QMediaPlayer> player_;
    std::unique_ptr<QAudioOutput> audio_;
    std::string file_;
    bool open_ = false;
    bool halted_ = true;  // stopped or seeked: not paused
    int64_t length_ = 0;
    bool lengthFromFrames_ = false;
    bool movedAfterEnd_ = false;
};

}  // namespace lumivex
