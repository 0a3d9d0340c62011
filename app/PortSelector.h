#pragma once
// Chooses the port back end: a real parallel port (ppdev, or direct I/O for root on x86) at the
// port base, or the virtual converter when none can be opened. The port panel's hint names the
// back end in use; a message box appears only when a port the operator asked for fails.
#include <functional>
#include <memory>
#include <string>

#include "output/VirtualConverter.h"
#include "platform/Platform.h"
#include "platform/PortRouter.h"
#include "platform/controls/Panel.h"

namespace lumivex {

class PortSelector {
public:
    using Opener = std::function<std::unique_ptr<PortOutput>(const std::string& kind, int base,
                                                             std::string& error)>;

    // kind: "virtual", "ppdev", "direct", or "" to try ppdev and fall back quietly.
    PortSelector(PortRouter& router, VirtualConverter& virtualConverter, Opener opener,
                 Dialogs& dialogs, Panel& portPanel, std::string kind)
        : router_(router),
          virtual_(virtualConverter),
          opener_(std::move(opener)),
          dialogs_(dialogs),
          panel_(portPanel),
          kind_(std::move(kind)) {}

    // Opens the back end for a port base; 999 (the USB converter) keeps the current one idle.
    void select(int base);
    const std::string& kind() const { return kind_; }
    // Releases a real port and leaves the virtual converter at the current base (while a
    // network converter carries the output, and after it failed).
    void useVirtualConverter() { useVirtual(virtual_.base()); }

private:
    void useVirtual(int base);
    PortRouter& router_;
    VirtualConverter& virtual_;
    Opener opener_;
    Dialogs& dialogs_;
    Panel& panel_;
    std::string kind_;
    std::unique_ptr<PortOutput> real_;
};

}  // namespace lumivex
