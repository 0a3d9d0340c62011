#pragma once
// Streams the program's passes to the EasyLase USB converter through its driver library, from the
// player's thread (FramePlayer through NetStreamOf): a device of the frame swap kind, like the
// Helios. The converter plays the frame it was given on and on by itself; whenever it says it is
// ready for the next one (EasyLaseGetStatus 1), the frame waiting is written with the rate it was
// made at (EasyLaseWriteFrame) and then its TTL word (EasyLaseWriteTTL). stop() is the converter's
// stop (EasyLaseStop), then the TTL word 0: it shows nothing until the next frame (a converter so
// stopped, with nothing written since, is not stopped again).
//
// A frame the converter does not take within its own length and the hold time is dropped, so that
// the show goes on at its own pace while the converter is away; the stream says so
// (holdsUntaken) until it is handed the next, and the player names a converter that takes no
// frames. The library has no connection to lose: the stream never fails.
//
// The records are those of the show's grid: each point is the grid point it was made from
// (model/Grid.h), X and Y times 16 on 12 bits, red, green and blue the high bytes of the output's
// colour levels, on where the colour code names the channel (a blanked point's too: the colour
// bits alone light the converter's channels), the fourth byte 255 where the code's bit 16 is set.
// A frame holds at most 1250 records: the points beyond are left out.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/Frame.h"
#include "output/net/ColourLevels.h"
#include "platform/Platform.h"

namespace lumivex {

namespace easylase {
inline constexpr int kRecordBytes = 8;
inline constexpr int kFrameBytes = 10000;
inline constexpr int kMaxRecords = kFrameBytes / kRecordBytes;  // 1250

// The eight bytes of the record of one grid point (X, Y 0..255, the show's colour code).
std::array<std::uint8_t, kRecordBytes> record(int x, int y, int colour,
                                              const ColourLevels& levels = ColourLevels{});
// The records of a frame's points, at most kMaxRecords of them.
std::vector<std::uint8_t> records(const std::vector<model::Point>& points,
                                  const ColourLevels& levels);
}  // namespace easylase

class EasyLaseStream {
public:
    // A frame not taken within its length and this long is dropped: the player's hold time.
    static constexpr std::int64_t kHoldUs = 250000;

    explicit EasyLaseStream(EasyLaseLibrary& library) : library_(library) {}

    // The library is loaded once for the program: there is nothing to open (no call is made).
    bool open(const std::string& name, std::uint16_t port = 0);
    // Each frame carries the rate it was made at (model::Frame::rate): this is not read.
    void setPointRate(std::uint32_t) {}
    // The levels of the colour channels for the frames submitted from now on.
    void setColourLevels(const ColourLevels& levels) { levels_ = levels; }
    // Takes a frame while none waits for the converter.
    bool submit(const model::Frame& frame);
    bool needsMore() const { return !waiting_; }
    // Whether the converter was offered a frame it has not taken: one waiting, or one dropped since
    // the last frame it took.
    bool holdsUntaken() const { return waiting_ || dropped_; }
    bool poll(std::int64_t nowUs);
    void stop();
    void close();
    // A millisecond while a frame waits for the converter to be ready, a few while it may play
    // (an emergency stop, which cannot wake the player, waits for its round), and a twentieth
    // of a second while nothing was written since the last stop: a frame or a stop wakes the
    // player, and an idle converter would otherwise wake the machine 250 times a second.
    std::int64_t napUs(std::int64_t) const {
        if (waiting_) return 1000;
        return stopped_ || written_ == 0 ? 50000 : 4000;
    }
    // The stop of a dying program: sent from here only on the thread that drives the stream (a
    // crash inside the library, say), since the library is called from one thread alone; on any
    // other the player's thread sends it (false).
    bool sayLastWord();

    const std::string& error() const { return error_; }
    std::function<void(const std::string&)> onError;
    // Frames written to the converter (FramePlayer's view of what it took).
    std::uint64_t taken() const { return written_; }

private:
    EasyLaseLibrary& library_;
    ColourLevels levels_;
    int card_ = 0;
    std::vector<std::uint8_t> records_;  // the frame waiting for the converter
    std::uint16_t rate_ = 0;
    std::uint16_t ttl_ = 0;
    std::int64_t lengthUs_ = 0;
    bool waiting_ = false;
    bool dropped_ = false;
    std::int64_t waitingSinceUs_ = -1;  // -1 until the first poll() after its submit()
    std::uint64_t written_ = 0;
    bool stopped_ = false;  // stopped, and nothing written since
    std::string error_;
};

}  // namespace lumivex
