#pragma once
// Streams the program's passes to a LaserCube (or LaserDock) over USB, from the player's thread
// (FramePlayer through NetStreamOf). open() finds the converter by its serial number (the first
// one found when none is given), empties its ring buffer and learns its size. The first pass
// after opening or a stop enables the output at the show's rate; then each round reads the
// free space of the ring buffer and sends samples to keep it Options::aheadUs ahead of the
// beam, from the pass playing, repeated until the next pass begins (at the end of the one
// before). stop() disables the output and empties the ring buffer.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/Frame.h"
#include "output/net/ColourLevels.h"
#include "output/usb/HeliosStreamer.h"
#include "output/usb/LaserCubeProtocol.h"
#include "platform/UsbBus.h"

namespace lumivex {

class LaserCubeStreamer {
public:
    struct Options {
        int commandTimeoutMs = 100;
        int sampleTimeoutMs = 500;
        std::int64_t aheadUs = 80000;      // the ring buffer is kept this far ahead of the beam
        std::int64_t queryEveryUs = 1000;  // its free space is asked at most this often
    };

    explicit LaserCubeStreamer(UsbBus& bus);
    LaserCubeStreamer(UsbBus& bus, Options options);
    ~LaserCubeStreamer();

    // serial: the converter's serial number, or empty for the first one found. port: unused.
    bool open(const std::string& serial, std::uint16_t port = 0);
    void setPointRate(std::uint32_t pointsPerSecond);
    bool submit(const model::Frame& frame);
    // The levels of the colour channels for the passes submitted from now on (the output's
    // colour calibration); a pass already queued keeps the levels it was submitted with.
    void setColourLevels(const ColourLevels& levels) { levels_ = levels; }
    const ColourLevels& colourLevels() const { return levels_; }
    // The same for a pass whose first sample is to leave the converter at dueUs (poll()'s
    // clock): it begins at the sample that leaves then, by the ring buffer's fill, the pass
    // before cut short or repeated up to there.
    bool submitAt(const model::Frame& frame, std::int64_t dueUs);
    bool needsMore() const;
    bool poll(std::int64_t nowUs);
    void stop();
    void close();

    const std::string& error() const { return error_; }
    std::function<void(const std::string&)> onError;
    const std::string& serial() const { return serial_; }
    std::uint64_t samplesSent() const { return samplesSent_; }
    // What the converter took: the samples it accepted (FramePlayer's view).
    std::uint64_t taken() const { return samplesSent_; }

private:
    // A command and its answer; nullopt when it failed (the stream has then failed if the
    // converter is gone).
    std::optional<std::uint32_t> command(const std::vector<std::uint8_t>& request);
    void fail(const std::string& why);

    UsbBus& bus_;
    Options options_;
    std::unique_ptr<UsbDevice> device_;
    std::string serial_;
    std::string error_;
    bool failed_ = false;
    std::uint32_t rate_ = 20000;
    ColourLevels levels_;
    std::uint32_t rateSet_ = 0;
    bool enabled_ = false;
    std::uint32_t capacity_ = 0;  // the ring buffer's size, from its free space when empty
    std::vector<lasercube::Sample> playing_;
    std::size_t next_ = 0;  // the next sample of the pass playing
    std::vector<lasercube::Sample> waiting_;
    bool hasWaiting_ = false;
    std::int64_t waitingDueUs_ = -1;  // -1: the waiting pass begins when the one playing ends
    std::uint64_t samplesSent_ = 0;
    std::int64_t askedUs_ = 0;  // when the free space was last asked for
    bool asked_ = false;
};

// Every LaserCube on the bus, by serial number.
std::vector<UsbDacFound> findLaserCubes(UsbBus& bus);

}  // namespace lumivex
