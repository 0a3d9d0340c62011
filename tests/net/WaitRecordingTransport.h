#pragma once
// A transport for the network tests that watches what the streamers ask of the system.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>

#include "platform/NetTransport.h"
#include "platform/linux/PosixNetTransport.h"

namespace lumivex::test {

// The real transport, telling the longest wait a streamer asked of the system (a poll may wait a
// little for an answer, never long, and that holds on a busy machine too, where the time a wait
// really takes is the machine's) and how many bytes its connections received (a caller sets it
// to 0 to count one poll's). With sendBudget set, its connections take only that many bytes
// more (the last send partly), then nothing: a socket whose peer has stopped reading.
class WaitRecordingTransport : public NetTransport {
public:
    int longestWaitMs = 0;
    std::size_t received = 0;
    std::size_t sendBudget = static_cast<std::size_t>(-1);

    NetResult resolve(const std::string& host, std::uint16_t port, NetAddress& out) override {
        return real_.resolve(host, port, out);
    }
    std::unique_ptr<TcpStream> connectTcp(const NetAddress& to, NetResult& result) override {
        auto stream = real_.connectTcp(to, result);
        return stream
                   ? std::make_unique<Tcp>(std::move(stream), longestWaitMs, received, sendBudget)
                   : nullptr;
    }
    std::unique_ptr<UdpEndpoint> openUdp(const NetAddress& local, NetResult& result) override {
        auto endpoint = real_.openUdp(local, result);
        return endpoint ? std::make_unique<Udp>(std::move(endpoint), longestWaitMs) : nullptr;
    }

private:
    struct Tcp : TcpStream {
        Tcp(std::unique_ptr<TcpStream> r, int& w, std::size_t& n, std::size_t& b)
            : real(std::move(r)), longest(w), received(n), budget(b) {}
        NetResult pollConnected(int waitMs) override {
            longest = std::max(longest, waitMs);
            return real->pollConnected(waitMs);
        }
        NetResult send(const std::uint8_t* data, std::size_t size) override {
            if (budget == 0 && size > 0) return NetResult::wouldBlock();
            NetResult r = real->send(data, std::min(size, budget));
            if (r.ok() && budget != static_cast<std::size_t>(-1)) budget -= r.bytes;
            return r;
        }
        NetResult receive(std::uint8_t* buffer, std::size_t capacity, int waitMs) override {
            longest = std::max(longest, waitMs);
            NetResult r = real->receive(buffer, capacity, waitMs);
            if (r.ok()) received += r.bytes;
            return r;
        }
        void close() override { real->close(); }
        int signalSafeHandle() const override { return real->signalSafeHandle(); }
        std::unique_ptr<TcpStream> real;
        int& longest;
        std::size_t& received;
        std::size_t& budget;
    };
    struct Udp : UdpEndpoint {
        Udp(std::unique_ptr<UdpEndpoint> r, int& w) : real(std::move(r)), longest(w) {}
        NetResult connect(const NetAddress& peer) override { return real->connect(peer); }
        NetResult send(const std::uint8_t* data, std::size_t size) override {
            return real->send(data, size);
        }
        NetResult sendTo(const NetAddress& to, const std::uint8_t* data,
                         std::size_t size) override {
            return real->sendTo(to, data, size);
        }
        NetResult receive(std::uint8_t* buffer, std::size_t capacity, NetAddress* from,
                          int waitMs) override {
            longest = std::max(longest, waitMs);
            return real->receive(buffer, capacity, from, waitMs);
        }
        NetAddress localAddress() const override { return real->localAddress(); }
        void close() override { real->close(); }
        std::unique_ptr<UdpEndpoint> real;
        int& longest;
    };
    PosixNetTransport real_;
};

}  // namespace lumivex::test
