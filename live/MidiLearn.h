#pragma once
// MIDI learn: the operator binds a controller's CC or a pad's note to a slider, check box, radio
// button or button. "MIDI learn" on a control waits for the next Control Change or Note On; from
// then on that CC moves the control over its range (0..127 scaled, rounded half to even; a
// check box is on from 64) and that note clicks a button, toggles a check box or checks a radio
// button, always through the control itself, so its handler and the program's guards run as for
// a click. A bound note no longer chooses a show from the file list (its Note Off neither);
// unbound notes keep that meaning.
//
// The bindings are kept in a text file beside the settings file, one a line:
//   cc CHANNEL NUMBER CONTROL      or      note CHANNEL NUMBER CONTROL
// (channel 0..15, number 0..127). A line that cannot be read is left out and named.
//
// MIDI learn is remote control: only the controls of the remote's list (form/RemoteReach.h) can
// be learned, a line of the file that names another control is left out with the reason, and a
// binding of a control that would light a parked output does nothing while it is parked (the
// refusal is told through onRefused).
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "form/OutputState.h"
#include "form/TForm1.h"
#include "platform/Platform.h"

namespace lumivex {

struct MidiBinding {
    enum class Kind { Cc, Note };
    Kind kind = Kind::Cc;
    int channel = 0;
    int number = 0;
    std::string control;
    bool operator==(const MidiBinding&) const = default;
    // "CC 7 on channel 1 -> sb16", for the bindings window.
    std::string describe() const;
};

class MidiLearn {
public:
    MidiLearn(TForm1& form, OutputState& state, FileSystem& files)
        : form_(form), state_(state), files_(files) {}

    // Reads the bindings file (none there: no bindings) and keeps every change in it from now
    // on; returns what was left out ("'LINE' left out", with the reason where there is one).
    std::vector<std::string> useFile(const std::string& path);
    static constexpr const char* kFileName = "3.1-midi.dat";

    // Whether a control can be bound: a slider, arrows, check box, radio button or button that
    // remote control may reach.
    bool learnable(const std::string& control) const;
    // The next CC or Note On binds to control (replacing what that CC or note was bound to).
    void learn(const std::string& control);
    void cancel() {
        learning_.reset();
        learningNow_.store(false, std::memory_order_release);
    }
    const std::optional<std::string>& learning() const { return learning_; }

    // A channel message on the window thread; true when a binding or the learning took it.
    bool message(uint8_t status, uint8_t d1, uint8_t d2);

    // Any thread (the MIDI input's, as a message arrives): whether message() will click BLACKOUT
    // (BlackoutButton) or Stop (Button2) for this message (status, data 1, data 2 from the low
    // byte up), by the bindings as the window thread last changed them; so that the beam
    // parks at once, whatever the window thread is doing.
    enum class Emergency { None, Blackout, Stop };
    Emergency emergencyFor(std::uint32_t message) const;

    const std::vector<MidiBinding>& bindings() const { return bindings_; }
    void remove(std::size_t index);
    void clear() {
        bindings_.clear();
        publish();
    }

    std::string text() const;
    // Reads the file's text; what was left out is returned, as by useFile.
    std::vector<std::string> load(const std::string& text);

    // Told after every change of the bindings (to keep the file, to refresh the window).
    std::function<void()> onChanged;
    // Told when a binding was not carried out, with the reason.
    std::function<void(const std::string& why)> onRefused;

private:
    void changed();
    void apply(const MidiBinding& b, int value, bool noteOn);
    // Hands the bindings onto BLACKOUT and Stop to emergencyFor's threads.
    void publish();
    TForm1& form_;
    OutputState& state_;
    FileSystem& files_;
    std::string path_;
    std::optional<std::string> learning_;
    std::vector<MidiBinding> bindings_;
    mutable std::mutex emergencyMutex_;
    std::vector<MidiBinding> emergencyBindings_;  // under emergencyMutex_
    std::atomic<bool> learningNow_{false};
};

}  // namespace lumivex
