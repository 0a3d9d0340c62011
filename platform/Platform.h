#pragma once
// The narrow interfaces through which the core reaches the window toolkit, the clock, the
// converters and the other devices. Real back ends live in platform/linux and platform/qt;
// deterministic fakes on one virtual clock live in platform/sim.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/controls/Rgb.h"

namespace lumivex {

// The toolkit's "process pending events". Two call sites exist: a handler that does a finite
// piece of work lets events through (processMessages), and a loop that runs until the operator
// acts waits for him (pollOperator: the output run loop, point pacing, the Lissajous loop).
// Scripted operator actions are delivered only at the second kind.
class EventPump {
public:
    virtual ~EventPump() = default;
    virtual void processMessages() = 0;
    virtual void pollOperator() = 0;
};

// The high-resolution performance counter, the millisecond clock of the timers, and Sleep.
class SystemClock {
public:
    virtual ~SystemClock() = default;
    virtual int64_t counterFrequency() = 0;
    virtual int64_t readCounter() = 0;
    virtual void sleepMs(int ms) = 0;
    virtual int64_t nowMs() = 0;
};

// One byte to one I/O port address, as the port I/O library's PortOut does.
class PortOutput {
public:
    virtual ~PortOutput() = default;
    virtual void PortOut(uint16_t port, uint8_t value) = 0;
    // A write from outside the window thread (the output watchdog's thread, a signal handler):
    // it may only touch the device itself. By default the same as PortOut.
    virtual void emergencyOut(uint16_t port, uint8_t value) { PortOut(port, value); }
    // A short name for the operator (where the bytes go).
    virtual std::string describe() const = 0;
};

// The five calls of the EasyLase USB converter's driver library.
class EasyLaseLibrary {
public:
    virtual ~EasyLaseLibrary() = default;
    virtual int EasyLaseGetCardNum() = 0;
    virtual int EasyLaseGetStatus(int* card) = 0;
    virtual void EasyLaseWriteFrame(int* card, const uint8_t* buffer, int32_t bytes,
                                    uint16_t rate) = 0;
    virtual void EasyLaseWriteTTL(int* card, uint16_t* ttl) = 0;
    virtual void EasyLaseStop(int32_t* card) = 0;
};

// The serial port whose RTS line fires the fog machine.
class SerialPort {
public:
    virtual ~SerialPort() = default;
    virtual void setPortNumber(int n) = 0;  // a different number closes and reopens
    virtual int portNumber() const = 0;
    virtual bool open() = 0;  // false when the port cannot be opened
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual void setRts(bool on) = 0;  // drives the line at once when open, else at the next open
    virtual void setBaudRate(int baud) = 0;
    virtual void setErrorDisplay(bool on) = 0;
    virtual void setResponseTime(int ms) = 0;
    // Told whenever the RTS line itself changes level.
    std::function<void(bool on)> onRtsChange;
};

// MIDI input devices numbered from 0; short messages arrive on the window thread through the
// event pump as packed 32-bit values (status in bits 0-7, data 1 in 8-15, data 2 in 16-23).
class MidiInput {
public:
    using Receiver = std::function<void(uint32_t message)>;
    virtual ~MidiInput() = default;
    virtual int deviceCount() = 0;
    virtual std::string productName(int device) = 0;
    virtual bool open(int device, Receiver receiver) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void reset() = 0;
    virtual void close() = 0;
    // The system messages of time and tempo (MIDI timecode quarter frames, full-frame SysEx,
    // clock, Start, Continue, Stop), each with the time it arrived in microseconds on the
    // input's own steady clock; delivered on the window thread like short messages, while the
    // device is open and started. Without a receiver (the default) they are not taken at all.
    using TimingReceiver = std::function<void(const uint8_t* bytes, size_t n, int64_t atUs)>;
    virtual void setTimingReceiver(TimingReceiver /*receiver*/) {}
};

// The media player of the MP3 tab. Positions and lengths are whole milliseconds.
class MediaPlayer {
public:
    enum class Mode { NotReady, Stopped, Playing, Paused };
    virtual ~MediaPlayer() = default;
    virtual void setFileName(const std::string& path) = 0;
    virtual std::string fileName() const = 0;
    virtual void close() = 0;
    virtual void open() = 0;  // throws OperatorError with the player's text on failure
    virtual void play() = 0;
    virtual void stop() = 0;
    virtual void pause() = 0;           // toggles between playing and paused
    virtual void seek(int64_t ms) = 0;  // leaves the song halted; outside the song: no effect
    virtual int64_t position() = 0;
    virtual int64_t length() = 0;
    virtual Mode mode() = 0;
};

// A bitmap held for tracing (stretch-drawn under the picture).
struct Bitmap {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;  // row-major
    bool empty() const { return width == 0 || height == 0; }
};

// The canvas of the paint box: pen, brush and the four drawing primitives.
class Canvas {
public:
    virtual ~Canvas() = default;
    virtual void setPen(Rgb colour, int width) = 0;
    virtual void setPenColour(Rgb colour) = 0;
    virtual void setBrush(Rgb colour) = 0;
    virtual void moveTo(int x, int y) = 0;
    virtual void lineTo(int x, int y) = 0;
    virtual void fillRect(int x1, int y1, int x2, int y2) = 0;  // right and bottom excluded
    virtual void stretchDraw(const Bitmap& bitmap, int x1, int y1, int x2, int y2) = 0;
};

// Message boxes and the open and save dialogs.
enum class MessageKind { Information, Confirmation, Error, Warning };
enum class Buttons { Ok, YesNo, RetryAbort, YesNoCancel };
enum class Answer { Ok, Yes, No, Retry, Abort, Cancel };

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual Answer messageBox(const std::string& text, MessageKind kind, Buttons buttons) = 0;
    // filter is "Name|*.ext|Name|*.ext..."; filterIndex is 1-based. nullopt when cancelled.
    virtual std::optional<std::string> openFile(const std::string& filter, int filterIndex) = 0;
    virtual std::optional<std::string> saveFile(const std::string& filter, int filterIndex,
                                                const std::string& initialPath,
                                                const std::string& defaultExtension) = 0;
    // Shows the progress of long work (done of total steps) with a way to cancel it; false once
    // the operator has cancelled. endProgress closes it. Without a window nothing is shown.
    virtual bool progress(const std::string& /*text*/, long /*done*/, long /*total*/) {
        return true;
    }
    virtual void endProgress() {}
    // Asks for one line of text, offering choices to pick from (the operator may also type
    // another); nullopt when cancelled. Without a window nothing is asked.
    virtual std::optional<std::string> chooseText(const std::string& /*title*/,
                                                  const std::string& /*prompt*/,
                                                  const std::vector<std::string>& /*choices*/,
                                                  const std::string& /*current*/) {
        return std::nullopt;
    }
};

// File existence, deletion, listing and whole-file reading and writing.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual bool exists(const std::string& path) = 0;
    virtual bool isDirectory(const std::string& path) = 0;
    virtual bool remove(const std::string& path) = 0;
    // Names (without folder) of the files in folder whose names end in extension, in name order.
    virtual std::vector<std::string> list(const std::string& folder,
                                          const std::string& extension) = 0;
    // Names of the folders inside folder, in name order, hidden ones (a leading ".") left out;
    // none when it cannot be read.
    virtual std::vector<std::string> subfolders(const std::string& folder) = 0;
    virtual std::string readFile(const std::string& path) = 0;  // throws SystemError
    // Writes a temporary file beside the target, flushes it and renames it over the target, so
    // that a failure leaves the previous file intact. Throws SystemError with the system's text.
    virtual void writeFileSafely(const std::string& path, const std::string& bytes) = 0;
    // Removes the temporary files that saves into folder left behind when they were killed,
    // except those of saves still running. A file system without such files has nothing to do.
    virtual void removeStaleSaves(const std::string& /*folder*/) {}
    virtual std::string currentDirectory() = 0;
};

// What the desktop offers beyond the window: opening a document with its default viewer, the
// display's power control, and the keyboard focus of the window.
class Desktop {
public:
    virtual ~Desktop() = default;
    virtual bool openDocument(const std::string& path) = 0;  // false when nothing can show it
    virtual bool monitorOff() = 0;  // false when the display has no power control
    virtual void setKeyPreview(bool on) = 0;
    virtual void focusPageControl() = 0;
    // The mounted file systems offered in place of drive letters, the system's own first.
    virtual std::vector<std::string> drives() = 0;
};

}  // namespace lumivex
