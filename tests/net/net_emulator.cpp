// An emulated network converter as a program of its own, for the end-to-end test and the
// benchmark that drive the real lumivex binary: an Ether Dream or an IDN projector on
// 127.0.0.1 only.
//
//   net_emulator etherdream [PORT]   (PORT 0 or left out: the system picks one)
//   net_emulator idn
//
// It writes "port N" on standard output once it listens, then reads commands on standard input,
// one a line, and answers each on standard output in one line:
//   report  the state and the counts of the converter (key=value pairs, see report(); begins
//           is the number of begin commands, the streams begun), and
//           the time of the steady clock (now_us) that the play times below are of; among
//           them when the last stop commands arrived (stop_us) and how many connections ended
//           in the middle of a command (half)
//   away    (Ether Dream) the converter goes away: its connection is closed and nothing listens
//           on the port any more, so that connecting is refused
//   back    (Ether Dream) a fresh converter (empty buffer, idle, counts from zero) listens on the
//           same port again
//   points FILE [SINCE_US]  (Ether Dream) writes every point the converter played (from
//           SINCE_US on, when given), one a line, with the time it left the converter by the
//           converter's own playback clock (steady clock, µs, the same clock for every process
//           of the machine) and its place among the points played: "US PLAYED X Y R G B I";
//           the answer is "points N"
//   frames FILE [SINCE_US]  (IDN) writes every frame the projector received (that arrived
//           from SINCE_US on, when given): a line "frame ARRIVAL_US TIMESTAMP_US DURATION_US
//           SAMPLES" (arrival by the steady clock), then one line "X Y R G B" a sample; the
//           answer is "frames N"
//   dark SINCE_US  when the beam went dark at or after SINCE_US (steady clock, µs): "dark US",
//           or "dark none" while it has not. An Ether Dream is dark from the end of playback (a
//           stop, an emergency stop, an underflow, the host gone) or from the first of a run of
//           dark points that lasts 10 ms or to the last point played, whichever comes first;
//           an IDN projector from the arrival of its first frame whose samples are all dark,
//           or of a channel or session close
//   slow MS (Ether Dream) every answer of the converter reaches the host MS later (0: at once
//           again), a converter on a slow or lossy link
//   quit    ends the program (so does the end of standard input)
//
// The Ether Dream is the emulator of the unit tests behind a relay: the emulator listens on a
// port of its own choosing, and the relay listens on the port the program is told, passing the
// bytes both ways. Going away closes the relay's sockets and ends the emulator; coming back
// starts a new emulator, so what "report" says after "back" is only what the returned converter
// received.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/EtherDreamEmulator.h"
#include "net/IdnReceiver.h"
#include "net/Loopback.h"

using namespace lumivex;
using lumivex::test::loopback;

namespace {

void say(const std::string& line) { std::cout << line << "\n" << std::flush; }

const char* playbackName(etherdream::Playback p) {
    switch (p) {
        case etherdream::Playback::Idle:
            return "idle";
        case etherdream::Playback::Prepared:
            return "prepared";
        case etherdream::Playback::Playing:
            return "playing";
    }
    return "unknown";
}

// Reads whole lines from standard input without blocking the relay.
class LineReader {
public:
    // False at the end of the input.
    bool read(std::vector<std::string>& lines) {
        char buffer[256];
        const ssize_t n = ::read(0, buffer, sizeof buffer);
        if (n <= 0) return n < 0 && (errno == EINTR || errno == EAGAIN);
        pending_.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
            lines.push_back(pending_.substr(0, end));
            pending_.erase(0, end + 1);
        }
        return true;
    }

private:
    std::string pending_;
};

class EtherDreamRelay {
public:
    explicit EtherDreamRelay(std::uint16_t port) : port_(port) { listen(); }
    ~EtherDreamRelay() { goAway(); }

    std::uint16_t port() const { return port_; }

    void goAway() {
        closeConnection();
        if (listener_ >= 0) ::close(listener_);
        listener_ = -1;
        if (dac_) totalUnderflows_ += dac_->underflows();
        dac_.reset();
    }
    void comeBack() {
        if (dac_) return;
        listen();
        ++generation_;
    }

    std::string report() const {
        std::ostringstream out;
        out << "report generation=" << generation_ << " present=" << (dac_ ? 1 : 0);
        if (dac_) {
            const auto status = dac_->status();
            const auto commands = dac_->commands();
            std::string last(
                commands.end() - static_cast<long>(std::min<std::size_t>(commands.size(), 12)),
                commands.end());
            for (char& c : last)
                if (c < 0x20 || c > 0x7e) c = '.';
            // The stop commands, and the data commands after the last of them.
            int stops = 0, dataAfterStop = 0;
            for (const std::uint8_t c : commands) {
                if (c == etherdream::command::kStop) {
                    ++stops;
                    dataAfterStop = 0;
                } else if (c == etherdream::command::kData) {
                    ++dataAfterStop;
                }
            }
            out << " connected=" << dac_->connected() << " connections=" << dac_->connections()
                << " turned_away=" << dac_->turnedAway() << " received=" << dac_->received().size()
                << " played=" << dac_->played() << " underflows=" << dac_->underflows()
                << " begins=" << dac_->beginRates().size()
                << " playback=" << playbackName(status.playback)
                << " estop=" << (status.lightEngine == etherdream::LightEngine::EmergencyStop)
                << " rate=" << status.pointRate << " fullness=" << status.bufferFullness
                << " max_fullness=" << dac_->maxFullness() << " full_naks=" << dac_->fullNaks()
                << " commands=" << commands.size() << " stops=" << stops
                << " data_after_last_stop=" << dataAfterStop << " half=" << dac_->halfCommands()
                << " stop_us=";
            // When each stop arrived, by the steady clock (µs), the last eight.
            const auto stopTimes = dac_->stopTimes();
            const std::size_t from = stopTimes.size() > 8 ? stopTimes.size() - 8 : 0;
            for (std::size_t k = from; k < stopTimes.size(); ++k)
                out << (k > from ? "," : "") << stopTimes[k];
            if (stopTimes.empty()) out << "none";
            out << " last_commands=" << last;
        }
        out << " all_underflows=" << totalUnderflows_ + (dac_ ? dac_->underflows() : 0)
            << " now_us="
            << std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
                   .count();
        return out.str();
    }

    // Writes the points played (see "points"); the count written, or -1 when the file cannot
    // be written.
    long writePoints(const std::string& path, std::int64_t sinceUs) const {
        std::ofstream out(path);
        if (!dac_ || !out) return -1;
        const auto marks = dac_->marks();
        long written = 0;
        for (const auto& m : marks) {
            if (m.playUs < sinceUs) continue;
            ++written;
            out << m.playUs << ' ' << m.played << ' ' << m.point.x << ' ' << m.point.y << ' '
                << m.point.r << ' ' << m.point.g << ' ' << m.point.b << ' ' << m.point.i << '\n';
        }
        out.flush();
        return out ? written : -1;
    }

    // When the beam went dark at or after sinceUs (see "dark"), or -1.
    std::int64_t darkSince(std::int64_t sinceUs) const {
        if (!dac_) return -1;
        std::int64_t dark = -1;
        for (const std::int64_t end : dac_->playbackEnds())
            if (end >= sinceUs) {
                dark = end;
                break;
            }
        constexpr std::int64_t kDarkRunUs = 10000;
        const auto marks = dac_->marks();
        std::int64_t runStart = -1;
        for (const auto& m : marks) {
            if (m.playUs < sinceUs) continue;
            if (dark >= 0 && m.playUs >= dark) break;
            const bool lit = m.point.r != 0 || m.point.g != 0 || m.point.b != 0;
            if (lit) {
                runStart = -1;
                continue;
            }
            if (runStart < 0) runStart = m.playUs;
            if (m.playUs - runStart >= kDarkRunUs) break;
        }
        if (runStart >= 0 && (dark < 0 || runStart < dark)) dark = runStart;
        return dark;
    }

    void setSlow(int ms) { slowUs_ = static_cast<std::int64_t>(ms) * 1000; }
    // The poll's timeout: at most 100 ms, less when a slowed answer falls due sooner.
    int timeoutMs() const {
        if (delayed_.empty()) return 100;
        const std::int64_t wait = (delayed_.front().dueUs - nowUs() + 999) / 1000;
        return static_cast<int>(std::clamp<std::int64_t>(wait, 0, 100));
    }

    // The sockets to wait on, then one round of relaying.
    void fill(std::vector<pollfd>& fds) const {
        if (listener_ >= 0) fds.push_back({listener_, POLLIN, 0});
        if (host_ >= 0) fds.push_back({host_, POLLIN, 0});
        if (upstream_ >= 0) fds.push_back({upstream_, POLLIN, 0});
    }
    void round() {
        accept();
        if (host_ >= 0 && !pass(host_, upstream_)) closeConnection();
        if (upstream_ >= 0 &&
            !(slowUs_ > 0 || !delayed_.empty() ? delay() : pass(upstream_, host_)))
            closeConnection();
    }

private:
    void listen() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a = loopback(port_);
        socklen_t len = sizeof a;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener_, 4) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            std::cerr << "net_emulator: cannot listen on 127.0.0.1:" << port_ << ": "
                      << std::strerror(errno) << "\n";
            std::exit(1);
        }
        port_ = ntohs(a.sin_port);
        dac_ = std::make_unique<test::EtherDreamEmulator>();
        // Every point played is kept, with its play time, for "points".
        dac_->setMarker([](const etherdream::DacPoint&) { return true; });
    }

    void accept() {
        if (listener_ < 0) return;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        if (host_ >= 0) {
            // One host at a time, as the converter itself: the emulator turns it away.
            const int up = connectUpstream();
            if (up >= 0) ::close(up);
            ::close(fd);
            return;
        }
        // The emulator takes a new host only once it has seen the old one go.
        for (int k = 0; k < 200 && dac_->connected(); ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const int up = connectUpstream();
        if (up < 0) {
            ::close(fd);
            return;
        }
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        host_ = fd;
        upstream_ = up;
    }

    int connectUpstream() {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in a = loopback(dac_->port());
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
            if (fd >= 0) ::close(fd);
            return -1;
        }
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return fd;
    }

    // Moves what waits on `from` to `to`; false when either side has closed.
    static bool pass(int from, int to) {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(from, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n == 0) return false;
            if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
            for (ssize_t sent = 0; sent < n;) {
                // Blocking: loopback, and both ends read what they are sent.
                const ssize_t k =
                    ::send(to, buffer + sent, static_cast<std::size_t>(n - sent), MSG_NOSIGNAL);
                if (k <= 0) return false;
                sent += k;
            }
        }
    }

    // The converter's answers held back for the slow link, then passed on once due; false when
    // either side has closed.
    bool delay() {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(upstream_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n == 0) return false;
            if (n < 0) {
                if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
                break;
            }
            delayed_.push_back(
                {nowUs() + slowUs_, std::string(buffer, static_cast<std::size_t>(n))});
        }
        while (!delayed_.empty() && delayed_.front().dueUs <= nowUs()) {
            const std::string& bytes = delayed_.front().bytes;
            for (std::size_t sent = 0; sent < bytes.size();) {
                const ssize_t k =
                    ::send(host_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
                if (k <= 0) return false;
                sent += static_cast<std::size_t>(k);
            }
            delayed_.pop_front();
        }
        return true;
    }

    static std::int64_t nowUs() {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    void closeConnection() {
        if (host_ >= 0) ::close(host_);
        if (upstream_ >= 0) ::close(upstream_);
        host_ = upstream_ = -1;
        delayed_.clear();
    }

    std::uint16_t port_;
    int listener_ = -1, host_ = -1, upstream_ = -1;
    std::unique_ptr<test::EtherDreamEmulator> dac_;
    int generation_ = 1;
    int totalUnderflows_ = 0;
    struct Delayed {
        std::int64_t dueUs;
        std::string bytes;
    };
    std::int64_t slowUs_ = 0;
    std::deque<Delayed> delayed_;
};

// The IDN projector's report: its frames, the points in them, the gaps in their schedule (a
// frame that does not begin where the one before ended) and what broke the rules of the stream.
std::string idnReport(const test::IdnReceiver& projector) {
    const auto frames = projector.frames();
    std::uint64_t samples = 0;
    int gaps = 0;
    for (std::size_t k = 0; k < frames.size(); ++k) {
        samples += frames[k].samples.size();
        if (k > 0 && frames[k].timestampUs - frames[k - 1].timestampUs != frames[k - 1].durationUs)
            ++gaps;
    }
    std::ostringstream out;
    out << "report frames=" << frames.size() << " received=" << samples << " gaps=" << gaps
        << " problems=" << projector.problems().size()
        << " channel_closes=" << projector.channelCloses()
        << " session_closes=" << projector.sessionCloses() << " now_us="
        << std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
               .count();
    return out.str();
}

// When the projector's beam went dark at or after sinceUs (see "dark"), or -1.
std::int64_t idnDarkSince(const test::IdnReceiver& projector, std::int64_t sinceUs) {
    std::int64_t dark = -1;
    for (const std::int64_t close : projector.closeTimes())
        if (close >= sinceUs) {
            dark = close;
            break;
        }
    for (const auto& f : projector.frames()) {
        if (f.arrivalUs < sinceUs || (dark >= 0 && f.arrivalUs >= dark)) continue;
        bool lit = false;
        for (const auto& s : f.samples) lit = lit || s.r != 0 || s.g != 0 || s.b != 0;
        if (!lit) return f.arrivalUs;
    }
    return dark;
}

std::string darkAnswer(std::int64_t us) {
    return "dark " + (us < 0 ? std::string("none") : std::to_string(us));
}

// The optional time of "points FILE SINCE_US" and "frames FILE SINCE_US", and the file.
std::pair<std::string, std::int64_t> fileAndSince(const std::string& rest) {
    const auto blank = rest.rfind(' ');
    if (blank != std::string::npos) {
        char* end = nullptr;
        const long long since = std::strtoll(rest.c_str() + blank + 1, &end, 10);
        if (end && *end == '\0' && blank + 1 < rest.size()) return {rest.substr(0, blank), since};
    }
    return {rest, INT64_MIN};
}

// Writes the frames the projector received (see "frames"); the count, or -1 when the file
// cannot be written.
long writeFrames(const test::IdnReceiver& projector, const std::string& path,
                 std::int64_t sinceUs) {
    std::ofstream out(path);
    if (!out) return -1;
    const auto frames = projector.frames();
    long written = 0;
    for (const auto& f : frames) {
        if (f.arrivalUs < sinceUs) continue;
        ++written;
        out << "frame " << f.arrivalUs << ' ' << f.timestampUs << ' ' << f.durationUs << ' '
            << f.samples.size() << '\n';
        for (const auto& s : f.samples)
            out << s.x << ' ' << s.y << ' ' << int{s.r} << ' ' << int{s.g} << ' ' << int{s.b}
                << '\n';
    }
    out.flush();
    return out ? written : -1;
}

int usage() {
    std::cerr << "usage: net_emulator etherdream [PORT] | net_emulator idn\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string kind = argv[1];
    LineReader input;
    std::vector<std::string> lines;
    if (kind == "idn") {
        test::IdnReceiver projector;
        say("port " + std::to_string(projector.port()));
        for (bool open = true; open;) {
            pollfd in{0, POLLIN, 0};
            ::poll(&in, 1, 100);
            if (in.revents == 0) continue;
            open = input.read(lines);
            for (const auto& line : lines) {
                if (line == "report")
                    say(idnReport(projector));
                else if (line.rfind("frames ", 0) == 0) {
                    const auto [file, since] = fileAndSince(line.substr(7));
                    say("frames " + std::to_string(writeFrames(projector, file, since)));
                } else if (line.rfind("dark ", 0) == 0)
                    say(darkAnswer(idnDarkSince(projector, std::atoll(line.c_str() + 5))));
                else if (line == "quit")
                    open = false;
                else
                    say("unknown command: " + line);
            }
            lines.clear();
        }
        return 0;
    }
    if (kind != "etherdream") return usage();
    const long port = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 0;
    if (port < 0 || port > 65535) return usage();
    EtherDreamRelay relay(static_cast<std::uint16_t>(port));
    say("port " + std::to_string(relay.port()));
    for (bool open = true; open;) {
        std::vector<pollfd> fds{{0, POLLIN, 0}};
        relay.fill(fds);
        ::poll(fds.data(), fds.size(), relay.timeoutMs());
        relay.round();
        if (fds[0].revents == 0) continue;
        open = input.read(lines);
        for (const auto& line : lines) {
            if (line == "report") {
                say(relay.report());
            } else if (line.rfind("points ", 0) == 0) {
                const auto [file, since] = fileAndSince(line.substr(7));
                say("points " + std::to_string(relay.writePoints(file, since)));
            } else if (line.rfind("dark ", 0) == 0) {
                say(darkAnswer(relay.darkSince(std::atoll(line.c_str() + 5))));
            } else if (line.rfind("slow ", 0) == 0) {
                relay.setSlow(std::atoi(line.c_str() + 5));
                say("slow");
            } else if (line == "away") {
                relay.goAway();
                say("away");
            } else if (line == "back") {
                relay.comeBack();
                say("back");
            } else if (line == "quit") {
                open = false;
            } else {
                say("unknown command: " + line);
            }
        }
        lines.clear();
    }
    return 0;
}
