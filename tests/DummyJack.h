#pragma once
// A dummy JACK server of a test's own, and a MIDI sender on it, for the tests and benchmarks
// of real MIDI input. Where jackd is missing or cannot start, pid stays -1 or the sender is
// null, and the caller skips with a message.
#include <fcntl.h>
#include <rtmidi/RtMidi.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

extern char** environ;

namespace lumivex::test {

struct DummyJack {
    pid_t pid = -1;
    explicit DummyJack(const std::string& tag) {
        if (::access("/usr/bin/jackd", X_OK) != 0) return;
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        const std::string name = "lumivex-" + tag + "-" + std::to_string(::getpid());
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
    ~DummyJack() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (waitpid(pid, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    DummyJack(const DummyJack&) = delete;
    DummyJack& operator=(const DummyJack&) = delete;

    // Whether the server's socket takes connections.
    static bool listens() {
        const char* name = std::getenv("JACK_DEFAULT_SERVER");
        const std::string path = "/dev/shm/jack-" + std::to_string(::getuid()) + "/" +
                                 (name ? name : "default") + "/jack_0";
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

    // A client "client" with a virtual sending port "port", once the server takes clients.
    std::unique_ptr<RtMidiOut> sender(const char* client, const char* port,
                                      std::chrono::seconds patience) const {
        if (pid <= 0) return nullptr;
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (!listens()) {
            if (std::chrono::steady_clock::now() > deadline) return nullptr;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        try {
            auto out = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, client);
            out->setErrorCallback([](RtMidiError::Type, const std::string&, void*) {});
            out->openVirtualPort(port);
            return out;
        } catch (const RtMidiError&) {
            return nullptr;
        }
    }
};

}  // namespace lumivex::test
