#include "platform/linux/TtySerialPort.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace lumivex {

std::vector<std::string> TtySerialPort::machineSerialDevices(const std::string& dev) {
    std::vector<std::string> usb, builtin;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dev, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("ttyUSB", 0) == 0 || name.rfind("ttyACM", 0) == 0)
            usb.push_back(it->path().string());
    }
    std::sort(usb.begin(), usb.end());
    for (int i = 0; i < 4; ++i) builtin.push_back(dev + "/ttyS" + std::to_string(i));
    usb.insert(usb.end(), builtin.begin(), builtin.end());
    return usb;
}

TtySerialPort::TtySerialPort() : devices_(machineSerialDevices()) {}

std::string TtySerialPort::devicePath() const {
    if (number_ < 1 || number_ > static_cast<int>(devices_.size())) return {};
    return devices_[static_cast<size_t>(number_ - 1)];
}

void TtySerialPort::setPortNumber(int n) {
    if (n == number_) return;
    const bool wasOpen = isOpen();
    close();
    number_ = n;
    if (wasOpen) open();
}

bool TtySerialPort::open() {
    if (isOpen()) return true;
    const std::string path = devicePath();
    if (path.empty()) {
        error_ = "There is no serial port " + std::to_string(number_);
        return false;
    }
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        error_ = "Cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    termios t{};
    if (::tcgetattr(fd_, &t) == 0) {
        ::cfmakeraw(&t);
        ::cfsetspeed(&t, B9600);  // the fog trigger sends no data; the speed is kept for form
        t.c_cflag |= CSTOPB | CLOCAL | CREAD;  // 8 data bits, no parity, 2 stop bits
        t.c_cflag &= ~static_cast<tcflag_t>(PARENB);
        ::tcsetattr(fd_, TCSANOW, &t);
    }
    line_ = !rts_;  // make the first drive happen
    if (!driveLine()) {
        error_ = path + " cannot carry the RTS line: " + std::strerror(errno);
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    return true;
}

void TtySerialPort::close() {
    if (fd_ < 0) return;
    if (line_) {
        rts_ = false;
        driveLine();
        rts_ = true;  // the setting stays for the next opening
    }
    ::close(fd_);
    fd_ = -1;
    if (line_ && onRtsChange) onRtsChange(false);
    line_ = false;
}

bool TtySerialPort::driveLine() {
    int bit = TIOCM_RTS;
    if (::ioctl(fd_, rts_ ? TIOCMBIS : TIOCMBIC, &bit) != 0) return false;
    if (line_ != rts_) {
        line_ = rts_;
        if (onRtsChange) onRtsChange(line_);
    }
    return true;
}

void TtySerialPort::setRts(bool on) {
    rts_ = on;
    if (isOpen()) driveLine();
}

}  // namespace lumivex
