#pragma once
// The beam tap: the latest complete frame of each beam the program plays, for the displays that
// show it (the laser display, the outputs' tiles, the editor canvas's preview). The thread that
// makes the points (the window thread today) adds them to the frame it is making and publishes
// the frame at the end of its pass; a display takes the newest frame whenever it draws, on any
// thread, at its own rate. The producer never waits for a reader and, once its buffers have grown
// to the longest frame, allocates nothing; a reader never sees a frame half written.
//
// Each channel is a triple buffer: the producer's slot, the reader's slot and the one between
// them, passed on by an atomic exchange. Readers of one channel take turns under a mutex of
// their own, which the producer never touches.
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lumivex {

struct TapPoint {
    static constexpr std::uint8_t kLit = 1;
    // The converter carries no colour (the parallel port's normal wiring): a display shows the
    // point in the beam colour the operator chose for it.
    static constexpr std::uint8_t kBeamColour = 2;
    // 0 .. the frame's range - 1 on a beam, y downwards (the canvas preview's points, in the
    // canvas's coordinates, may lie beyond it).
    std::int16_t x = 0, y = 0;
    std::uint8_t r = 0, g = 0, b = 0;
    std::uint8_t flags = 0;
    bool lit() const { return (flags & kLit) != 0; }
    friend bool operator==(const TapPoint&, const TapPoint&) = default;
};

struct TapFrame {
    // The show's grid; a frame converter's own resolution is kept (the EasyLase's 12 bits: 4096).
    static constexpr std::uint32_t kGrid = 256;
    std::vector<TapPoint> points;
    std::uint32_t range = kGrid;  // coordinates run 0 .. range - 1
    std::uint32_t rate = 0;       // points per second, 0 when not known
    std::uint64_t number = 0;     // the channel's count of frames published, from 1
};

class TapChannel {
public:
    // The most points a frame holds; points added beyond it are left out.
    static constexpr std::size_t kMaxPoints = 1u << 16;

    explicit TapChannel(std::string name = {}) : name_(std::move(name)) {}
    TapChannel(const TapChannel&) = delete;
    TapChannel& operator=(const TapChannel&) = delete;
    const std::string& name() const { return name_; }

    // The producer's side (one thread at a time).
    void add(const TapPoint& p) {
        if (making_.points.size() < kMaxPoints) making_.points.push_back(p);
    }
    // A point of the show's grid (clamped to it).
    void addGrid(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t flags);
    std::size_t making() const { return making_.points.size(); }
    const std::vector<TapPoint>& makingPoints() const { return making_.points; }
    // Drops the frame being made (a pass that will not end: Stop, a park).
    void discard() { making_.points.clear(); }
    // The frame being made becomes the newest and an empty one begins. A frame without points
    // is not published: the newest stays.
    void publish(std::uint32_t rate = 0, std::uint32_t range = TapFrame::kGrid);
    // The same, but the frame being made stays and grows on (the preview between two clears).
    // An empty frame is published too: it clears the picture.
    void publishCopy(std::uint32_t rate = 0, std::uint32_t range = TapFrame::kGrid);

    // The readers' side (any thread). The number of the newest frame published (0: none yet).
    std::uint64_t newest() const { return published_.load(std::memory_order_acquire); }
    // Copies the newest frame into `into` when its number is above `after`; false otherwise
    // (into is left as it was).
    bool take(TapFrame& into, std::uint64_t after);

private:
    static constexpr std::uint32_t kFresh = 4, kIndex = 3;
    void handOver(std::uint32_t rate, std::uint32_t range);

    std::string name_;
    TapFrame making_;                 // the producer's
    std::array<TapFrame, 3> slots_;   // the producer's, the one between, the readers'
    std::uint32_t producerSlot_ = 0;  // the producer's
    std::uint64_t count_ = 0;         // the producer's
    std::atomic<std::uint32_t> middle_{1};
    std::mutex readers_;
    std::uint32_t readerSlot_ = 2;  // under readers_
    std::atomic<std::uint64_t> published_{0};
};

class BeamTap {
public:
    BeamTap() = default;
    BeamTap(const BeamTap&) = delete;
    BeamTap& operator=(const BeamTap&) = delete;

    // The show's beam as the converter in use plays it.
    TapChannel& beam() { return beam_; }
    // What the editor canvas's preview has drawn since it was last cleared.
    TapChannel& preview() { return preview_; }
    // The beam of the named output (after its zone), made at its first use: the producer's
    // side, allocating only then.
    TapChannel& output(const std::string& name);
    // The producer's side: the output's channel if one was made (its points were added).
    TapChannel* findOutput(const std::string& name) {
        const auto it = byName_.find(name);
        return it == byName_.end() ? nullptr : it->second;
    }
    // Readers: the outputs' channels in the order they were made, and how many there are.
    std::vector<TapChannel*> outputs() const;
    std::size_t outputCount() const { return outputCount_.load(std::memory_order_acquire); }

    // The tap the program's passes feed, or none (a simulation, a run without a window): the
    // front end installs one for as long as its displays read it.
    static BeamTap* current() { return installed_.load(std::memory_order_acquire); }
    // The installed tap's channel of the named output, if both are there.
    static TapChannel* currentOutput(const std::string& name) {
        BeamTap* tap = current();
        return tap ? tap->findOutput(name) : nullptr;
    }
    class Installed {
    public:
        explicit Installed(BeamTap& tap) { installed_.store(&tap, std::memory_order_release); }
        ~Installed() { installed_.store(nullptr, std::memory_order_release); }
        Installed(const Installed&) = delete;
        Installed& operator=(const Installed&) = delete;
    };

private:
    TapChannel beam_{"beam"};
    TapChannel preview_{"preview"};
    // Made and looked up by the producer alone; the list is read by readers under list_.
    std::map<std::string, TapChannel*, std::less<>> byName_;
    mutable std::mutex list_;
    std::vector<std::unique_ptr<TapChannel>> outputs_;
    std::atomic<std::size_t> outputCount_{0};
    static inline std::atomic<BeamTap*> installed_{nullptr};
};

}  // namespace lumivex
