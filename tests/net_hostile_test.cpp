// The Ether Dream streamer against converters that misbehave: a status that cannot be true, a
// peer that floods the connection, and a refusal while playing. Each ends the stream with an
// error in words, without reading without end, and a converter that was playing hears the stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "GridFrames.h"
#include "net/EtherDreamEmulator.h"
#include "net/WaitRecordingTransport.h"
#include "output/net/EtherDreamProtocol.h"
#include "output/net/EtherDreamStreamer.h"
#include "platform/linux/PosixNetTransport.h"

using namespace lumivex;
using namespace lumivex::test;

namespace {

std::int64_t nowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Polls the streamer, handing it the pass whenever it takes one, until done() or ten seconds.
bool pollUntil(EtherDreamStreamer& s, const std::vector<NetPoint>& grid,
               const std::function<bool()>& done) {
    const model::Frame pass = test::framed(grid);
    const std::int64_t end = nowUs() + 10'000'000;
    while (nowUs() < end) {
        if (s.needsMore()) s.submit(pass);
        s.poll(nowUs());
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return done();
}

std::vector<NetPoint> pass() {
    std::vector<NetPoint> p;
    for (int i = 0; i < 300; ++i)
        p.push_back({static_cast<std::uint8_t>(i % 256), static_cast<std::uint8_t>(i / 2), 2});
    return p;
}

bool failed(const EtherDreamStreamer& s) { return s.state() == EtherDreamStreamer::State::Failed; }

}  // namespace

TEST(EtherDreamHostile, EachMisbehaviourEndsTheStreamWithItsReason) {
    struct Case {
        const char* name;
        EtherDreamEmulator::Fault fault;
        const char* says;
        bool stopHeard;  // the converter was playing: the last command it hears is the stop
    };
    const Case cases[] = {
        {"a buffer fuller than it can be", EtherDreamEmulator::Fault::ImpossibleFullness,
         "reports 65535 points in a buffer of 1799", true},
        // (A flooding peer may have dropped the connection itself by then: no stop to check.)
        {"a flood of answers never asked for", EtherDreamEmulator::Fault::Flood,
         "answered a command that was never sent", false},
        {"a refusal of points while playing", EtherDreamEmulator::Fault::NakData, "invalid", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EtherDreamEmulator dac;
        WaitRecordingTransport net;
        EtherDreamStreamer s(net);
        ASSERT_TRUE(s.open("127.0.0.1", dac.port()));
        ASSERT_TRUE(pollUntil(s, pass(), [&] {
            return dac.status().playback == etherdream::Playback::Playing;
        })) << s.error();
        dac.setFault(c.fault);
        // One poll reads at most the answers it awaits (a few commands' worth): a flood is not
        // read to its end, and the first answer nobody asked for ends the stream.
        std::size_t mostInAPoll = 0;
        ASSERT_TRUE(pollUntil(s, pass(), [&] {
            net.received = 0;
            s.poll(nowUs());
            mostInAPoll = std::max(mostInAPoll, net.received);
            return failed(s);
        }));
        EXPECT_LE(mostInAPoll, 16 * etherdream::kResponseSize);
        EXPECT_NE(s.error().find(c.says), std::string::npos) << s.error();
        if (c.stopHeard) {
            ASSERT_TRUE(pollUntil(s, {},
                                  [&] {
                                      const auto commands = dac.commands();
                                      return !commands.empty() &&
                                             commands.back() == etherdream::command::kStop;
                                  }))
                << "the converter never heard the stop; its last commands: " << [&] {
                       std::string t;
                       const auto commands = dac.commands();
                       for (std::size_t i = commands.size() > 8 ? commands.size() - 8 : 0;
                            i < commands.size(); ++i)
                           t += static_cast<char>(commands[i]);
                       return t;
                   }();
        }
    }
}
