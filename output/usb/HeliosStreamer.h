#pragma once
// Streams the program's passes to a Helios over USB, from the player's thread (FramePlayer
// through NetStreamOf). open() finds the converter by the name it answers (the first one found
// when no name is given); each pass is written as a frame, or as several the converter plays
// in turn when it is longer than a frame holds, whenever the converter says it has room (its
// status), and never while it says it is busy. With no new pass the converter repeats the last
// frame by itself; a pass of several frames is written again frame by frame. stop() sends the
// converter's stop and closes its shutter; the next frame opens the shutter again.
//
// A converter that is unplugged or stops answering ends the stream with one error in words;
// the player then opens it again, once a second, until it is back.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/Frame.h"
#include "output/net/ColourLevels.h"
#include "output/usb/HeliosProtocol.h"
#include "platform/UsbBus.h"

namespace lumivex {

// A USB converter found on the bus: what names it (a Helios's name, a LaserCube's serial
// number), where it is, and why it cannot be used when it cannot.
struct UsbDacFound {
    std::string id;
    std::string location;
    std::string problem;
};

class HeliosStreamer {
public:
    struct Options {
        int commandTimeoutMs = 32;         // a command and its answer
        int frameTimeoutMs = 500;          // a frame's transfer
        std::int64_t silenceUs = 500000;   // no answer to the status this long: the stream fails
        std::int64_t statusEveryUs = 500;  // the status is asked at most this often
    };

    explicit HeliosStreamer(UsbBus& bus);
    HeliosStreamer(UsbBus& bus, Options options);
    ~HeliosStreamer();

    // name: the converter's name, or empty for the first one found. port: unused.
    bool open(const std::string& name, std::uint16_t port = 0);
    void setPointRate(std::uint32_t pointsPerSecond);
    bool submit(const model::Frame& frame);
    // The levels of the colour channels for the passes submitted from now on (the output's
    // colour calibration); a pass already queued keeps the levels it was submitted with.
    void setColourLevels(const ColourLevels& levels) { levels_ = levels; }
    const ColourLevels& colourLevels() const { return levels_; }
    bool needsMore() const;
    bool poll(std::int64_t nowUs);
    void stop();
    void close();

    const std::string& error() const { return error_; }
    std::function<void(const std::string&)> onError;
    const std::string& name() const { return name_; }
    std::uint64_t framesWritten() const { return framesWritten_; }
    // What the converter took: the frames it accepted (FramePlayer's view).
    std::uint64_t taken() const { return framesWritten_; }

private:
    bool command(helios::Command c, std::uint8_t value);
    // Asks for the status: 1 ready, 0 busy, -1 no answer (the reason in failure_).
    int status();
    void fail(const std::string& why);
    bool deviceGone(const UsbResult& r, const char* doing);

    UsbBus& bus_;
    Options options_;
    std::unique_ptr<UsbDevice> device_;
    std::string name_;
    std::string error_;
    bool failed_ = false;
    std::uint32_t rate_ = 20000;
    ColourLevels levels_;
    std::vector<std::vector<helios::Point>> playing_;  // the parts of the pass playing
    std::size_t nextPart_ = 0;                         // of a pass of several parts
    std::vector<std::vector<helios::Point>> waiting_;  // the next pass, not yet begun
    bool shutterOpen_ = false;
    std::int64_t answeredUs_ = -1;  // the last status answer
    std::int64_t askedUs_ = 0;      // when the status was last asked for
    bool asked_ = false;
    std::uint64_t framesWritten_ = 0;
};

// Every Helios on the bus, with its name (asked of each that can be opened).
std::vector<UsbDacFound> findHelioses(UsbBus& bus);

}  // namespace lumivex
