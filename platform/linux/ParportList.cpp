/*
 * Scans the kernel's parport folder for numbered ports and reads each one's base address.
 * findParallelPort repeats the scan on every call, so it sees the ports as they are now.
 */
#include "platform/linux/ParportList.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace lumivex {

std::vector<ParallelPort> listParallelPorts(const std::string& procRoot) {
    namespace fs = std::filesystem;
    std::vector<ParallelPort> ports;
    std::error_code ec;
    for (fs::directory_iterator it(procRoot, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Size 7 is the bare word "parport"; "parport0" passes and leaves the digits "0".
        if (name.rfind("parport", 0) != 0 || name.size() == 7) continue;
        const std::string digits = name.substr(7);
        if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        std::ifstream in(it->path() / "base-addr");
        long base = -1;
        // Only the first number in the file counts; a port without a readable, usable one is left
        // out.
        if (!(in >> base) || base < 0 || base > 65533) continue;
        ports.push_back({std::stoi(digits), static_cast<int>(base)});
    }
    // Directory order is arbitrary; sorting makes the lowest number win in findParallelPort.
    std::sort(ports.begin(), ports.end(), [](auto& a, auto& b) { return a.number < b.number; });
    return ports;
}

std::optional<ParallelPort> findParallelPort(int base, const std::string& procRoot) {
    for (const auto& p : listParallelPorts(procRoot))
        if (p.base == base) return p;
    return std::nullopt;
}

}  // namespace lumivex
