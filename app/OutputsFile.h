#pragma once
// The outputs that play at once, kept in the program's outputs file 3.1-outputs.dat in the start
// directory (the settings file itself keeps its fixed lines; each output's projection zone is kept
// in 3.1-zones.dat under its converter's name).
//
// The file is readable text, one block per output. A block begins with the line "output=NAME"
// (the name the operator gave, unique in the file) and holds key=value lines:
//
//   output=Stage left
//   device=etherdream:10.0.0.5:7765   the converter, as --device names it:
//                                     etherdream:HOST[:PORT], idn:HOST[:PORT], helios[:NAME],
//                                     lasercube[:SERIAL], usb (the EasyLase), virtual[:NAME]
//   mac=aa:bb:cc:dd:ee:ff             an Ether Dream's MAC address (followed to a new address)
//   unit=01-0a1b2c3d4e5f              an IDN unit's ID (followed to a new address)
//   enabled=1                         0 or 1 (also no/yes, off/on, false/true)
//   red=100,0,0                       gain 0..100 %, minimum level 0..255, blank level 0..255
//   green=100,0,0
//   blue=100,0,0
//   shift=0                           points the colours lead (+) or trail (-), -10..10
//   powerLimit=100                    percent, 0..100
//   scanGuardUs=25000                 lit time in one cell, 0 (off)..1000000
//   watchdogMs=100                    0 (off)..10000
//
// Only output= and device= are needed; a key left out keeps its default (above). Blank lines
// and lines beginning with # are skipped. A value out of range is clamped and told. A damaged
// block (no device, a device that does not parse or that an output before it plays, a line that
// does not parse, a key given twice, an empty, unprintable or repeated name) is skipped and named,
// with the file's line and why; the other blocks are read. Keys this program does not know are
// kept, in order, and written back. Writing keeps the blocks it could not read, and lines outside
// every block, as they were.
#include <optional>
#include <string>
#include <vector>

#include "app/NetworkDevices.h"
#include "output/OutputSettings.h"
#include "platform/Platform.h"

namespace lumivex {

// The file's name and where it lies.
inline constexpr const char* kOutputsFileName = "3.1-outputs.dat";
std::string outputsPath(const std::string& startDirectory);

// An output's name has at most this many bytes.
inline constexpr std::size_t kMaxOutputName = 64;

// An output's converter as the outputs file and --device name it.
struct OutputDevice {
    enum class Kind {
        Network,   // a kind of the registry with hardware (NetworkDevices)
        EasyLase,  // "usb": the EasyLase USB converter
        Virtual    // a kind of the registry without hardware ("virtual[:NAME]")
    };
    Kind kind = Kind::Virtual;
    NetworkDevice network;  // Kind::Network and Kind::Virtual: the device
    std::string name;       // Kind::Virtual: its name, or empty

    // The name as the file writes it: "etherdream:10.0.0.5:7765", "usb", "virtual:left".
    std::string text() const;
};
// Parses a converter's name; on an error returns nullopt and sets error to a sentence.
std::optional<OutputDevice> parseOutputDevice(const std::string& text, std::string& error);

struct OutputsFile {
    std::vector<OutputSettings> outputs;  // in the file's order
    // What was skipped or clamped, one sentence each, naming the file's line.
    std::vector<std::string> problems;
    // The names of the blocks skipped as damaged, in the file's order (empty for a block
    // without a name), and for each where and why it is damaged.
    std::vector<std::string> skipped;
    std::vector<std::string> skippedWhy;
};

// Reads the text of an outputs file. Never throws.
OutputsFile parseOutputs(const std::string& text);
// The file's text for these outputs, every field written.
std::string outputsText(const std::vector<OutputSettings>& outputs);
// Reads the outputs file of the start directory. Never throws: a missing file has no outputs,
// one that cannot be read is one problem.
OutputsFile readOutputs(FileSystem& files, const std::string& startDirectory);
// Writes the outputs into the start directory's outputs file through a temporary file renamed
// over it, keeping the blocks of the present file that could not be read. Returns false with a
// sentence in error, the file left as it was, when an output would not read back as it is (see
// outputProblem), two share a name or a converter, or the file exists but cannot be read or cannot
// be written.
bool writeOutputs(FileSystem& files, const std::string& startDirectory,
                  const std::vector<OutputSettings>& outputs, std::string& error);

// Why a name cannot be an output's (empty, blanks around it, a control character, too long),
// or an empty text when it can.
std::string outputNameProblem(const std::string& name);
// Why the output would not be written and read back as it is: its name, its device, a value
// out of range, a MAC address or unit ID that is not one or not of its kind of converter, an
// unknown key that the file could not hold. Empty when it would.
std::string outputProblem(const OutputSettings& output);

}  // namespace lumivex
