// Fuzz target: any bytes as one OSC packet from the network, read by liblo as the listener reads
// it, then each message carried out through the controls. It must read or refuse, never crash,
// hang or leak, and never open a message box.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "RemoteFuzzRig.h"
#include "platform/linux/RemoteListeners.h"

using namespace lumivex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static RemoteFuzzRig* rig = new RemoteFuzzRig(DmxProtocol::ArtNet);
    std::vector<OscMessage> messages;
    std::string why;
    if (readOscPacket(data, size, "127.0.0.1", messages, why)) {
        for (const OscMessage& m : messages) {
            // Quitting or a modal dialog would end or block the run, not test the decoder.
            if (m.address.find("Beenden") != std::string::npos) continue;
            rig->app.guarded([&] { rig->app.remote.osc(m); });
        }
    } else {
        rig->app.remote.badPacket(why, "127.0.0.1");
    }
    rig->settle();
    return 0;
}
