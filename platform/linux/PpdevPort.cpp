#include "platform/linux/PpdevPort.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/ParportList.h"

namespace lumivex {

std::unique_ptr<PpdevPort> PpdevPort::open(int base, std::string& error,
                                           const std::string& procRoot,
                                           const std::string& devPrefix) {
    auto port = findParallelPort(base, procRoot);
    if (!port) {
        error = "No parallel port at address " + std::to_string(base) + " is known to the system";
        return nullptr;
    }
    const std::string device = devPrefix + std::to_string(port->number);
    int fd = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        error = "Cannot open " + device + ": " + std::strerror(errno);
        return nullptr;
    }
    if (::ioctl(fd, PPCLAIM) != 0) {
        error = "Cannot claim " + device + ": " + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<PpdevPort>(new PpdevPort(fd, base, device));
}

PpdevPort::~PpdevPort() {
    ::ioctl(fd_, PPRELEASE);
    ::close(fd_);
}

void PpdevPort::PortOut(uint16_t port, uint8_t value) {
    unsigned char v = value;
    if (port == base_)
        ::ioctl(fd_, PPWDATA, &v);
    else if (port == base_ + 2)
        ::ioctl(fd_, PPWCONTROL, &v);
}

}  // namespace lumivex
