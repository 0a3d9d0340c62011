#include "live/MidiLearn.h"

#include <algorithm>
#include <sstream>

#include "form/RemoteReach.h"
#include "show/TextLines.h"

namespace lumivex {

namespace {

// round(num / den), halves to the even neighbour, for num >= 0 and den > 0.
int roundHalfEven(long long num, long long den) {
    long long q = num / den, r = num % den;
    if (2 * r > den || (2 * r == den && q % 2 != 0)) ++q;
    return static_cast<int>(q);
}

}  // namespace

std::string MidiBinding::describe() const {
    return std::string(kind == Kind::Cc ? "CC " : "Note ") + std::to_string(number) +
           " on channel " + std::to_string(channel + 1) + " -> " + control;
}

std::vector<std::string> MidiLearn::useFile(const std::string& path) {
    path_ = path;
    if (!files_.exists(path)) {
        clear();
        return {};
    }
    return load(files_.readFile(path));
}

// The file is written whole through a temporary file, so a crash never leaves half of it.
void MidiLearn::changed() {
    publish();
    if (!path_.empty()) files_.writeFileSafely(path_, text());
    if (onChanged) onChanged();
}

bool MidiLearn::learnable(const std::string& control) const {
    const Control* c = form_.find(control);
    return c && remoteReach(control) &&
           (dynamic_cast<const Slider*>(c) || dynamic_cast<const UpDown*>(c) ||
            dynamic_cast<const CheckBox*>(c) || dynamic_cast<const RadioButton*>(c) ||
            dynamic_cast<const Button*>(c));
}

void MidiLearn::learn(const std::string& control) {
    if (!learnable(control)) return;
    learning_ = control;
    learningNow_.store(true, std::memory_order_release);
}

void MidiLearn::publish() {
    std::vector<MidiBinding> urgent;
    for (const MidiBinding& b : bindings_)
        if (b.control == "BlackoutButton" || b.control == "Button2") urgent.push_back(b);
    std::lock_guard<std::mutex> lock(emergencyMutex_);
    emergencyBindings_ = std::move(urgent);
}

MidiLearn::Emergency MidiLearn::emergencyFor(std::uint32_t message) const {
    const int status = message & 0xFF, d1 = (message >> 8) & 0x7F, d2 = (message >> 16) & 0x7F;
    const int type = status & 0xF0, channel = status & 0x0F;
    const bool cc = type == 0xB0, noteOn = type == 0x90 && d2 > 0;
    // A button clicks on a note on, or a CC from 64 up (see apply); a message that is learnt
    // clicks nothing.
    if (!(noteOn || (cc && d2 >= 64)) || learningNow_.load(std::memory_order_acquire))
        return Emergency::None;
    const MidiBinding::Kind kind = cc ? MidiBinding::Kind::Cc : MidiBinding::Kind::Note;
    std::lock_guard<std::mutex> lock(emergencyMutex_);
    for (const MidiBinding& b : emergencyBindings_)
        if (b.kind == kind && b.channel == channel && b.number == d1)
            return b.control == "BlackoutButton" ? Emergency::Blackout : Emergency::Stop;
    return Emergency::None;
}

bool MidiLearn::message(uint8_t status, uint8_t d1, uint8_t d2) {
    const int type = status & 0xF0, channel = status & 0x0F;
    const bool cc = type == 0xB0, noteOn = type == 0x90 && d2 > 0;
    const bool noteOff = type == 0x80 || (type == 0x90 && d2 == 0);
    if (!cc && !noteOn && !noteOff) return false;
    const MidiBinding::Kind kind = cc ? MidiBinding::Kind::Cc : MidiBinding::Kind::Note;
    if (learning_ && (cc || noteOn)) {
        MidiBinding b{kind, channel, d1 & 0x7F, *learning_};
        learning_.reset();
        learningNow_.store(false, std::memory_order_release);
        std::erase_if(bindings_, [&](const MidiBinding& o) {
            return o.kind == b.kind && o.channel == b.channel && o.number == b.number;
        });
        bindings_.push_back(b);
        changed();
        return true;
    }
    bool taken = false;
    // A copy: a handler may change the bindings (remove one from the window) while it runs.
    const std::vector<MidiBinding> now = bindings_;
    for (const MidiBinding& b : now) {
        if (b.kind != kind || b.channel != channel || b.number != (d1 & 0x7F)) continue;
        taken = true;
        if (cc || noteOn) apply(b, d2 & 0x7F, noteOn);
    }
    return taken;
}

void MidiLearn::apply(const MidiBinding& b, int value, bool noteOn) {
    Control* c = form_.find(b.control);
    if (!c) return;
    // What the message would set: a check box's new state, 1 for a click or a radio button.
    int would = 1;
    if (auto* box = dynamic_cast<CheckBox*>(c)) would = noteOn ? !box->checked() : value >= 64;
    if (const std::string why = remoteRefusal(b.control, would, state_.running == 1);
        !why.empty()) {
        if (onRefused) onRefused("MIDI " + b.describe() + ": " + why);
        return;
    }
    if (auto* s = dynamic_cast<Slider*>(c)) {
        if (!noteOn)
            c->scriptSet(s->min() + roundHalfEven(1LL * (s->max() - s->min()) * value, 127));
    } else if (auto* u = dynamic_cast<UpDown*>(c)) {
        if (!noteOn)
            c->scriptSet(u->min() + roundHalfEven(1LL * (u->max() - u->min()) * value, 127));
    } else if (auto* box = dynamic_cast<CheckBox*>(c)) {
        c->scriptSet(noteOn ? !box->checked() : value >= 64);
    } else if (dynamic_cast<RadioButton*>(c)) {
        if (noteOn || value >= 64) c->scriptSet(1);
    } else if (dynamic_cast<Button*>(c)) {
        if (noteOn || value >= 64) c->scriptClick();
    }
}

void MidiLearn::remove(std::size_t index) {
    if (index >= bindings_.size()) return;
    bindings_.erase(bindings_.begin() + static_cast<std::ptrdiff_t>(index));
    changed();
}

std::string MidiLearn::text() const {
    std::vector<std::string> lines;
    for (const MidiBinding& b : bindings_)
        lines.push_back(std::string(b.kind == MidiBinding::Kind::Cc ? "cc " : "note ") +
                        std::to_string(b.channel) + " " + std::to_string(b.number) + " " +
                        b.control);
    return joinLines(lines);
}

std::vector<std::string> MidiLearn::load(const std::string& text) {
    bindings_.clear();
    std::vector<std::string> bad;
    for (const std::string& line : splitLines(text)) {
        if (line.empty()) continue;
        std::istringstream in(line);
        std::string kind, control, rest;
        long long channel = -1, number = -1;
        if (!(in >> kind >> channel >> number >> control) || (in >> rest) ||
            (kind != "cc" && kind != "note") || channel < 0 || channel > 15 || number < 0 ||
            number > 127) {
            bad.push_back("'" + line + "' left out");
            continue;
        }
        if (!remoteReach(control)) {
            bad.push_back("'" + line + "' left out: " + remoteRefusal(control, 1, true));
            continue;
        }
        if (!learnable(control)) {
            bad.push_back("'" + line + "' left out: no control named '" + control + "'");
            continue;
        }
        MidiBinding b{kind == "cc" ? MidiBinding::Kind::Cc : MidiBinding::Kind::Note,
                      static_cast<int>(channel), static_cast<int>(number), control};
        if (std::find(bindings_.begin(), bindings_.end(), b) == bindings_.end())
            bindings_.push_back(b);
    }
    publish();
    return bad;
}

}  // namespace lumivex
