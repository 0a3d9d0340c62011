// Real MIDI input: notes sent through a dummy JACK server reach the program on the window
// thread. Skipped, and said so, where no JACK server can start.
#include <gtest/gtest.h>
#include <rtmidi/RtMidi.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/linux/RtMidiInput.h"

extern char** environ;

using namespace lumivex;

namespace {
// A dummy JACK server for the length of the test.
struct JackServer {
    pid_t pid = -1;
    JackServer() {
        if (::access("/usr/bin/jackd", X_OK) != 0) return;
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        const char* argv[] = {"jackd", "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "256", nullptr};
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid, "/usr/bin/jackd", &fa, nullptr, const_cast<char**>(argv), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    ~JackServer() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

std::unique_ptr<RtMidiOut> jackOutput() {
    // Clients connect once the server's socket is there.
    const std::string socket = "/dev/shm/jack-" + std::to_string(::getuid()) + "/default/jack_0";
    for (int i = 0; i < 50 && ::access(socket.c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int attempt = 0; attempt < 5; ++attempt) {
        try {
            auto out = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "lumivex-test");
            out->setErrorCallback([](RtMidiError::Type, const std::string&, void*) {});
            out->openVirtualPort("notes");  // a virtual port does not count as "open" to RtMidi
            return out;
        } catch (const RtMidiError&) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return nullptr;
}
}  // namespace

TEST(RtMidiInput, NotesThroughADummyJackServerArrive) {
    if (::access("/dev/snd/seq", R_OK) == 0) GTEST_SKIP() << "this machine has an ALSA sequencer: the JACK test was skipped";
    JackServer server;
    if (server.pid < 0) GTEST_SKIP() << "jackd is not installed: the real MIDI test was skipped";
    auto out = jackOutput();
    if (!out) GTEST_SKIP() << "the dummy JACK server did not start here: the real MIDI test was skipped";

    RtMidiInput input;
    ASSERT_EQ(input.service(), "JACK");
    int device = -1;
    for (int i = 0; i < input.deviceCount(); ++i)
        if (input.productName(i).find("lumivex-test") != std::string::npos) device = i;
    ASSERT_GE(device, 0) << "the sending port is not listed";
    std::vector<uint32_t> received;
    ASSERT_TRUE(input.open(device, [&](uint32_t m) { received.push_back(m); }));
    input.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::vector<unsigned char> noteOn{0x90, 60, 100}, noteOff{0x80, 60, 0};
    out->sendMessage(&noteOn);
    out->sendMessage(&noteOff);
    for (int i = 0; i < 100 && received.size() < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        input.deliverQueued();  // the window thread takes the queued messages
    }
    EXPECT_EQ(received, (std::vector<uint32_t>{0x90 | (60u << 8) | (100u << 16), 0x80 | (60u << 8)}));
    input.stop();
    out->sendMessage(&noteOn);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    input.deliverQueued();
    EXPECT_EQ(received.size(), 2u);  // stopped input takes nothing
    input.close();
}
