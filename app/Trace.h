#pragma once
// The trace of the script console: one line per event that reached a converter, the serial
// line or the operator, buffered so that tracing a fast output costs little.
#include <cstdint>
#include <cstdio>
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

private:
    void append(const char* s, size_t n);
    std::FILE* out_;
    bool owned_;
    std::string buffer_;
};

}  // namespace lumivex
