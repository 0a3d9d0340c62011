// Fuzz target: any bytes as one OSC packet from the network, read by liblo as the listener reads
// it, then each message carried out through the controls. It must read or refuse, never crash,
// hang or leak, never open a message box, and never reach what remote control may not (Exit).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "RemoteFuzzRig.h"
#include "platform/linux/RemoteListeners.h"

using namespace lumivex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static RemoteFuzzRig* rig = new RemoteFuzzRig(DmxProtocol::ArtNet);
    std::vector<OscMessage> messages;
    std::string why;
    if (readOscPacket(data, size, "127.0.0.1", messages, why)) {
        for (const OscMessage& m : messages) rig->app.guarded([&] { rig->app.remote.osc(m); });
    } else {
        rig->app.remote.badPacket(why, "127.0.0.1");
    }
    // Exit is the operator's alone: no remote may reach it.
    if (rig->events.quitRequested()) std::abort();
    rig->settle();
    return 0;
}
