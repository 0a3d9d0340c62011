#pragma once
// A fake Helios and a fake LaserCube on umockdev's test bed: the devices appear in the test
// bed's sysfs and /dev/bus/usb, and an ioctl handler plays the device behind usbdevfs, so that
// Debian's unchanged libusb (and the program's libusb back end above it) talks to them as to
// the real ones. The program must run under umockdev's preload library (umockdev-wrapper).
//
// The Helios plays each frame for its points over its rate, holds one more frame while one
// plays and says busy then; a frame written while it is busy is counted as a fault. The
// LaserCube drains its ring buffer at its rate while its output is enabled.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lumivex::test {

struct HeliosFrame {
    std::vector<std::uint8_t> bytes;  // as written, trailer included
    std::uint16_t rate = 0, count = 0;
    std::uint8_t flags = 0;
};

class FakeUsbBed;

// What one fake device received, and how it behaves; every member is read and changed under
// the bed's lock through the accessors.
class FakeUsbDac {
public:
    virtual ~FakeUsbDac() = default;
    const std::string& devnode() const { return devnode_; }

    // The bed's side, called under its lock from umockdev's thread.
    // One transfer submitted: OUT data is whole; an IN transfer is answered when it can be.
    virtual void out(std::uint8_t type, std::uint8_t endpoint, const std::uint8_t* data,
                     std::size_t size) = 0;
    // The answer for an IN transfer, or false to keep it waiting.
    virtual bool in(std::uint8_t type, std::uint8_t endpoint, std::vector<std::uint8_t>& data) = 0;
    virtual std::vector<std::uint8_t> descriptors() const = 0;
    virtual std::string serialNumber() const { return {}; }

    std::string devnode_;
    std::string sysPath_;
    bool gone_ = false;
    std::mutex* lock_ = nullptr;
};

class FakeHelios final : public FakeUsbDac {
public:
    explicit FakeHelios(std::string name) : name_(std::move(name)) {}
    std::vector<HeliosFrame> frames() const;
    std::vector<std::vector<std::uint8_t>> commands() const;  // as written
    int framesWhileBusy() const;
    // Holds the converter busy (both buffers full) whatever it plays.
    void holdBusy(bool on);
    int statusAnswered() const;

protected:
    void out(std::uint8_t type, std::uint8_t endpoint, const std::uint8_t* data,
             std::size_t size) override;
    bool in(std::uint8_t type, std::uint8_t endpoint, std::vector<std::uint8_t>& data) override;
    std::vector<std::uint8_t> descriptors() const override;

private:
    void advance();
    bool busy();
    std::string name_;
    std::vector<HeliosFrame> frames_;
    std::vector<std::vector<std::uint8_t>> commands_;
    std::vector<std::vector<std::uint8_t>> answers_;
    int framesWhileBusy_ = 0;
    bool holdBusy_ = false;
    int statusAnswered_ = 0;
    // The frame playing ends at playingEnd_; a held frame (of heldUs_) follows it.
    std::chrono::steady_clock::time_point playingEnd_{};
    bool playing_ = false;
    bool held_ = false;
    std::int64_t heldUs_ = 0;
    std::int64_t curUs_ = 0;
};

class FakeLaserCube final : public FakeUsbDac {
public:
    FakeLaserCube(std::string serial, std::uint32_t capacity)
        : serial_(std::move(serial)), capacity_(capacity) {}
    // Every sample that reached the ring buffer, 8 bytes each.
    std::vector<std::uint8_t> samples() const;
    std::vector<std::vector<std::uint8_t>> commands() const;
    bool outputEnabled() const;
    std::uint32_t rate() const;
    int overflows() const;  // samples sent beyond the free space

protected:
    void out(std::uint8_t type, std::uint8_t endpoint, const std::uint8_t* data,
             std::size_t size) override;
    bool in(std::uint8_t type, std::uint8_t endpoint, std::vector<std::uint8_t>& data) override;
    std::vector<std::uint8_t> descriptors() const override;
    std::string serialNumber() const override { return serial_; }

private:
    void drain();
    std::string serial_;
    std::uint32_t capacity_;
    std::vector<std::uint8_t> samples_;
    std::vector<std::vector<std::uint8_t>> commands_;
    std::vector<std::vector<std::uint8_t>> answers_;
    bool enabled_ = false;
    std::uint32_t rate_ = 0;
    double buffered_ = 0;
    int overflows_ = 0;
    std::chrono::steady_clock::time_point drainedAt_ = std::chrono::steady_clock::now();
};

// The test bed with its devices. Only one may exist at a time.
class FakeUsbBed {
public:
    FakeUsbBed();
    ~FakeUsbBed();
    // Whether the program runs under umockdev's preload library.
    static bool available();
    // Plugs the device in (again, after unplug(): at a new address).
    void plug(FakeUsbDac& dac);
    // Pulls it out: every transfer fails as on a real disconnect, and it leaves the bus.
    void unplug(FakeUsbDac& dac);
    // Transfers the program gave up waiting for (its time-out ran out before an answer came).
    int discarded() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace lumivex::test
