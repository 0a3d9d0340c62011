// Fuzz target: any bytes as one Art-Net (artnet_fuzz) or sACN (sacn_fuzz) datagram from a
// lighting desk, parsed and carried out by the fixture through the controls. The parse must
// never read past the bytes given (AddressSanitizer sees it), crash or hang; a frame it accepts
// holds at most 512 levels, and no more than SacnSources::kMaxSources sources are ever kept.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "RemoteFuzzRig.h"
#include "remote/DmxPackets.h"

using namespace lumivex;

#ifndef FUZZ_SACN
constexpr DmxProtocol kProtocol = DmxProtocol::ArtNet;
#else
constexpr DmxProtocol kProtocol = DmxProtocol::Sacn;
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static RemoteFuzzRig* rig = new RemoteFuzzRig(kProtocol);
    const DmxFrame f =
        kProtocol == DmxProtocol::ArtNet ? parseArtDmx(data, size) : parseSacn(data, size);
    if (f.levels.size() > static_cast<size_t>(kMaxDmxSlots)) std::abort();
    if (f.kind == DmxFrame::Kind::Levels && f.levels.empty()) std::abort();
    rig->app.guarded([&] {
        rig->app.remote.datagram(Datagram{std::vector<uint8_t>(data, data + size), "127.0.0.1"});
    });
    rig->settle();
    if (rig->app.remote.sacnSources().count() > SacnSources::kMaxSources) std::abort();
    return 0;
}
