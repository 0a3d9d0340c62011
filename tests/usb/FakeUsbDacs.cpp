/*
 * Stands in for the kernel side of usbdevfs, so that libusb can enumerate two laser converters and
 * exchange transfers with them. The bed's plug() attaches onIoctl() to a device node and then
 * publishes the descriptors. A submitted control request is answered at once, OUT data goes
 * straight to the device's out(), and an IN transfer waits until in() has bytes for it; finished
 * transfers queue up until the program reaps them. Device state and transfer queues share the
 * bed's one mutex: the handler holds it for a whole call, so out() and in() must not lock it
 * again. The accessors lock it through lock_, which plug() sets, so a device has to be plugged in
 * before they are used.
 */
#include "usb/FakeUsbDacs.h"

#include <errno.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <umockdev.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>

namespace lumivex::test {

namespace {

using Clock = std::chrono::steady_clock;

// Low byte first, the byte order of USB descriptors: 0x1209 becomes 09 12.
void put16(std::vector<std::uint8_t>& v, std::uint16_t x) {
    v.push_back(static_cast<std::uint8_t>(x & 0xFF));
    v.push_back(static_cast<std::uint8_t>(x >> 8));
}

// The result has to stay exactly 18 bytes, as its first byte says: descriptors() appends the
// configuration right behind it, and control() cuts the first 18 bytes off again.
std::vector<std::uint8_t> deviceDescriptor(std::uint16_t vendor, std::uint16_t product,
                                           bool serial) {
    std::vector<std::uint8_t> d = {18, 1, 0x00, 0x02, 0, 0, 0, 64};
    put16(d, vendor);
    put16(d, product);
    put16(d, 0x0100);
    d.push_back(1);
    d.push_back(2);
    // String index 0 tells the host that there is no serial number; index 3 is the one control()
    // answers with serialNumber().
    d.push_back(serial ? 3 : 0);
    d.push_back(1);
    return d;
}

// Bit 7 of the address marks an IN endpoint, so 0x81 is IN and 0x01 is OUT. Type 2 is bulk and
// type 3 is interrupt.
void endpoint(std::vector<std::uint8_t>& d, std::uint8_t address, std::uint8_t type,
              std::uint16_t size, std::uint8_t interval) {
    d.insert(d.end(), {7, 5, address, type});
    put16(d, size);
    d.push_back(interval);
}

// Fills in the total length left as zero in bytes 2 and 3, so it must run after the last interface
// and endpoint are appended. The Helios has 9 + 2 * 9 + 4 * 7 = 55 bytes, stored as 37 00.
void finishConfig(std::vector<std::uint8_t>& config) {
    config[2] = static_cast<std::uint8_t>(config.size() & 0xFF);
    config[3] = static_cast<std::uint8_t>(config.size() >> 8);
}

// Each character becomes one 16-bit unit, so a text of 14 characters gives a length byte of 30.
// That length is a single byte, which limits the text to 126 characters.
std::vector<std::uint8_t> stringDescriptor(const std::string& s) {
    std::vector<std::uint8_t> d = {static_cast<std::uint8_t>(2 + 2 * s.size()), 3};
    for (char c : s) put16(d, static_cast<std::uint8_t>(c));
    return d;
}

std::string hex(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    char two[3];
    for (std::uint8_t b : bytes) {
        // Two digits for each byte, leading zero included (9 gives "09"), because the reader of
        // the text splits it into pairs.
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

}  // namespace

// ---- the Helios ------------------------------------------------------------------------------

std::vector<std::uint8_t> FakeHelios::descriptors() const {
    auto d = deviceDescriptor(0x1209, 0xE500, false);
    std::vector<std::uint8_t> c = {9, 2, 0, 0, 1, 1, 0, 0x80, 50};
    // Alternate setting 0 has no endpoints; the four endpoints belong to setting 1, which a host
    // has to select before it uses them.
    c.insert(c.end(), {9, 4, 0, 0, 0, 0xFF, 0, 0, 0});
    c.insert(c.end(), {9, 4, 0, 1, 4, 0xFF, 0, 0, 0});
    endpoint(c, 0x81, 2, 64, 0);
    endpoint(c, 0x02, 2, 64, 0);
    endpoint(c, 0x83, 3, 32, 1);
    endpoint(c, 0x06, 3, 32, 1);
    finishConfig(c);
    d.insert(d.end(), c.begin(), c.end());
    return d;
}

// There is no timer: the playback state is brought up to the present whenever it is asked for. At
// each frame end that has passed, a held frame takes over, otherwise the current one repeats. With
// a 50 ms frame playing and a 25 ms frame held, a call at 60 ms makes the held frame current,
// moves the end to 75 ms and leaves the holding place free.
void FakeHelios::advance() {
    const auto now = Clock::now();
    while (playing_ && now >= playingEnd_) {
        if (held_) {
            curUs_ = heldUs_;
            held_ = false;
        }
        // A frame of no duration (no points, or rate 0) would never move the end forward, and the
        // loop would not finish.
        if (curUs_ <= 0) break;
        playingEnd_ += std::chrono::microseconds(curUs_);
    }
}

// Catches up first, so that a held frame that has begun to play in the meantime no longer counts
// as busy.
bool FakeHelios::busy() {
    advance();
    return holdBusy_ || held_;
}

void FakeHelios::out(std::uint8_t, std::uint8_t endpoint, const std::uint8_t* data,
                     std::size_t size) {
    if (endpoint == 0x06 && size >= 1) {
        commands_.emplace_back(data, data + size);
        switch (data[0]) {
            case 0x01:  // stop
                playing_ = held_ = false;
                break;
            case 0x03: {
                // Readiness is settled when the command arrives, not when the program collects the
                // answer; statusAnswered_ likewise counts answers queued.
                const bool ready = !busy();
                answers_.push_back({0x83, static_cast<std::uint8_t>(ready ? 1 : 0)});
                ++statusAnswered_;
                break;
            }
            case 0x04:
                answers_.push_back({0x84, 6, 0, 0, 0});
                break;
            case 0x05: {
                // The answer has a fixed 32 bytes, zero-filled behind the name. The name starts at
                // byte 1, so it may have at most 31 characters.
                std::vector<std::uint8_t> a(32, 0);
                a[0] = 0x85;
                std::copy(name_.begin(), name_.end(), a.begin() + 1);
                answers_.push_back(a);
                break;
            }
            default:
                break;
        }
        return;
    }
    // A frame ends in a 5-byte trailer, which is read from the end of the data: rate, point count
    // (both low byte first) and flags. A trailer of 30 75 E8 03 00 means rate 30000, 1000 points
    // and no flags.
    if (endpoint != 0x02 || size < 5) return;
    HeliosFrame f;
    f.bytes.assign(data, data + size);
    f.rate = static_cast<std::uint16_t>(data[size - 5] | data[size - 4] << 8);
    f.count = static_cast<std::uint16_t>(data[size - 3] | data[size - 2] << 8);
    f.flags = data[size - 1];
    // Must come before the new frame is stored, or the frame would count itself. The call also
    // advances the playback, so the choice below starts from the present state.
    if (busy()) ++framesWhileBusy_;
    // 64-bit arithmetic, since 65535 points times 1000000 does not fit in 32 bits. 1000 points at
    // rate 30000 last 33333 microseconds.
    const std::int64_t us = f.rate > 0 ? std::int64_t{f.count} * 1000000 / f.rate : 0;
    // The first frame after a stop starts at once. So does one with flag bit 0 set, which cuts off
    // the frame playing and drops the one held.
    if (!playing_ || (f.flags & 0x01)) {
        playing_ = true;
        held_ = false;
        curUs_ = us;
        playingEnd_ = Clock::now() + std::chrono::microseconds(us);
    } else {
        // There is one holding place, so a frame written while another is held replaces it for
        // playback; frames_ still records both.
        held_ = true;
        heldUs_ = us;
    }
    frames_.push_back(std::move(f));
}

// Hands out one answer per transfer, oldest first. An answer nobody has asked for yet stays queued
// for the next IN transfer.
bool FakeHelios::in(std::uint8_t, std::uint8_t endpoint, std::vector<std::uint8_t>& data) {
    if (endpoint != 0x83 || answers_.empty()) return false;
    data = answers_.front();
    answers_.erase(answers_.begin());
    return true;
}

// Returns a copy made under the lock, because umockdev's thread may append while the test looks at
// the result.
std::vector<HeliosFrame> FakeHelios::frames() const {
    std::lock_guard<std::mutex> l(*lock_);
    return frames_;
}
std::vector<std::vector<std::uint8_t>> FakeHelios::commands() const {
    std::lock_guard<std::mutex> l(*lock_);
    return commands_;
}
int FakeHelios::framesWhileBusy() const {
    std::lock_guard<std::mutex> l(*lock_);
    return framesWhileBusy_;
}
int FakeHelios::statusAnswered() const {
    std::lock_guard<std::mutex> l(*lock_);
    return statusAnswered_;
}
void FakeHelios::holdBusy(bool on) {
    std::lock_guard<std::mutex> l(*lock_);
    holdBusy_ = on;
}

// ---- the LaserCube ---------------------------------------------------------------------------

std::vector<std::uint8_t> FakeLaserCube::descriptors() const {
    // Commands and their replies use interface 0; samples use endpoint 0x03, which exists only in
    // alternate setting 1 of interface 1.
    auto d = deviceDescriptor(0x1fc9, 0x04d8, true);
    std::vector<std::uint8_t> c = {9, 2, 0, 0, 2, 1, 0, 0x80, 50};
    c.insert(c.end(), {9, 4, 0, 0, 2, 0xFF, 0, 0, 0});
    endpoint(c, 0x01, 2, 64, 0);
    endpoint(c, 0x81, 2, 64, 0);
    c.insert(c.end(), {9, 4, 1, 0, 0, 0xFF, 0, 0, 0});
    c.insert(c.end(), {9, 4, 1, 1, 1, 0xFF, 0, 0, 0});
    endpoint(c, 0x03, 2, 64, 0);
    finishConfig(c);
    d.insert(d.end(), c.begin(), c.end());
    return d;
}

// Takes off the samples played since the last call: 1000 buffered at rate 30000 are 700 after 10
// ms. The level is a fraction, so that frequent short calls do not lose parts of samples to
// rounding.
void FakeLaserCube::drain() {
    const auto now = Clock::now();
    if (enabled_ && rate_ > 0) {
        buffered_ -= std::chrono::duration<double>(now - drainedAt_).count() * rate_;
        buffered_ = std::max(0.0, buffered_);
    }
    // Moves on even while the output is off; otherwise enabling it would drain the whole idle time
    // at once.
    drainedAt_ = now;
}

void FakeLaserCube::out(std::uint8_t, std::uint8_t endpoint, const std::uint8_t* data,
                        std::size_t size) {
    // Comes before anything is changed, so that the time gone by is charged at the old rate and
    // the old output state.
    drain();
    if (endpoint == 0x03) {
        // Counts whole 8-byte samples; the integer division ignores a remainder, so 20 bytes count
        // as 2.
        const double n = static_cast<double>(size / 8);
        // With a capacity of 6000 and 5900 buffered, 200 new samples count 100 overflows and leave
        // the level at 6000. samples_ records all the data, the excess included.
        if (buffered_ + n > capacity_) overflows_ += static_cast<int>(buffered_ + n - capacity_);
        buffered_ = std::min<double>(capacity_, buffered_ + n);
        samples_.insert(samples_.end(), data, data + size);
        return;
    }
    if (endpoint != 0x01 || size < 1) return;
    commands_.emplace_back(data, data + size);
    // Stays 0 for commands that report no number; their reply is then a plain echo of the command
    // byte.
    std::uint32_t value = 0;
    // Reads a number stored low byte first, or gives 0 if the command is too short to hold it.
    const auto u32 = [&](std::size_t at) {
        return size >= at + 4 ? static_cast<std::uint32_t>(data[at] | data[at + 1] << 8 |
                                                           data[at + 2] << 16 | data[at + 3] << 24)
                              : 0u;
    };
    switch (data[0]) {
        case 0x80:
            enabled_ = size > 1 && data[1] == 1;
            break;
        case 0x82:
            rate_ = u32(1);
            break;
        case 0x84:
            value = 30000;
            break;
        case 0x8A:
            // A partly played sample still takes up its place, so the level is rounded up: with
            // 100.2 buffered of 1000, the free space is 899. A full buffer gives exactly 0, as the
            // added fraction stays below 1.
            value = capacity_ - static_cast<std::uint32_t>(buffered_ + 0.999);
            break;
        case 0x8D:
            buffered_ = 0;
            break;
        default:
            break;
    }
    // Every command gets a 64-byte reply, known or not: the command byte first, then the value
    // from byte 2 on, low byte first. A value of 899 appears as 83 03 00 00.
    std::vector<std::uint8_t> a(64, 0);
    a[0] = data[0];
    a[2] = static_cast<std::uint8_t>(value);
    a[3] = static_cast<std::uint8_t>(value >> 8);
    a[4] = static_cast<std::uint8_t>(value >> 16);
    a[5] = static_cast<std::uint8_t>(value >> 24);
    answers_.push_back(a);
}

bool FakeLaserCube::in(std::uint8_t, std::uint8_t endpoint, std::vector<std::uint8_t>& data) {
    if (endpoint != 0x81 || answers_.empty()) return false;
    data = answers_.front();
    answers_.erase(answers_.begin());
    return true;
}

std::vector<std::uint8_t> FakeLaserCube::samples() const {
    std::lock_guard<std::mutex> l(*lock_);
    return samples_;
}
std::vector<std::vector<std::uint8_t>> FakeLaserCube::commands() const {
    std::lock_guard<std::mutex> l(*lock_);
    return commands_;
}
bool FakeLaserCube::outputEnabled() const {
    std::lock_guard<std::mutex> l(*lock_);
    return enabled_;
}
std::uint32_t FakeLaserCube::rate() const {
    std::lock_guard<std::mutex> l(*lock_);
    return rate_;
}
int FakeLaserCube::overflows() const {
    std::lock_guard<std::mutex> l(*lock_);
    return overflows_;
}

// ---- the test bed ----------------------------------------------------------------------------

// One device plugged in: its ioctl handler and the transfers in flight.
struct Plugged {
    FakeUsbBed::Impl* bed = nullptr;
    // Borrowed. The device must outlive the bed, even after unplug(), since a retired handler
    // still asks it whether it is gone.
    FakeUsbDac* dac = nullptr;
    UMockdevIoctlBase* handler = nullptr;
    std::vector<UMockdevIoctlData*> waiting;  // IN transfers without an answer yet
    std::deque<UMockdevIoctlData*> done;      // transfers to reap
};

// The mutex guards the device state, the transfer queues and the discard count. The maps and the
// next address are used without it, so plug() and unplug() belong on one thread.
struct FakeUsbBed::Impl {
    UMockdevTestbed* bed = nullptr;
    std::mutex mutex;
    std::map<FakeUsbDac*, std::unique_ptr<Plugged>> plugged;
    std::vector<std::unique_ptr<Plugged>> retired;  // handlers of unplugged devices
    int nextAddress = 2;
    int discarded = 0;
};

namespace {

usbdevfs_urb* urbOf(UMockdevIoctlData* d) { return reinterpret_cast<usbdevfs_urb*>(d->data); }

// Moves waiting IN transfers that can now be answered to the reaping queue.
void answer(Plugged& p) {
    // Goes through the transfers in the order they were submitted, so the oldest one gets the
    // oldest answer.
    for (auto it = p.waiting.begin(); it != p.waiting.end();) {
        usbdevfs_urb* urb = urbOf(*it);
        std::vector<std::uint8_t> data;
        if (!p.dac->in(urb->type, urb->endpoint, data)) {
            ++it;
            continue;
        }
        // in() has already removed the answer from its queue, so whatever does not fit in the
        // program's buffer is lost.
        const std::size_t n = std::min<std::size_t>(data.size(), urb->buffer_length);
        std::memcpy(urb->buffer, data.data(), n);
        urb->actual_length = static_cast<int>(n);
        urb->status = 0;
        p.done.push_back(*it);
        it = p.waiting.erase(it);
    }
}

// A standard request on the control endpoint: the descriptors and the strings.
void control(Plugged& p, usbdevfs_urb* urb) {
    // The buffer starts with the 8-byte setup packet and the reply goes behind it. In a descriptor
    // request the high byte of the value is the type and the low byte the index: 0x0302 asks for
    // string 2. A request not handled here succeeds with no data.
    auto* setup = static_cast<std::uint8_t*>(urb->buffer);
    const std::uint8_t request = setup[1];
    const std::uint16_t value = static_cast<std::uint16_t>(setup[2] | setup[3] << 8);
    const std::uint16_t length = static_cast<std::uint16_t>(setup[6] | setup[7] << 8);
    std::vector<std::uint8_t> reply;
    if (request == 6 && (value >> 8) == 3) {
        const int index = value & 0xFF;
        if (index == 0)
            reply = {4, 3, 0x09, 0x04};
        else if (index == 1)
            reply = stringDescriptor("Lumivex test bed");
        else if (index == 2)
            reply = stringDescriptor("fake converter");
        else if (index == 3)
            reply = stringDescriptor(p.dac->serialNumber());
    } else if (request == 6 && (value >> 8) == 1) {
        const auto all = p.dac->descriptors();
        reply.assign(all.begin(), all.begin() + 18);
    }
    // The reply is cut to what was asked for and to the room behind the setup packet: an 18-byte
    // descriptor requested with length 8 gives 8 bytes. The max() keeps a buffer shorter than 8
    // from turning into a huge unsigned size.
    const std::size_t n = std::min<std::size_t>(
        {reply.size(), length, static_cast<std::size_t>(std::max(0, urb->buffer_length - 8))});
    std::memcpy(setup + 8, reply.data(), n);
    urb->actual_length = static_cast<int>(n);
    urb->status = 0;
}

// Each path completes the call exactly once and returns TRUE to mark it handled. A case that finds
// the device gone breaks out of the switch to the shared ENODEV at the end.
gboolean onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer user) {
    auto& p = *static_cast<Plugged*>(user);
    std::lock_guard<std::mutex> lock(p.bed->mutex);
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    const bool gone = p.dac->gone_;

    switch (request) {
        case USBDEVFS_GET_CAPABILITIES: {
            if (gone) break;
            // These capabilities let libusb pass a bulk transfer as one URB, on which
            // FakeHelios::out() relies: it looks for the trailer at the end of each piece it gets.
            // Reaping after a disconnect lets the program collect the transfers that unplug()
            // ended.
            UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, sizeof(guint32), nullptr);
            *reinterpret_cast<guint32*>(d->data) =
                USBDEVFS_CAP_BULK_SCATTER_GATHER | USBDEVFS_CAP_BULK_CONTINUATION |
                USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_REAP_AFTER_DISCONNECT |
                USBDEVFS_CAP_ZERO_PACKET;
            g_object_unref(d);
            umockdev_ioctl_client_complete(client, 0, 0);
            return TRUE;
        }
        case USBDEVFS_CLAIMINTERFACE:
        case USBDEVFS_RELEASEINTERFACE:
        case USBDEVFS_SETINTERFACE:
        case USBDEVFS_SETCONFIGURATION:
        case USBDEVFS_CLEAR_HALT:
        case USBDEVFS_RESET:
        case USBDEVFS_RESETEP:
        case USBDEVFS_DISCONNECT_CLAIM:
            if (gone) break;
            // Only acknowledged: nothing records claims or alternate settings, and transfers are
            // accepted without them.
            umockdev_ioctl_client_complete(client, 0, 0);
            return TRUE;
        case USBDEVFS_GETDRIVER:
        case USBDEVFS_IOCTL:
            // ENODATA is how usbdevfs says that no kernel driver is bound, so there is nothing for
            // libusb to detach.
            umockdev_ioctl_client_complete(client, -1, gone ? ENODEV : ENODATA);
            return TRUE;
        case USBDEVFS_SUBMITURB: {
            if (gone) break;
            UMockdevIoctlData* urbData =
                umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
            usbdevfs_urb* urb = urbOf(urbData);
            UMockdevIoctlData* buffer = umockdev_ioctl_data_resolve(
                urbData, offsetof(usbdevfs_urb, buffer), urb->buffer_length, nullptr);
            g_object_unref(buffer);  // the transfer's data keeps it
            urb = urbOf(urbData);
            if (urb->type == USBDEVFS_URB_TYPE_CONTROL) {
                control(p, urb);
                p.done.push_back(urbData);
            } else if (urb->endpoint & 0x80) {
                p.waiting.push_back(urbData);
            } else {
                // OUT data is taken whole and at once. This runs before answer() below, so a
                // command's reply can complete an IN transfer that was already waiting.
                p.dac->out(urb->type, urb->endpoint, static_cast<std::uint8_t*>(urb->buffer),
                           static_cast<std::size_t>(urb->buffer_length));
                urb->actual_length = urb->buffer_length;
                urb->status = 0;
                p.done.push_back(urbData);
            }
            answer(p);
            umockdev_ioctl_client_complete(client, 0, 0);
            return TRUE;
        }
        case USBDEVFS_REAPURB:
        case USBDEVFS_REAPURBNDELAY: {
            if (!gone) answer(p);
            if (p.done.empty()) {
                // Finished transfers are still handed out after an unplug; ENODEV comes only once
                // the queue is empty.
                umockdev_ioctl_client_complete(client, -1, gone ? ENODEV : EAGAIN);
                return TRUE;
            }
            UMockdevIoctlData* urbData = p.done.front();
            p.done.pop_front();
            UMockdevIoctlData* ptr = umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), nullptr);
            // The program must get back the address of its own URB, not that of the copy held
            // here.
            umockdev_ioctl_data_set_ptr(ptr, 0, urbData);
            g_object_unref(ptr);
            g_object_unref(urbData);
            umockdev_ioctl_client_complete(client, 0, 0);
            return TRUE;
        }
        case USBDEVFS_DISCARDURB: {
            // The argument is the URB's address in the program, so it is compared with
            // client_addr.
            const gulong address = reinterpret_cast<gulong>(*reinterpret_cast<void**>(arg->data));
            auto it = std::find_if(p.waiting.begin(), p.waiting.end(),
                                   [&](UMockdevIoctlData* d) { return d->client_addr == address; });
            // A transfer that has already been answered is no longer waiting: the discard fails,
            // and the program reaps the answer as usual.
            if (it == p.waiting.end()) {
                umockdev_ioctl_client_complete(client, -1, EINVAL);
                return TRUE;
            }
            ++p.bed->discarded;
            // The status the kernel gives a discarded URB. The transfer still has to be reaped, so
            // it moves to the finished queue.
            urbOf(*it)->status = -ENOENT;
            urbOf(*it)->actual_length = 0;
            p.done.push_back(*it);
            p.waiting.erase(it);
            umockdev_ioctl_client_complete(client, 0, 0);
            return TRUE;
        }
        default:
            if (gone) break;
            umockdev_ioctl_client_complete(client, -1, ENOTTY);
            return TRUE;
    }
    umockdev_ioctl_client_complete(client, -1, ENODEV);
    return TRUE;
}

}  // namespace

FakeUsbBed::FakeUsbBed() : impl_(std::make_unique<Impl>()) { impl_->bed = umockdev_testbed_new(); }

// Handlers are detached before they are released, and the test bed goes last. The node name is
// read from the device, which must therefore still exist.
FakeUsbBed::~FakeUsbBed() {
    for (auto& [dac, p] : impl_->plugged) {
        umockdev_testbed_detach_ioctl(impl_->bed, dac->devnode_.c_str(), nullptr);
        g_object_unref(p->handler);
    }
    for (auto& p : impl_->retired) g_object_unref(p->handler);
    g_object_unref(impl_->bed);
}

int FakeUsbBed::discarded() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->discarded;
}

bool FakeUsbBed::available() {
    const char* preload = std::getenv("LD_PRELOAD");
    return preload && std::strstr(preload, "libumockdev-preload") != nullptr;
}

void FakeUsbBed::plug(FakeUsbDac& dac) {
    // Addresses only go up, so a device plugged in again gets a new node and does not meet its
    // retired handler on the old one.
    const int address = impl_->nextAddress++;
    char node[64];
    std::snprintf(node, sizeof node, "/dev/bus/usb/001/%03d", address);
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        dac.lock_ = &impl_->mutex;
        dac.devnode_ = node;
        dac.gone_ = false;
        dac.sysPath_ = "/sys/devices/usb1/1-" + std::to_string(address);
    }
    auto p = std::make_unique<Plugged>();
    p->bed = impl_.get();
    p->dac = &dac;
    p->handler = umockdev_ioctl_base_new();
    // The handler keeps this raw pointer. It stays valid when the unique_ptr later moves into the
    // map or the retired list, because the object itself does not move.
    g_signal_connect(p->handler, "handle-ioctl", G_CALLBACK(onIoctl), p.get());
    // Attached before the device is announced below, so that a program opening the node straight
    // away already finds the handler.
    umockdev_testbed_attach_ioctl(impl_->bed, node, p->handler, nullptr);
    // The device in umockdev's text format. The node prefix is 17 characters long, so node + 17 is
    // the three-digit number, such as 002.
    const std::string text =
        "P: /devices/usb1/1-" + std::to_string(address) + "\nN: bus/usb/001/" +
        std::string(node + 17) +
        "\nE: SUBSYSTEM=usb\nE: DRIVER=usb\nE: BUSNUM=001\nE: DEVNUM=" + std::string(node + 17) +
        "\nE: DEVNAME=" + node +
        "\nE: DEVTYPE=usb_device\nA: bConfigurationValue=1\\n\nA: busnum=1\\n\n"
        "A: devnum=" +
        std::to_string(address) + "\\n\nA: speed=480\\n\nH: descriptors=" + hex(dac.descriptors()) +
        "\n";
    umockdev_testbed_add_from_string(impl_->bed, text.c_str(), nullptr);
    impl_->plugged[&dac] = std::move(p);
}

void FakeUsbBed::unplug(FakeUsbDac& dac) {
    auto it = impl_->plugged.find(&dac);
    // A device that is not plugged in, or was already pulled out, is left alone.
    if (it == impl_->plugged.end()) return;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        // Set in the same locked step that ends the waiting transfers, so that no call can add
        // another one in between.
        dac.gone_ = true;
        Plugged& p = *it->second;
        // What was in flight ends as on a disconnect.
        for (UMockdevIoctlData* d : p.waiting) {
            urbOf(d)->status = -ESHUTDOWN;
            urbOf(d)->actual_length = 0;
            p.done.push_back(d);
        }
        p.waiting.clear();
    }
    // The event goes out while the sysfs entry still exists; the entry is removed after it.
    umockdev_testbed_uevent(impl_->bed, dac.sysPath_.c_str(), "remove");
    umockdev_testbed_remove_device(impl_->bed, dac.sysPath_.c_str());
    // The handler stays attached for the program's open file, which now fails every call.
    impl_->retired.push_back(std::move(it->second));
    impl_->plugged.erase(it);
}

}  // namespace lumivex::test
