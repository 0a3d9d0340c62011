#pragma once
// A media player on the virtual clock: the song's length comes from a probe of the file, and
// the position advances with virtual time while it plays.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/Platform.h"

namespace lumivex {

class SimMediaPlayer : public MediaPlayer {
public:
    using Probe = std::function<std::optional<int64_t>(const std::string& path)>;
    SimMediaPlayer(std::function<int64_t()> nowMs, Probe probe)
        : nowMs_(std::move(nowMs)), probe_(std::move(probe)) {}

    void setFileName(const std::string& p) override { file_ = p; }
    std::string fileName() const override { return file_; }
    void close() override {
        open_ = false;
        mode_ = Mode::NotReady;
        pos_ = 0;
    }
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
    void settle();
    std::function<int64_t()> nowMs_;
    Probe probe_;
    std::string file_;
    bool open_ = false;
    Mode mode_ = Mode::NotReady;
    int64_t length_ = 0;
    int64_t pos_ = 0;        // position when not playing, or at playStart_
    int64_t playStart_ = 0;  // virtual time when play began
};

}  // namespace lumivex
