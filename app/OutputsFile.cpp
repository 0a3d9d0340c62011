#include "app/OutputsFile.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "app/SettingsText.h"
#include "devices/DeviceRegistry.h"
#include "platform/Errors.h"

namespace lumivex {

namespace {
using namespace settingstext;
constexpr const char* kBlockKey = "output";
constexpr const char* kNewline = "\r\n";
constexpr const char* kUsb = "usb";
constexpr const char* kChannelKeys[3] = {"red", "green", "blue"};
// The known keys of a block, in the order a block writes them.
constexpr const char* kKeys[] = {"device",     "mac",         "unit",      "enabled",
                                 "red",        "green",       "blue",      "shift",
                                 "powerLimit", "scanGuardUs", "watchdogMs"};

// A key added to kKeys also needs a branch in take, a line in appendBlock and, if it has a range,
// a check in outputProblem. Without the branch its value would be accepted and silently dropped,
// since the key no longer counts as unknown.
bool isKnownKey(const std::string& key) {
    return std::any_of(std::begin(kKeys), std::end(kKeys),
                       [&key](const char* k) { return key == k; });
}

// A tab is taken inside a value the file keeps for another program, never in a name.
bool hasControlCharacter(const std::string& s, bool tabTaken = false) {
    return std::any_of(s.begin(), s.end(), [tabTaken](char c) {
        // Where char is signed, a byte from 0x80 up (part of a UTF-8 letter) is negative and would
        // pass for a control character; as unsigned it is let through.
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && !(tabTaken && c == '\t')) || u == 0x7F;
    });
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The kind that keeps its units' identity under the key (mac=, unit=).
const DeviceKind::Identity& identity(const std::string& key) {
    return deviceRegistry().withIdentity(key)->identity;
}

// Whether text names a converter whose kind keeps its identity under the key.
bool takesIdentity(const std::string& text, const std::string& key) {
    std::string error;
    const auto d = parseOutputDevice(text, error);
    const DeviceKind* k = d ? deviceRegistry().find(d->network.kind.name()) : nullptr;
    return k && k->identity.key == key;
}

// "is no Ether Dream": the output's converter is not of the kind the key is for.
std::string isNo(const std::string& key) { return " is no " + identity(key).unitNoun; }

// One block as it is read.
struct Block {
    std::string name;
    int line = 0;  // of its output= line
    OutputSettings output;
    std::set<std::string> given;     // the known keys read so far
    std::string damage;              // the first damage, a sentence; empty while it is whole
    std::vector<std::string> notes;  // values clamped or dropped, told when the block is read
    std::string text;                // its lines as they were, for keeping a damaged block
};

// The file read, with what writing keeps of it.
struct Parsed {
    OutputsFile file;
    std::string leading;  // lines before the first block that are neither blank nor comments
    std::string damaged;  // the skipped blocks, as they were
};

class Reader {
public:
    Parsed read(const std::string& text) {
        int lineNo = 0;
        for (const std::string& raw : lines(text)) {
            ++lineNo;
            where_ = std::string(kOutputsFileName) + " line " + std::to_string(lineNo);
            const std::string line = trim(raw);
            const auto eq = line.find('=');
            if (eq != std::string::npos && trim(line.substr(0, eq)) == kBlockKey) {
                // The open block has to be closed first: finish enters its name in names_, where
                // begin looks for a repeat, and begin then overwrites block_.
                finish();
                begin(trim(line.substr(eq + 1)), lineNo, raw);
                continue;
            }
            // Taken untrimmed and before blank lines, comments and damage are sorted out, so that
            // a damaged block can be written back line for line.
            if (block_) block_->text += raw + kNewline;
            if (line.empty() || line[0] == '#') continue;
            if (!block_) {
                // Comments have been passed over by now, so the header line that composed writes
                // is not kept here and does not double at each save.
                parsed_.leading += raw + kNewline;
                parsed_.file.problems.push_back(
                    where_ + ": " + quoted(line) +
                    " belongs to no output (a block begins with output=NAME); it is skipped");
                continue;
            }
            if (!block_->damage.empty()) continue;  // told once, at its first damage
            if (eq == std::string::npos) {
                damage(quoted(line) + " is not a key=value line");
                continue;
            }
            // Split at the first =, so a value may hold more of them: "note=a=b" is the key note
            // with the value a=b.
            const std::string key = trim(line.substr(0, eq));
            const std::string value = trim(line.substr(eq + 1));
            if (key.empty()) {
                damage(quoted(line) + " has no key before its =");
                continue;
            }
            // An unknown key is not entered in given, so one that repeats is kept each time
            // instead of damaging the block.
            if (!isKnownKey(key)) {
                // Kept for another program or a later version, as long as it can be written back.
                if (hasControlCharacter(key, true) || hasControlCharacter(value, true))
                    damage(quoted(line) + " has a control character");
                else
                    block_->output.unknown.emplace_back(key, value);
                continue;
            }
            if (!block_->given.insert(key).second) {
                damage(key + "= is given a second time in the block");
                continue;
            }
            take(key, value);
        }
        // The last block has no output= line after it to close it.
        finish();
        return std::move(parsed_);
    }

private:
    void begin(const std::string& name, int lineNo, const std::string& raw) {
        block_ = Block{};
        block_->name = name;
        block_->line = lineNo;
        block_->text = raw + kNewline;
        if (const std::string problem = outputNameProblem(name); !problem.empty())
            damage(problem);
        else if (names_.count(name))
            damage("a second output named " + quoted(name) + "; the first is kept");
        block_->output.name = name;
    }

    // The first reason stays, with the line it was met on; later calls change nothing. One damage
    // costs the whole block, since finish then lets none of its fields through.
    void damage(const std::string& why) {
        if (block_->damage.empty()) block_->damage = where_ + ": " + why;
    }

    // The block's end: read, or skipped and named.
    void finish() {
        if (!block_) return;
        Block& b = *block_;
        OutputSettings& o = b.output;
        if (b.damage.empty() && o.device.empty())
            b.damage = std::string(kOutputsFileName) + " line " + std::to_string(b.line) +
                       ": the output has no device= line";
        if (!b.damage.empty()) {
            parsed_.file.problems.push_back(b.damage + "; " +
                                            (b.name.empty()
                                                 ? std::string("its block is skipped")
                                                 : "the output " + quoted(b.name) + " is skipped"));
            parsed_.file.skipped.push_back(b.name);
            parsed_.file.skippedWhy.push_back(b.damage);
            parsed_.damaged += b.text;
        } else {
            const std::string told = std::string(kOutputsFileName) + " line " +
                                     std::to_string(b.line) + ": the output " + quoted(b.name);
            if (!o.mac.empty() && !takesIdentity(o.device, "mac")) {
                b.notes.push_back(told + isNo("mac") + ": its mac= is left out");
                o.mac.clear();
            }
            if (!o.unit.empty() && !takesIdentity(o.device, "unit")) {
                b.notes.push_back(told + isNo("unit") + ": its unit= is left out");
                o.unit.clear();
            }
            for (auto& note : b.notes) parsed_.file.problems.push_back(std::move(note));
            names_.insert(b.name);
            devices_.emplace(o.device, b.name);
            parsed_.file.outputs.push_back(std::move(o));
        }
        block_.reset();
    }

    // A whole number into lo..hi; a value beyond them is clamped and told.
    template <class T>
    void whole(T& target, const std::string& name, const std::string& value, long long lo,
               long long hi) {
        const auto v = wholeNumber(value);
        if (!v) {
            damage(name + ": " + quoted(value) + " is not a whole number");
            return;
        }
        // Clamped as long long, so the cast cannot wrap as long as T holds lo..hi. For shift=-15
        // with the range -10..10 the target becomes -10; that differs from the value read, and the
        // difference is what brings the note.
        target = static_cast<T>(std::clamp<long long>(*v, lo, hi));
        if (*v != static_cast<long long>(target))
            block_->notes.push_back(where_ + ": " + name + " " + quotedName(value) +
                                    " lies outside " + range(lo, hi) + ": " +
                                    std::to_string(target) + " is used");
    }

    void take(const std::string& key, const std::string& value) {
        OutputSettings& o = block_->output;
        ColourCalibration& c = o.colour;
        if (key == "device") {
            std::string error;
            const auto device = parseOutputDevice(value, error);
            if (!device) return damage("device: " + error);
            o.device = device->text();
            // Two outputs would fight over one converter, and share its projection zone.
            if (const auto it = devices_.find(o.device); it != devices_.end())
                return damage("the output " + quoted(it->second) + " plays " + quoted(o.device) +
                              " already; the first is kept");
        } else if (key == "mac" || key == "unit") {
            const DeviceKind::Identity& id = identity(key);
            if (!id.valid(value)) return damage(key + ": " + quoted(value) + " " + id.notOne);
            (key == "mac" ? o.mac : o.unit) = lower(value);
        } else if (key == "enabled") {
            const auto v = flag(value);
            if (!v) return damage("enabled: " + quoted(value) + " is not 0 or 1");
            o.enabled = *v;
        } else if (key == "shift") {
            whole(c.shift, key, value, -ColourCalibration::kMaxShift, ColourCalibration::kMaxShift);
        } else if (key == "powerLimit") {
            whole(c.powerLimit, key, value, 0, ColourCalibration::kMaxPowerLimit);
        } else if (key == "scanGuardUs") {
            whole(o.scanGuardUs, key, value, 0, OutputSettings::kMaxScanGuardUs);
        } else if (key == "watchdogMs") {
            whole(o.watchdogMs, key, value, 0, OutputSettings::kMaxWatchdogMs);
        } else {
            for (std::size_t k = 0; k < 3; ++k)
                if (key == kChannelKeys[k]) return channel(c.channels[k], key, value);
        }
    }

    // GAIN,MINIMUM,BLANK
    void channel(ColourCalibration::Channel& target, const std::string& key,
                 const std::string& value) {
        std::array<std::string, 3> parts;
        // n ends as the number of commas passed: "100,0,0" leaves by the break with n = 2, "100,0"
        // with n = 1, and "1,2,3,4" runs the loop out with n = 3. So n == 2 means exactly three
        // parts.
        std::size_t start = 0, n = 0;
        for (; n < 3; ++n) {
            const auto comma = value.find(',', start);
            parts[n] =
                trim(value.substr(start, comma == std::string::npos ? comma : comma - start));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        bool ok = n == 2;
        // All three are checked before whole sees one, so a bad part is told with the form the
        // entire value should have.
        for (const auto& p : parts) ok = ok && wholeNumber(p).has_value();
        if (!ok)
            return damage(key + ": " + quoted(value) +
                          " is not GAIN,MINIMUM,BLANK (three whole numbers)");
        ColourCalibration::Channel read;
        whole(read.gain, key + " gain", parts[0], 0, ColourCalibration::kMaxGain);
        whole(read.minimum, key + " minimum", parts[1], 0, ColourCalibration::kMaxLevel);
        whole(read.blank, key + " blank", parts[2], 0, ColourCalibration::kMaxLevel);
        target = read;
    }

    Parsed parsed_;
    std::optional<Block> block_;
    std::set<std::string> names_;                 // of the outputs read
    std::map<std::string, std::string> devices_;  // of the outputs read: the output's name
    std::string where_;
};

void appendBlock(std::string& out, const OutputSettings& o) {
    auto line = [&out](const std::string& key, const std::string& value) {
        out += key + "=" + value + kNewline;
    };
    std::string error;
    const auto device = parseOutputDevice(o.device, error);
    line(kBlockKey, o.name);
    // The text as it stands is used for a device that does not parse: writeOutputs refuses such an
    // output beforehand, but outputsText does not check.
    line("device", device ? device->text() : o.device);
    // Left out when empty, because a mac= or unit= line without a value would read back as damage
    // to the block.
    if (!o.mac.empty()) line("mac", o.mac);
    if (!o.unit.empty()) line("unit", o.unit);
    line("enabled", o.enabled ? "1" : "0");
    for (std::size_t k = 0; k < 3; ++k) {
        const auto& ch = o.colour.channels[k];
        line(kChannelKeys[k], std::to_string(ch.gain) + "," + std::to_string(ch.minimum) + "," +
                                  std::to_string(ch.blank));
    }
    line("shift", std::to_string(o.colour.shift));
    line("powerLimit", std::to_string(o.colour.powerLimit));
    line("scanGuardUs", std::to_string(o.scanGuardUs));
    line("watchdogMs", std::to_string(o.watchdogMs));
    for (const auto& [key, value] : o.unknown) line(key, value);
}

std::string header() {
    return std::string("# Lumivex: the outputs that play at once, one block each") + kNewline;
}

// outputsText with what a file kept: its lines outside every block first (so that they stay
// outside), its damaged blocks last.
std::string composed(const std::vector<OutputSettings>& outputs, const Parsed& kept) {
    std::string out = header() + kept.leading;
    for (const auto& o : outputs) {
        out += kNewline;
        appendBlock(out, o);
    }
    // When the file is read again, this marker line falls to the last good block, or before every
    // block if there is none. Neither keeps its comments, so the marker does not pile up from save
    // to save.
    if (!kept.damaged.empty())
        out += std::string(kNewline) +
               "# Blocks that could not be read, kept as they were:" + kNewline + kept.damaged;
    return out;
}
}  // namespace

std::string outputsPath(const std::string& startDirectory) {
    return startDirectory + "/" + kOutputsFileName;
}

std::string OutputDevice::text() const {
    switch (kind) {
        case Kind::Network:
            return network.text();
        case Kind::EasyLase:
            return kUsb;
        case Kind::Virtual:
            return network.text();
    }
    return {};
}

std::optional<OutputDevice> parseOutputDevice(const std::string& text, std::string& error) {
    OutputDevice d;
    if (text == kUsb) {
        d.kind = OutputDevice::Kind::EasyLase;
        return d;
    }
    const DeviceRegistry& registry = deviceRegistry();
    if (const DeviceKind* k = registry.claiming(text); k && k->bus == DeviceBus::None) {
        // No hardware: the file quotes its text as it quotes every value.
        auto device = registry.parse(text, error, true, quoted(text));
        if (!device) return std::nullopt;
        d.kind = OutputDevice::Kind::Virtual;
        d.name = device->host;
        d.network = std::move(*device);
        return d;
    }
    if (!namesNetworkDevice(text)) {
        std::vector<std::string> forms = registry.forms(false);
        forms.push_back(kUsb);
        for (const std::string& form : registry.forms(true)) forms.push_back(form);
        error = quoted(text) + " names no converter (" + alternatives(forms) + ")";
        return std::nullopt;
    }
    auto network = parseNetworkDevice(text, error);
    if (!network) return std::nullopt;
    d.kind = OutputDevice::Kind::Network;
    d.network = std::move(*network);
    return d;
}

std::string outputNameProblem(const std::string& name) {
    if (name.empty()) return "the output has no name (output=NAME)";
    // The reader trims what follows output=, so such a name would come back changed.
    if (name != trim(name)) return "the name " + quoted(name) + " begins or ends with a blank";
    if (hasControlCharacter(name)) return "the name " + quoted(name) + " has a control character";
    if (name.size() > kMaxOutputName)
        return "the name " + quoted(name) + " is longer than " + std::to_string(kMaxOutputName) +
               " characters";
    return {};
}

std::string outputProblem(const OutputSettings& o) {
    if (std::string p = outputNameProblem(o.name); !p.empty()) return p;
    const std::string of = "the output " + quoted(o.name);
    std::string error;
    if (!parseOutputDevice(o.device, error)) return of + ": " + error;
    for (const auto& [key, value] : {std::pair<std::string, const std::string&>{"mac", o.mac},
                                     std::pair<std::string, const std::string&>{"unit", o.unit}}) {
        const DeviceKind::Identity& id = identity(key);
        if (!value.empty() &&
            (!id.valid(value) || value != lower(value) || !takesIdentity(o.device, key)))
            return of + ": " + quoted(value) + " is not " + id.article + " " + id.unitNoun + "'s " +
                   id.noun + " in lower case";
    }
    auto outside = [&of](const std::string& what, long long v, long long lo, long long hi) {
        return v < lo || v > hi
                   ? of + ": " + what + " " + std::to_string(v) + " lies outside " + range(lo, hi)
                   : std::string();
    };
    std::vector<std::string> found;
    const ColourCalibration& c = o.colour;
    for (std::size_t k = 0; k < 3; ++k) {
        const std::string key = kChannelKeys[k];
        found.push_back(outside(key + " gain", c.channels[k].gain, 0, ColourCalibration::kMaxGain));
        found.push_back(
            outside(key + " minimum", c.channels[k].minimum, 0, ColourCalibration::kMaxLevel));
        found.push_back(
            outside(key + " blank", c.channels[k].blank, 0, ColourCalibration::kMaxLevel));
    }
    found.push_back(
        outside("shift", c.shift, -ColourCalibration::kMaxShift, ColourCalibration::kMaxShift));
    found.push_back(outside("powerLimit", c.powerLimit, 0, ColourCalibration::kMaxPowerLimit));
    found.push_back(outside("scanGuardUs", o.scanGuardUs, 0, OutputSettings::kMaxScanGuardUs));
    found.push_back(outside("watchdogMs", o.watchdogMs, 0, OutputSettings::kMaxWatchdogMs));
    for (const auto& f : found)
        if (!f.empty()) return f;
    for (const auto& [key, value] : o.unknown) {
        if (key.empty() || key != trim(key) || key[0] == '#' ||
            key.find('=') != std::string::npos || hasControlCharacter(key, true) ||
            isKnownKey(key) || key == kBlockKey)
            return of + ": " + quoted(key) + " cannot be a key of the file";
        if (value != trim(value) || hasControlCharacter(value, true))
            return of + ": the value of " + quoted(key) +
                   " has a control character or blanks around it";
    }
    return {};
}

// Drops the raw lines that Reader kept; writeOutputs needs them and so calls Reader itself.
OutputsFile parseOutputs(const std::string& text) { return Reader().read(text).file; }

std::string outputsText(const std::vector<OutputSettings>& outputs) {
    return composed(outputs, Parsed{});
}

OutputsFile readOutputs(FileSystem& files, const std::string& startDirectory) {
    const std::string path = outputsPath(startDirectory);
    if (!files.exists(path)) return {};
    try {
        return parseOutputs(files.readFile(path));
    } catch (const OperatorError& e) {
        OutputsFile file;
        file.problems.push_back(std::string("The outputs could not be read: ") + e.what());
        return file;
    }
}

bool writeOutputs(FileSystem& files, const std::string& startDirectory,
                  const std::vector<OutputSettings>& outputs, std::string& error) {
    // Names and converters are compared over the entire list before the file is touched, so a
    // refusal leaves it as it was.
    std::set<std::string> names, devices;
    for (const auto& o : outputs) {
        if (std::string p = outputProblem(o); !p.empty()) {
            error = "The outputs were not saved: " + p;
            return false;
        }
        if (!names.insert(o.name).second) {
            error = "The outputs were not saved: two are named " + quoted(o.name);
            return false;
        }
        std::string unused;
        // Dereferenced without a test because outputProblem, just above, has turned away a device
        // that does not parse.
        if (!devices.insert(parseOutputDevice(o.device, unused)->text()).second) {
            error = "The outputs were not saved: two play " + quoted(o.device);
            return false;
        }
    }
    const std::string path = outputsPath(startDirectory);
    // Reading and writing share one try: if the present file cannot be read the save is refused,
    // since writing anyway would lose the damaged blocks it holds.
    try {
        // What the present file holds beyond the outputs read from it stays.
        const Parsed kept = files.exists(path) ? Reader().read(files.readFile(path)) : Parsed{};
        // Good blocks come from outputs alone: one that is missing there disappears from the file,
        // and comments inside good blocks are not carried over.
        files.writeFileSafely(path, composed(outputs, kept));
    } catch (const OperatorError& e) {
        error = std::string("The outputs were not saved: ") + e.what();
        return false;
    }
    return true;
}

}  // namespace lumivex
