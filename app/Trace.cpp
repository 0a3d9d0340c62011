/*
 * Turns each event into a text line and gathers the lines in a buffer, which goes to the file
 * descriptor when it reaches 64 KiB, on flush and in the destructor. The event methods format
 * their text and end in append, where a mutex guards the buffer. After emergencyFlush the direct
 * flag sends appended text straight to the descriptor, without lock or buffer, and flush has
 * nothing left to do.
 */
#include "app/Trace.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Errors.h"

namespace lumivex {

Trace::Trace(const std::string& path) : out_(stdout), owned_(false) {
    if (path != "-") {
        out_ = std::fopen(path.c_str(), "wb");
        if (!out_)
            throw SystemError("Cannot create the trace \"" + path + "\": " + std::strerror(errno));
        // Set only after a successful open, so the destructor does not close standard output.
        owned_ = true;
    }
    fd_ = fileno(out_);
    buffer_.reserve(1 << 16);
}

Trace::~Trace() {
    flush();
    if (owned_) std::fclose(out_);
}

namespace {
void writeAll(int fd, const char* s, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, s, n);
        // A signal can interrupt the call before any byte is written, so the same piece is tried
        // again.
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        // write may take fewer bytes than asked; the loop goes on behind those it took.
        s += w;
        n -= static_cast<size_t>(w);
    }
}
}  // namespace

void Trace::append(const char* s, size_t n) {
    if (direct_) {
        writeAll(fd_, s, n);
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    buffer_.append(s, n);
    if (buffer_.size() >= (1 << 16)) {
        writeAll(fd_, buffer_.data(), buffer_.size());
        buffer_.clear();
    }
}

void Trace::flush() {
    if (direct_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    std::fflush(out_);  // anything else written to the same stream comes first
    writeAll(fd_, buffer_.data(), buffer_.size());
    buffer_.clear();
}

void Trace::signal(int sig) { line("signal " + std::to_string(sig)); }

void Trace::emergencyFlush(int sig) noexcept {
    if (direct_) return;
    // The window thread may have died holding the lock: the buffer is written all the same.
    const bool locked = mutex_.try_lock();
    // From here on append bypasses the mutex, which a stopped thread may hold for good.
    direct_ = true;
    // The trace writes with plain system calls, so nothing of it waits in stdio's buffers.
    writeAll(fd_, buffer_.data(), buffer_.size());
    buffer_.clear();
    if (locked) mutex_.unlock();
    char text[16] = "signal ";
    int n = 7;
    // Signal 11 gives two digits, signal 6 skips this one. std::to_string could allocate, which a
    // signal handler must not do.
    if (sig >= 10) text[n++] = static_cast<char>('0' + sig / 10 % 10);
    text[n++] = static_cast<char>('0' + sig % 10);
    text[n++] = '\n';
    writeAll(fd_, text, static_cast<size_t>(n));
}

void Trace::portOut(uint16_t port, uint8_t value) {
    // Formatted by hand: a crash signal's park is traced through here.
    char buf[16];
    int n = 0;
    // The digits come lowest first and are turned round: 956 is held as 6, 5, 9. The do-while
    // gives 0 its one digit. The longest line, "out 65535 255" with its newline, takes 14 of the
    // 16 bytes.
    auto put = [&](unsigned v) {
        char digits[5];
        int k = 0;
        do {
            digits[k++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v);
        while (k) buf[n++] = digits[--k];
    };
    buf[n++] = 'o';
    buf[n++] = 'u';
    buf[n++] = 't';
    buf[n++] = ' ';
    put(port);
    buf[n++] = ' ';
    put(value);
    buf[n++] = '\n';
    append(buf, static_cast<size_t>(n));
}

void Trace::line(const std::string& text) {
    append(text.data(), text.size());
    append("\n", 1);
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
        // CR LF counts as one break and is written as a single \n escape, so a message of several
        // lines stays one trace line.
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
