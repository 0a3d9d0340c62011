#pragma once
// Remote control from the network: OSC messages (a tablet, a media server) and DMX datagrams
// (a lighting desk's Art-Net or sACN). The listeners receive on threads of their own and only
// queue what arrived; the window thread takes the queue whenever it processes events, so every
// handler still runs there. Nothing here is trusted: the core decodes and checks every message.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lumivex {

// One OSC argument as the sender typed it: i (int32), h (int64), f (float32), d (float64),
// s/S (text), c (a character, in i), T/F (true, false), N/I (nil, impulse; no value).
struct OscArg {
    char type = 'N';
    int64_t i = 0;
    double f = 0;
    std::string s;
};

// A decoded OSC message and who sent it (the sender's numeric address, empty when unknown).
struct OscMessage {
    std::string address;
    std::vector<OscArg> args;
    std::string sender;
    bool tcp = false;
};

// One UDP datagram as received (at most kMaxBytes kept), and its sender's numeric address.
struct Datagram {
    static constexpr std::size_t kMaxBytes = 1500;
    std::vector<uint8_t> bytes;
    std::string sender;
};

// Where a listener listens: the numeric address of one interface ("127.0.0.1" by default,
// "0.0.0.0" for all), and the port.
struct ListenAddress {
    std::string host = "127.0.0.1";
    int port = 0;
};

// The senders heard: every one when the list is empty, else those listed (numeric addresses);
// none at all while nobody is set (a damaged list never opens to every sender).
struct SenderList {
    std::vector<std::string> addresses;
    bool nobody = false;
    bool admits(const std::string& sender) const {
        if (nobody) return false;
        if (addresses.empty()) return true;
        for (const std::string& a : addresses)
            if (a == sender) return true;
        return false;
    }
};

// The OSC server: one port number for UDP and TCP.
class OscListener {
public:
    virtual ~OscListener() = default;
    // Starts listening; false with the reason in error when the port cannot be had.
    virtual bool open(const ListenAddress& where, std::string& error) = 0;
    virtual void close() = 0;
    // On the window thread: hands the queued messages to onMessage, and tells onTcpDropped once
    // for each TCP client that went away.
    virtual void deliverQueued() = 0;
    // Messages dropped because the queue was full (a flood), since opening.
    virtual uint64_t dropped() const = 0;
    std::function<void(const OscMessage&)> onMessage;
    // Told on the listener's own thread of every message as it arrives, before it is queued
    // (BLACKOUT and Stop act from there at once); set before open().
    std::function<void(const OscMessage&)> onArrival;
    // A TCP client that had sent something went away (one that connected and closed without a
    // byte controlled nothing and is not told here).
    std::function<void(const std::string& sender)> onTcpDropped;
    // Set before open: the senders whose TCP connections are taken. Any other connection is
    // closed before anything of it is read and told to onTcpRefused with the reason, as is one
    // refused because every place is taken.
    SenderList tcpSenders;
    std::function<void(const std::string& sender, const std::string& why)> onTcpRefused;
    // A TCP client closed by the listener because it sent no packet for its idle time.
    std::function<void(const std::string& sender, int64_t idleMs)> onTcpIdle;
    // Told on the window thread, with how many, when messages were dropped from a full queue.
    std::function<void(uint64_t dropped)> onQueueFull;
};

// A UDP socket that takes datagrams (Art-Net, sACN).
class DatagramListener {
public:
    virtual ~DatagramListener() = default;
    virtual bool open(const ListenAddress& where, std::string& error) = 0;
    virtual void close() = 0;
    virtual void deliverQueued() = 0;
    virtual uint64_t dropped() const = 0;
    std::function<void(const Datagram&)> onDatagram;
    // The same as OscListener's: every datagram on the listener's thread, before it is queued.
    std::function<void(const Datagram&)> onArrival;
    // Opening also joins this IPv4 multicast group (numeric, e.g. sACN's "239.255.0.1") on the
    // interface of the listen address, and takes what is sent to the group on the same port;
    // empty: unicast only.
    std::string group;
};

}  // namespace lumivex
