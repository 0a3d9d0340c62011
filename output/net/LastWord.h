#pragma once
// A stream's last word from a signal handler: the stop command a dying program (a crash, an end
// that the window thread does not answer) sends its converter over the stream's own socket,
// without the streamer, whose thread may be the one that crashed or may go on running.
//
// The streamer's thread brackets every send on the socket (beginSend/endSend) and tells after
// each how many bytes would complete the command the byte stream stands in, written as zeros
// (for a data command: dark points at the centre, or a count that ends it early). The handler
// takes the socket for good (waiting a moment for a send under way), completes that command
// with zeros, so that its stop is never read as part of a packet, then sends its last word.
// Once taken, the streamer sends nothing more, and leaves the socket open until it is said.
//
// Atomics, a bounded sleep and the platform's writer only: async-signal-safe throughout.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace lumivex {

class LastWord {
public:
    // Writes all of data to the socket with the handle within waitMs; async-signal-safe (the
    // platform's send() and poll()). False when it could not.
    using Writer = bool (*)(int handle, const std::uint8_t* data, std::size_t size, int waitMs);
    static void setWriter(Writer writer) { writer_.store(writer, std::memory_order_release); }

    // The streamer's thread. The socket's handle once connected, -1 before it is closed.
    void setHandle(int handle) { handle_.store(handle, std::memory_order_release); }
    // Before a send (or closing the socket): false once a handler has taken the socket; then
    // nothing may be sent on it and it must be left open.
    bool beginSend() {
        int idle = kIdle;
        return state_.compare_exchange_strong(idle, kSending, std::memory_order_acq_rel);
    }
    // After it: the zero bytes that complete the command the stream stands in (0 between
    // commands).
    void endSend(std::size_t restOfCommand) {
        rest_.store(restOfCommand, std::memory_order_relaxed);
        state_.store(kIdle, std::memory_order_release);
    }
    bool taken() const { return state_.load(std::memory_order_acquire) == kTaken; }
    // Whether the last word has been said: the handler is done with the socket, which may be
    // closed now (nothing is sent on it any more).
    bool said() const { return state_.load(std::memory_order_acquire) == kSaid; }
    std::size_t rest() const { return rest_.load(std::memory_order_relaxed); }

    // The handler: takes the socket, completes the command under way, sends `last`. False when
    // there is no socket or no writer, or the socket took nothing. Said once: a second call
    // does nothing.
    bool say(const std::uint8_t* last, std::size_t size, int waitMs = 50) {
        return say(last, size, nullptr, 0, waitMs);
    }
    // The same with a second message after the first (each sent whole).
    bool say(const std::uint8_t* last, std::size_t size, const std::uint8_t* then,
             std::size_t thenSize, int waitMs = 50);

    // The zero bytes that complete a command of `length` bytes of which `sent` went out, for a
    // protocol whose commands all are safe to complete with zeros; the streamer works out its
    // own when a zero would not end a command (a count, say).
    static std::size_t restOf(std::size_t length, std::size_t sent) {
        return sent == 0 || sent >= length ? 0 : length - sent;
    }

private:
    static constexpr int kIdle = 0, kSending = 1, kTaken = 2, kSaid = 3;
    std::atomic<int> state_{kIdle};
    std::atomic<int> handle_{-1};
    std::atomic<std::size_t> rest_{0};
    static inline std::atomic<Writer> writer_{nullptr};
};

}  // namespace lumivex
