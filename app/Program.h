#pragma once
// The lumivex program: its command line, and the assembly of the application on simulated or
// real devices.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "remote/RemoteControl.h"

namespace lumivex {

struct ProgramOptions {
    std::optional<std::string> script;  // a file, or "-" for standard input
    std::optional<std::string> trace;   // a file, or "-" for standard output
    bool simulate = false;
    std::string device;                // "virtual", "ppdev", "direct" or "" (try ppdev)
    std::string network;               // a network converter ("etherdream:HOST[:PORT]", "idn:...")
    std::vector<std::string> outputs;  // each further network or USB DAC: an output for the run
    std::string easylaseLibrary;       // the EasyLase driver library to load, if any
    std::optional<std::string> show;   // a show to load at start
    bool help = false;                 // print the usage and end
    bool verbose = false;              // the libraries' own messages on standard error
    bool realTime = false;             // real-time scheduling while output plays
    // --convert IN OUT: converts between an ILDA frame file and a show, without a window.
    std::optional<std::pair<std::string, std::string>> convert;
    int ildaFormat = 5;
    // Remote control: --osc, --dmx, --dmx-loss, --osc-tcp-drop, --remote-listen, --remote-allow.
    RemoteSettings remote;
    // The remote options given (e.g. "--osc"): these stand in for the kept settings' own.
    std::vector<std::string> remoteGiven;
};

// What the program's command line takes, for --help and usage errors.
std::string usageText();

// Parses the arguments; on a usage error returns nullopt and sets error.
std::optional<ProgramOptions> parseOptions(const std::vector<std::string>& args,
                                           std::string& error);

// Runs the program; returns the exit status.
int runProgram(const ProgramOptions& options, int& argc, char** argv);

}  // namespace lumivex
