#pragma once
// Plays a frame converter from a thread of its own, so that neither a busy window thread nor a
// network blip stops the show: the one scheduler of every frame device, whatever its stream's kind
// (a buffer to keep filled: Ether Dream, LaserCube; a frame swap: Helios, EasyLase; timed
// packets: IDN; the virtual converter).
//
// The window thread hands over each finished picture pass (a frame of full-resolution points,
// model::Frame, shared and never changed once handed over) through a mailbox of one frame; the
// player's thread takes it when the converter has started on the frame before, keeps the converter
// fed on its own clock, and is the only one that ever touches the stream. When no new frame has
// come, the converter plays the last one again, for at most the hold time (a stall of the window
// thread shorter than that is invisible on the beam); then the player stops the converter, which
// blanks, and says so in its state. A failing converter (no answer, a refusal, an underflow, a lost
// connection) is closed and opened again by the player itself, first after 0.5 s, then with a
// growing pause up to 5 s (a converter that only ran out of points is begun again at once); once it
// is back, the next frame plays.
//
// park() and emergencyStop() reach the thread through atomics: it stops the converter at its next
// round (park() wakes it at once; an emergency stop, which may come from a signal handler, within
// the thread's nap of at most 4 ms) and drops every frame handed over before. Nothing the
// window thread calls waits for the converter.
//
// Frames stamped with the show clock (Frame::stampUs, see ShowClock) play in step: each
// frame's first point leaves the converter at its stamp plus Options::latencyUs, whatever the
// depth of the converter's buffer, so that several converters fed the same frames start each one
// together. The player takes a stamped frame at once into a queue of its own; a streamer that
// knows when each point leaves its converter (NetStream::alignsFrames) is handed it at once and
// switches to it at that point, any other is handed it when it is due. A frame whose time has
// passed plays at once, and of several frames due the latest.
//
// In a simulation there is no thread: the owner calls step() from the window thread on the
// virtual clock, so that a simulated run is the same every time.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "model/Frame.h"
#include "output/net/ColourLevels.h"

namespace lumivex {

class NetStream;

class FramePlayer {
public:
    struct Options {
        std::int64_t holdUs = 250000;           // the last frame again, at most this long
        std::int64_t firstRetryUs = 500000;     // the first attempt to reconnect
        std::int64_t longestRetryUs = 5000000;  // the pause between attempts grows up to this
        // From a stamped frame's stamp to its first point leaving the converter: the same for
        // every converter of a show, and longer than the deepest buffer ahead of a beam (the
        // Ether Dream's 80 ms) by a margin for handing the frame over, so that every converter
        // can start the frame on time.
        std::int64_t latencyUs = 100000;
        // A converter that is offered frames and takes none (NetStream::taken() stands still)
        // for this long is said to take no frames; a second covers the longest frame the
        // converters play (the Helios's 4,096 points at 5,000 points a second) with room.
        std::int64_t noFramesUs = 1000000;
    };

    // What the beam of this converter is doing, as the operator sees it.
    enum class State {
        Connecting,    // opened, no frame played yet
        Idle,          // connected, nothing to play
        Playing,       // the converter takes frames (since it connected, points flowed)
        Held,          // no new frame for the hold time: stopped, dark
        Reconnecting,  // the converter failed; the player tries again (why() says what failed)
        NoFrames,      // connected and offered frames, it has taken none for noFramesUs
    };
    struct Status {
        State state = State::Connecting;
        std::string why;            // the last failure, while reconnecting
        std::uint64_t changes = 0;  // counts every change of the state
        std::uint64_t failures = 0;
        // Failures after which the converter took points again (not merely answered).
        std::uint64_t reconnects = 0;
    };

    // nowUs: the clock of the player's rounds (the program's monotonic clock, or the virtual
    // one in a simulation). The stream is opened on host:port by open().
    FramePlayer(std::unique_ptr<NetStream> stream, std::function<std::int64_t()> nowUs);
    FramePlayer(std::unique_ptr<NetStream> stream, std::function<std::int64_t()> nowUs,
                Options options);
    // Ends the thread, then stops and closes the converter.
    ~FramePlayer();
    FramePlayer(const FramePlayer&) = delete;
    FramePlayer& operator=(const FramePlayer&) = delete;

    // Starts connecting; false (with error()) when the converter cannot even be tried (a host
    // without an address). Call before start().
    bool open(const std::string& host, std::uint16_t port);
    const std::string& error() const { return openError_; }
    // Starts the player's own thread. Without it, step() must be called.
    void start();

    // The window thread: hands over a frame; false while the mailbox still holds one or the
    // converter has not yet started on its last frame (so that no more than one frame waits
    // behind the one playing: a show change reaches the beam within a frame). A frame stamped
    // with the show clock (the player's clock; Frame::stampUs >= 0) has its first point leave the
    // converter at its stamp + Options::latencyUs; the mailbox takes it whenever the player's
    // queue of frames not yet begun has room. An empty frame (or none) is taken and dropped.
    bool offer(model::FramePtr frame);
    // The same for an output that does not pace the show: never refused, the frame takes the
    // place of one still waiting in the mailbox (the newest frame is the show's).
    void offerLatest(model::FramePtr frame);
    // Whether offer() would take a frame now.
    bool wantsFrame() const {
        return !mailFull_.load(std::memory_order_acquire) &&
               streamReady_.load(std::memory_order_acquire);
    }
    // Waits at most maxMs until offer() would take a frame (returns at once in a simulation).
    void waitForRoom(int maxMs);
    // Points per second, from the next frame on. The player plays at this rate, not at a frame's
    // own (Frame::rate), which the converter that makes the frames sets alike.
    void setPointRate(std::uint32_t pointsPerSecond);
    // The levels of the colour channels (the output's colour calibration), from any thread: the
    // player's own thread hands them to the stream before it submits the next frame (every frame
    // handed over after this call is converted with them; the frame playing keeps its levels).
    void setColourLevels(const ColourLevels& levels);
    // Stops the beam: the converter is told to stop and every frame handed over is dropped.
    void park();
    // The same from any thread (the output watchdog, a signal handler): atomics only.
    void emergencyStop();
    // The stop of a dying program, from a signal handler: a stream on a socket sends its stop
    // from here (NetStream::sayLastWord); for any other the player's thread is told and waited
    // for, at most kLastWordWaitMs. Async-signal-safe.
    void sayLastWord();
    static constexpr int kLastWordWaitMs = 30;
    // The converter has moved to another address (a new lease of the network's address
    // server), and port when not 0: the next attempt to reconnect goes there.
    void retarget(const std::string& host, std::uint16_t port = 0);
    // While a dialog holds the window thread, the last frame plays on without the hold time.
    void holdForDialog(bool on) { dialogHold_.store(on, std::memory_order_release); }

    // One round of the player: frames, stops, the stream's input and output, the hold time and
    // reconnecting. The thread calls it; in a simulation the owner does.
    void step();

    Status status() const;
    // The player's clock (stamps of offer() are on it).
    std::int64_t nowUs() const { return nowUs_(); }
    // Whether the converter may be showing a lit frame now.
    bool mayBeLit() const { return lit_.load(std::memory_order_acquire); }
    // Frames played: for tests and benchmarks.
    std::uint64_t framesTaken() const { return framesTaken_.load(std::memory_order_relaxed); }
    // How many frames the converter has begun to play, repeats included, as far as its stream
    // can tell (NetStream::played(); 0 when it cannot): what an output's watchdog watches.
    // Any thread.
    std::uint64_t played() const { return played_.load(std::memory_order_relaxed); }
    // The length of the frame playing, in µs at the point rate. Any thread.
    std::int64_t frameUs() const { return frameUs_.load(std::memory_order_relaxed); }

private:
    void run();
    void setState(State s, const std::string& why = std::string());
    void failed(std::int64_t now);
    void setReady(bool ready);
    void takeLevels();  // mailMutex_ held
    int feedTimed(std::int64_t now);

    // Stamped frames not yet handed to the converter, with the time each is due.
    struct Timed {
        model::FramePtr frame;
        std::int64_t dueUs = 0;
    };
    static constexpr std::size_t kMaxTimed = 64;

    std::unique_ptr<NetStream> stream_;
    std::function<std::int64_t()> nowUs_;
    Options options_;
    std::string host_;
    std::string newHost_;  // from retarget(), under mailMutex_
    std::uint16_t newPort_ = 0;
    std::uint16_t port_ = 0;
    std::string openError_;

    // The mailbox and the requests from other threads.
    mutable std::mutex mailMutex_;
    model::FramePtr mail_;
    bool mailStamped() const { return mail_ && mail_->stampUs >= 0; }
    std::atomic<bool> mailFull_{false};
    std::atomic<bool> streamReady_{true};  // the converter has started on its last frame
    std::atomic<std::uint32_t> rate_{0};
    ColourLevels levels_;  // under mailMutex_
    std::atomic<bool> levelsChanged_{false};
    std::atomic<std::uint64_t> parks_{0};
    std::atomic<bool> emergency_{false};
    std::atomic<std::uint64_t> emergenciesDone_{0};
    std::atomic<bool> dialogHold_{false};
    std::atomic<bool> lit_{false};
    std::atomic<std::uint64_t> framesTaken_{0};
    std::atomic<std::uint64_t> played_{0};
    std::atomic<std::int64_t> frameUs_{0};
    std::condition_variable roomCv_;  // the window thread waits here for room
    std::condition_variable workCv_;  // the player's thread naps here

    // The player's own state (its thread, or the simulation's window thread, alone).
    std::uint64_t parksSeen_ = 0;
    std::uint32_t rateSet_ = 0;
    model::FramePtr last_;  // the frame playing, sent again after a reconnect
    std::deque<Timed> timed_;
    bool inStep_ = false;          // the frames come stamped
    std::int64_t lastDueUs_ = -1;  // when the last frame handed to the converter is due
    bool playing_ = false;
    bool liveShow_ = false;         // frames came and no park since: a reconnect resumes them
    std::int64_t holdFromUs_ = -1;  // when the converter began repeating the last frame
    std::int64_t retryAtUs_ = -1;
    std::int64_t nextDropUs_ = 0;  // while reconnecting, frames are taken at their own pace
    std::int64_t retryPauseUs_ = 0;
    std::int64_t lastDryUs_ = -1000000000;  // when the converter last ran out of points
    bool connected_ = false;
    // What the converter took (NetStream::taken()) when the player last looked, whether it has
    // taken anything since it connected, and since when it has been offered frames it did not
    // take (-1: it is not).
    std::int64_t takenSeen_ = -1;
    bool flowing_ = false;
    std::int64_t offeredSinceUs_ = -1;
    // A connection begins: nothing has flowed on it yet.
    void connectedNow();

    mutable std::mutex statusMutex_;
    Status status_;
    bool recovering_ = false;  // failed since the last frame played

    std::atomic<bool> quit_{false};
    std::thread thread_;
};

}  // namespace lumivex
