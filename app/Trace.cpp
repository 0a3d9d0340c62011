#include "app/Trace.h"

#include <cerrno>
#include <cstring>

#include "platform/Errors.h"

namespace lumivex {

Trace::Trace(const std::string& path) : out_(stdout), owned_(false) {
    if (path != "-") {
        out_ = std::fopen(path.c_str(), "wb");
        if (!out_)
            throw SystemError("Cannot create the trace \"" + path + "\": " + std::strerror(errno));
        owned_ = true;
    }
    buffer_.reserve(1 << 16);
}

Trace::~Trace() {
    flush();
    if (owned_) std::fclose(out_);
}

void Trace::append(const char* s, size_t n) {
    buffer_.append(s, n);
    if (buffer_.size() >= (1 << 16)) flush();
}

void Trace::flush() {
    if (!buffer_.empty()) std::fwrite(buffer_.data(), 1, buffer_.size(), out_);
    buffer_.clear();
    std::fflush(out_);
}

void Trace::line(const std::string& text) {
    append(text.data(), text.size());
    append("\n", 1);
}

void Trace::portOut(uint16_t port, uint8_t value) {
    char buf[32];
    int n = std::snprintf(buf, sizeof buf, "out %u %u\n", static_cast<unsigned>(port),
                          static_cast<unsigned>(value));
    append(buf, static_cast<size_t>(n));
}

void Trace::usbFrame(uint16_t rate, const uint8_t* bytes, int32_t length) {
    static const char* hex = "0123456789ABCDEF";
    std::string s = "usb-frame " + std::to_string(rate) + " " + std::to_string(length) + " ";
    for (int32_t i = 0; i < length; ++i) {
        s.push_back(hex[bytes[i] >> 4]);
        s.push_back(hex[bytes[i] & 15]);
    }
    line(s);
}

void Trace::usbTtl(uint16_t word) { line("usb-ttl " + std::to_string(word)); }

void Trace::message(const std::string& text, const std::string& answer) {
    std::string s;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            s += "\\n";
            ++i;
        } else if (text[i] == '\n' || text[i] == '\r') {
            s += "\\n";
        } else {
            s.push_back(text[i]);
        }
    }
    line("message " + s + " -> " + answer);
}

void Trace::print(const std::string& name, const std::string& value) { line(name + "=" + value); }

}  // namespace lumivex
