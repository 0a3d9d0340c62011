#pragma once
// The network listeners of remote control: OSC over UDP and TCP on one port (the packets read by
// liblo), and a UDP socket for Art-Net or sACN. Each binds to the one address it is given (the
// loopback interface unless the operator opened it), receives on a thread of its own with
// bounded reads, and queues for the window thread, which takes the queue whenever it processes
// events. The queues are bounded: under a flood the newest OSC messages and the oldest DMX
// datagrams are dropped (a desk's latest frame is the one that matters) and counted.
//
// TCP: a connection from a sender not in tcpSenders is closed at once, before anything of it is
// read, and takes no place; of the kMaxClients places, one taken by a client that has not yet
// sent a packet is given up to a newcomer when all are taken (the clients that control something
// keep theirs); a client that sends no packet for idleMs is closed.
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/RemoteInput.h"

namespace lumivex {

// One OSC packet (a message, or a bundle of them, nested at most a few deep) read by liblo.
// False with the reason when any part of it cannot be read; out then holds nothing of it.
bool readOscPacket(const uint8_t* data, std::size_t size, const std::string& sender,
                   std::vector<OscMessage>& out, std::string& why);

class SocketOscListener : public OscListener {
public:
    static constexpr std::size_t kQueueLimit = 4096;
    static constexpr std::size_t kMaxPacket =
        65536;  // TCP: a longer length prefix drops the client
    static constexpr int kMaxClients = 8;
    static constexpr int kBacklog = 64;  // connections waiting to be taken
    static constexpr int64_t kIdleMs = 60000;
    // A TCP client's idle time: closed when it sent no whole packet for this long. Set before
    // open.
    int64_t idleMs = kIdleMs;

    ~SocketOscListener() override { close(); }
    bool open(const ListenAddress& where, std::string& error) override;
    void close() override;
    void deliverQueued() override;
    uint64_t dropped() const override { return dropped_; }
    // Told on the window thread of a packet that could not be read.
    std::function<void(const std::string& why, const std::string& sender)> onBadPacket;
    // The port bound (useful when opened on port 0).
    int port() const { return port_; }

private:
    struct Client {
        int fd = -1;
        std::string sender;
        std::vector<uint8_t> buffer;
        int64_t connectedMs = 0, lastPacketMs = 0;  // the thread's steady clock
        bool sentBytes = false, sentPacket = false;
    };
    struct Item {
        enum Kind { Message, Bad, Dropped, Refused, Idle } kind;
        OscMessage message;
        std::string why;
    };
    void loop();
    void packet(const uint8_t* data, std::size_t size, const std::string& sender, bool tcp);
    void push(Item item);
    bool readClient(Client& c, int64_t nowMs);  // false: the client is gone
    bool accept(int64_t nowMs);                 // false: no connection was waiting

    int udp_ = -1, tcp_ = -1, wakeRead_ = -1, wakeWrite_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> dropped_{0};
    uint64_t droppedTold_ = 0;  // the window thread's
    std::mutex mutex_;
    std::deque<Item> queue_;
    std::vector<Client> clients_;  // the thread's alone
};

class UdpDatagramListener : public DatagramListener {
public:
    static constexpr std::size_t kQueueLimit = 256;

    ~UdpDatagramListener() override { close(); }
    bool open(const ListenAddress& where, std::string& error) override;
    void close() override;
    void deliverQueued() override;
    uint64_t dropped() const override { return dropped_; }

private:
    void loop();
    bool joinGroup(const ListenAddress& where, std::string& error);  // this->group
    int fd_ = -1, groupFd_ = -1, wakeRead_ = -1, wakeWrite_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> dropped_{0};
    std::mutex mutex_;
    std::deque<Datagram> queue_;
};

}  // namespace lumivex
