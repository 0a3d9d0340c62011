#include "platform/linux/DirectPort.h"

#include <cerrno>
#include <cstring>

#include "platform/linux/ParportList.h"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define LUMIVEX_HAVE_IOPERM 1
#endif

namespace lumivex {

std::unique_ptr<DirectPort> DirectPort::open(int base, std::string& error,
                                             const std::string& procRoot) {
#ifdef LUMIVEX_HAVE_IOPERM
    if (!findParallelPort(base, procRoot)) {
        error = "No parallel port at address " + std::to_string(base) + " is known to the system";
        return nullptr;
    }
    if (::ioperm(static_cast<unsigned long>(base), 3, 1) != 0) {
        error =
            "No permission for port I/O at " + std::to_string(base) + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<DirectPort>(new DirectPort(base));
#else
    (void)base;
    (void)procRoot;
    error = "Direct port I/O is not available on this processor";
    return nullptr;
#endif
}

DirectPort::~DirectPort() {
#ifdef LUMIVEX_HAVE_IOPERM
    ::ioperm(static_cast<unsigned long>(base_), 3, 0);
#endif
}

void DirectPort::PortOut(uint16_t port, uint8_t value) {
#ifdef LUMIVEX_HAVE_IOPERM
    if (port == base_ || port == base_ + 2) outb(value, port);
#else
    (void)port;
    (void)value;
#endif
}

}  // namespace lumivex
