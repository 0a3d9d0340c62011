#pragma once
// The trace of the script console: one line per event that reached a converter, the serial
// line or the operator, buffered so that tracing a fast output costs little.
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace lumivex {

class Trace {
public:
    // path "-" writes to standard output. Throws SystemError when the file cannot be created.
    explicit Trace(const std::string& path);
    ~Trace();
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

    void portOut(uint16_t port, uint8_t value);
    void usbFrame(uint16_t rate, const uint8_t* bytes, int32_t length);
    void usbTtl(uint16_t word);
    void usbStop() { line("usb-stop"); }
    void rts(bool on) { line(on ? "rts 1" : "rts 0"); }
    void message(const std::string& text, const std::string& answer);
    void print(const std::string& name, const std::string& value);
    void line(const std::string& text);
    void flush();
    // For a dying program (a crash signal's handler): writes what the buffer holds with plain
    // system calls and the line "signal N", and from then on every event straight to the file,
    // unbuffered, so that the park that follows is in the trace too. Async-signal-safe.
    void emergencyFlush(int sig) noexcept;
    // The line "signal N": the program was asked by a signal to end.
    void signal(int sig);

private:
    void append(const char* s, size_t n);
    std::FILE* out_;
    bool owned_;
    int fd_;
    std::string buffer_;
    // The output watchdog's park writes from a thread of its own while the window thread stands.
    std::mutex mutex_;
    volatile bool direct_ = false;
};

}  // namespace lumivex
