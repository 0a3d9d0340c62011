#pragma once
// The parallel ports the kernel knows, with their base addresses, read from
// /proc/sys/dev/parport/parportN/base-addr. Only these addresses are ever written to.
#include <optional>
#include <string>
#include <vector>

namespace lumivex {

struct ParallelPort {
    int number = 0;  // N of /dev/parportN
    int base = 0;    // I/O address of the data register
};

std::vector<ParallelPort> listParallelPorts(const std::string& procRoot = "/proc/sys/dev/parport");
std::optional<ParallelPort> findParallelPort(int base,
                                             const std::string& procRoot = "/proc/sys/dev/parport");

}  // namespace lumivex
