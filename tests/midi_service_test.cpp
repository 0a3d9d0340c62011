// Real MIDI input: notes sent through a dummy JACK server reach the program on the window
// thread, and the loss of the server is reported once and survived. Skipped, and said so, where
// no JACK server can start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <rtmidi/RtMidi.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/Errors.h"
#include "platform/linux/BrokenPipes.h"
#include "platform/linux/RtMidiInput.h"

extern char** environ;

using namespace lumivex;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {
// How long a test waits for the server, a connection or a message before it fails: far longer
// than any of them takes on an idle machine, so that a busy one only makes the test slower.
constexpr auto kPatience = 20s;

// A dummy JACK server, under a name of its own so that test runs side by side do not meet.
struct JackServer {
    pid_t pid = -1;
    JackServer() {
        if (::access("/usr/bin/jackd", X_OK) != 0) return;
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        const std::string name = "lumivex-test-" + std::to_string(::getpid());
        setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);  // for the server and every client
        const char* argv[] = {"jackd", "--no-realtime", "-d",   "dummy", "-r", "48000",
                              "-p",    "256",           nullptr};
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid, "/usr/bin/jackd", &fa, nullptr, const_cast<char**>(argv), environ) !=
            0)
            pid = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    // Sends the signal and waits at most 5 s for the server to end; then kills it outright.
    void stop(int signal) {
        if (pid <= 0) return;
        kill(pid, signal);
        const auto deadline = Clock::now() + 5s;
        while (waitpid(pid, nullptr, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(10ms);
        }
        pid = -1;
    }
    ~JackServer() { stop(SIGTERM); }
};

// Whether the server's socket takes connections; a server killed outright leaves its socket file
// behind, which then refuses them.
bool serverListens() {
    const char* name = std::getenv("JACK_DEFAULT_SERVER");
    const std::string path =
        "/dev/shm/jack-" + std::to_string(::getuid()) + "/" + (name ? name : "default") + "/jack_0";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// A client with a sending port "lumivex-test:notes", once the server takes clients.
// RtMidi's JACK output must not be made without a server: its port would be registered on a
// client that is not there.
std::unique_ptr<RtMidiOut> jackOutput() {
    const auto deadline = Clock::now() + kPatience;
    while (!serverListens()) {
        if (Clock::now() > deadline) return nullptr;
        std::this_thread::sleep_for(50ms);
    }
    try {
        auto out = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "lumivex-test");
        out->setErrorCallback([](RtMidiError::Type, const std::string&, void*) {});
        out->openVirtualPort("notes");  // a virtual port does not count as "open" to RtMidi
        return out;
    } catch (const RtMidiError&) {
        return nullptr;
    }
}

int findDevice(RtMidiInput& input) {
    for (int i = 0; i < input.deviceCount(); ++i)
        if (input.productName(i).find("lumivex-test") != std::string::npos) return i;
    return -1;
}

// Takes what arrives on the window thread until the test is met or the deadline passes; an
// error the input throws is kept as the guard of the event loop would report it.
template <class Done>
void pump(RtMidiInput& input, std::vector<std::string>& errors, std::chrono::milliseconds limit,
          Done done) {
    const auto deadline = Clock::now() + limit;
    while (!done() && Clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
        try {
            input.deliverQueued();
        } catch (const OperatorError& e) {
            errors.push_back(e.what());
        }
    }
}

// Sends Note On 60 until it arrives (the connection to a fresh port takes a moment).
bool noteArrives(RtMidiOut& out, RtMidiInput& input, std::vector<uint32_t>& received,
                 std::vector<std::string>& errors) {
    std::vector<unsigned char> noteOn{0x90, 60, 100};
    const auto deadline = Clock::now() + kPatience;
    while (received.empty() && Clock::now() < deadline) {
        out.sendMessage(&noteOn);
        pump(input, errors, 200ms, [&] { return !received.empty(); });
    }
    return !received.empty() && received.front() == (0x90 | (60u << 8) | (100u << 16));
}
}  // namespace

TEST(RtMidiInput, NotesThroughADummyJackServerArrive) {
    if (::access("/dev/snd/seq", R_OK) == 0)
        GTEST_SKIP() << "this machine has an ALSA sequencer: the JACK test was skipped";
    JackServer server;
    if (server.pid < 0) GTEST_SKIP() << "jackd is not installed: the real MIDI test was skipped";
    auto out = jackOutput();
    if (!out)
        GTEST_SKIP() << "the dummy JACK server did not start here: the real MIDI test was skipped";

    RtMidiInput input;
    ASSERT_EQ(input.service(), "JACK");
    const int device = findDevice(input);
    ASSERT_GE(device, 0) << "the sending port is not listed";
    std::vector<uint32_t> received;
    ASSERT_TRUE(input.open(device, [&](uint32_t m) { received.push_back(m); }));
    input.start();
    // The connection to the port takes a moment: a control change is sent until one arrives.
    // Only the notes that follow are the test's, in the order sent.
    std::vector<std::string> errors;
    const auto notes = [&] {
        std::vector<uint32_t> n;
        for (uint32_t m : received)
            if ((m & 0xE0) == 0x80) n.push_back(m);
        return n;
    };
    std::vector<unsigned char> probe{0xB0, 7, 100};
    const auto deadline = Clock::now() + kPatience;
    while (received.empty() && Clock::now() < deadline) {
        out->sendMessage(&probe);
        pump(input, errors, 200ms, [&] { return !received.empty(); });
    }
    ASSERT_FALSE(received.empty()) << "nothing arrived from the sending port";
    const uint32_t on = 0x90 | (60u << 8) | (100u << 16), off = 0x80 | (60u << 8);
    std::vector<unsigned char> noteOn{0x90, 60, 100}, noteOff{0x80, 60, 0};
    out->sendMessage(&noteOn);
    out->sendMessage(&noteOff);
    // The window thread takes the queued messages.
    pump(input, errors, kPatience, [&] { return notes().size() >= 2; });
    EXPECT_EQ(notes(), (std::vector<uint32_t>{on, off}));

    // Stopped input takes nothing: a note delivered while it is stopped never arrives, not even
    // when it starts again, whereas a note sent after the start does. A second client on the
    // same port witnesses the delivery: once it has had the note and a message sent after it,
    // the server's cycle that carried the note is over for every client.
    RtMidiIn witness(RtMidi::UNIX_JACK, "lumivex-witness");
    witness.setErrorCallback([](RtMidiError::Type, const std::string&, void*) {});
    for (unsigned i = 0; i < witness.getPortCount(); ++i)
        if (witness.getPortName(i).find("lumivex-test") != std::string::npos) witness.openPort(i);
    ASSERT_TRUE(witness.isPortOpen()) << "the witness finds no sending port";
    std::vector<unsigned char> heard;
    const auto witnessHears = [&](std::vector<unsigned char>& message) {
        const auto until = Clock::now() + kPatience;
        while (Clock::now() < until) {
            out->sendMessage(&message);
            for (int i = 0; i < 20; ++i) {
                std::this_thread::sleep_for(10ms);
                for (witness.getMessage(&heard); !heard.empty(); witness.getMessage(&heard))
                    if (heard == message) return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(witnessHears(probe)) << "the witness is not connected";
    input.stop();
    ASSERT_TRUE(witnessHears(noteOn));
    ASSERT_TRUE(witnessHears(probe));
    input.deliverQueued();
    input.start();
    std::vector<unsigned char> marker{0x90, 61, 100};
    const uint32_t markerIn = 0x90 | (61u << 8) | (100u << 16);
    const auto markerSeen = [&] {
        const auto n = notes();
        return std::find(n.begin(), n.end(), markerIn) != n.end();
    };
    const auto again = Clock::now() + kPatience;
    while (!markerSeen() && Clock::now() < again) {
        out->sendMessage(&marker);
        pump(input, errors, 200ms, markerSeen);
    }
    ASSERT_TRUE(markerSeen()) << "a started input does not take notes again";
    const auto n = notes();
    EXPECT_EQ(std::vector<uint32_t>(n.begin(), n.begin() + 3),
              (std::vector<uint32_t>{on, off, markerIn}))
        << "a note sent while the input was stopped arrived";
    EXPECT_TRUE(errors.empty());
    input.close();
}

// The server goes away under an open input: the program runs on, hears of it once, in words, on
// the window thread, and a device picked again once a server runs is heard again.
TEST(RtMidiInput, TheLossOfTheJackServerIsReportedOnceAndAnotherPickReconnects) {
    if (::access("/dev/snd/seq", R_OK) == 0)
        GTEST_SKIP() << "this machine has an ALSA sequencer: the JACK test was skipped";
    if (::access("/usr/bin/jackd", X_OK) != 0)
        GTEST_SKIP() << "jackd is not installed: the real MIDI test was skipped";
    ignoreBrokenPipes();  // as the program does at start

    struct Case {
        const char* name;
        int signal;
        bool listener;  // told through onLost; else the loss is thrown from deliverQueued
    };
    const Case cases[] = {
        {"SIGKILL, nobody listening", SIGKILL, false},
        {"SIGTERM, nobody listening", SIGTERM, false},
        {"SIGKILL, told to the listener", SIGKILL, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto server = std::make_unique<JackServer>();
        auto out = jackOutput();
        if (!out)
            GTEST_SKIP()
                << "the dummy JACK server did not start here: the real MIDI test was skipped";

        RtMidiInput input;
        ASSERT_EQ(input.service(), "JACK");
        std::vector<std::string> errors;
        if (c.listener) input.onLost = [&](const std::string& text) { errors.push_back(text); };
        std::vector<uint32_t> received;
        auto receiver = [&](uint32_t m) { received.push_back(m); };
        ASSERT_TRUE(input.open(findDevice(input), receiver));
        input.start();
        ASSERT_TRUE(noteArrives(*out, input, received, errors));

        server->stop(c.signal);
        pump(input, errors, kPatience, [&] { return !errors.empty(); });
        pump(input, errors, 500ms, [] { return false; });  // nothing more comes after it
        ASSERT_EQ(errors.size(), 1u) << "the loss of the server is reported exactly once";
        EXPECT_NE(errors[0].find("JACK server"), std::string::npos) << errors[0];
        EXPECT_EQ(input.deviceCount(), 0);  // nothing is listed from the server that has gone
        // Without a server, picking a device opens nothing and reports nothing more.
        EXPECT_FALSE(input.open(0, receiver));
        out.reset();

        server = std::make_unique<JackServer>();
        out = jackOutput();
        ASSERT_TRUE(out) << "the JACK server did not start again";
        received.clear();
        const int device = findDevice(input);
        ASSERT_GE(device, 0) << "the sending port of the new server is not listed";
        ASSERT_TRUE(input.open(device, receiver));
        input.start();
        EXPECT_TRUE(noteArrives(*out, input, received, errors));
        EXPECT_EQ(errors.size(), 1u);
        input.close();
    }
}
