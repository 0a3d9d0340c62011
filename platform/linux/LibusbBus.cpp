/*
 * Finds USB devices by vendor and product and opens one for bulk and interrupt transfers. find
 * describes each match, including those it cannot open, and closes everything again before it
 * returns. open takes such a description, searches the bus afresh for the same ids and location,
 * claims the requested interfaces and passes the context and handle to a LibusbDevice, whose
 * destructor gives them back. libusb's return codes become a UsbResult for transfers and a
 * readable text for failed opens.
 */
#include "platform/linux/LibusbBus.h"

#include <libusb.h>

#include <cstdio>

namespace lumivex {

namespace {

// This text is also the key by which open recognises a device that find reported, so both must
// build it here. The address is given out at plug-in, so a device plugged in again usually needs a
// new find.
std::string location(libusb_device* d) {
    return "bus " + std::to_string(libusb_get_bus_number(d)) + " device " +
           std::to_string(libusb_get_device_address(d));
}

// The numbers are padded to three digits as the kernel names its nodes: bus 1, device 5 gives
// /dev/bus/usb/001/005.
std::string nodePath(libusb_device* d) {
    char path[64];
    std::snprintf(path, sizeof path, "/dev/bus/usb/%03u/%03u",
                  static_cast<unsigned>(libusb_get_bus_number(d)),
                  static_cast<unsigned>(libusb_get_device_address(d)));
    return path;
}

// Why a device cannot be opened, in words the operator can act on.
std::string openProblem(libusb_device* d, int rc) {
    if (rc == LIBUSB_ERROR_ACCESS)
        return "no permission to open " + nodePath(d) +
               " (install the udev rule with scripts/setup-debian.sh and plug the converter in "
               "again, or join the group that owns the device)";
    if (rc == LIBUSB_ERROR_BUSY) return nodePath(d) + " is held by another program";
    return nodePath(d) + " cannot be opened: " + libusb_strerror(static_cast<libusb_error>(rc));
}

// The byte count is kept even when rc is an error, because a transfer can time out partway: 64
// bytes moved before a timeout give status Timeout with bytes 64.
UsbResult outcome(int rc, int transferred) {
    UsbResult r;
    r.bytes = transferred > 0 ? static_cast<std::size_t>(transferred) : 0;
    switch (rc) {
        case 0:
            r.status = UsbStatus::Ok;
            break;
        case LIBUSB_ERROR_TIMEOUT:
            r.status = UsbStatus::Timeout;
            break;
        case LIBUSB_ERROR_NO_DEVICE:
            r.status = UsbStatus::NoDevice;
            break;
        default:
            r.status = UsbStatus::Failed;
            break;
    }
    if (rc != 0) r.error = libusb_strerror(static_cast<libusb_error>(rc));
    return r;
}

// Owns the context, the handle and the claimed interfaces from construction on; nothing else may
// release them.
class LibusbDevice final : public UsbDevice {
public:
    LibusbDevice(libusb_context* ctx, libusb_device_handle* handle, std::vector<int> claimed)
        : ctx_(ctx), handle_(handle), claimed_(std::move(claimed)) {}
    ~LibusbDevice() override {
        // The order matters: releasing an interface needs the open handle, and closing the handle
        // needs its context.
        for (int i : claimed_) libusb_release_interface(handle_, i);
        libusb_close(handle_);
        libusb_exit(ctx_);
    }
    // Succeeds only when the whole buffer went out. To libusb a timeoutMs of 0 means no time
    // limit.
    UsbResult write(UsbTransfer kind, std::uint8_t endpoint, const std::uint8_t* data,
                    std::size_t size, int timeoutMs) override {
        int done = 0;
        auto* bytes = const_cast<unsigned char*>(data);  // libusb does not write an OUT buffer
        const int rc =
            kind == UsbTransfer::Bulk
                ? libusb_bulk_transfer(handle_, endpoint, bytes, static_cast<int>(size), &done,
                                       static_cast<unsigned>(timeoutMs))
                : libusb_interrupt_transfer(handle_, endpoint, bytes, static_cast<int>(size), &done,
                                            static_cast<unsigned>(timeoutMs));
        UsbResult r = outcome(rc, done);
        // libusb can report success for a short transfer; 500 of 512 bytes is turned into Failed
        // here, while bytes still says 500.
        if (r.ok() && r.bytes != size) {
            r.status = UsbStatus::Failed;
            r.error = "the device took " + std::to_string(r.bytes) + " of " + std::to_string(size) +
                      " bytes";
        }
        return r;
    }
    // Unlike in write, a short transfer is a normal result: 8 bytes into a buffer of 64 give Ok
    // with bytes 8, so callers must go by bytes and not by capacity.
    UsbResult read(UsbTransfer kind, std::uint8_t endpoint, std::uint8_t* buffer,
                   std::size_t capacity, int timeoutMs) override {
        int done = 0;
        const int rc =
            kind == UsbTransfer::Bulk
                ? libusb_bulk_transfer(handle_, endpoint, buffer, static_cast<int>(capacity), &done,
                                       static_cast<unsigned>(timeoutMs))
                : libusb_interrupt_transfer(handle_, endpoint, buffer, static_cast<int>(capacity),
                                            &done, static_cast<unsigned>(timeoutMs));
        return outcome(rc, done);
    }

private:
    libusb_context* ctx_;
    libusb_device_handle* handle_;
    std::vector<int> claimed_;
};

}  // namespace

std::vector<UsbDeviceInfo> LibusbBus::find(std::uint16_t vendor, std::uint16_t product) {
    std::vector<UsbDeviceInfo> out;
    libusb_context* ctx = nullptr;
    // A libusb that cannot start gives the same empty list as a bus without a match.
    if (libusb_init(&ctx) != 0) return out;
    libusb_device** list = nullptr;
    // On failure n is negative: the loop is then skipped and there is no list to free.
    const ssize_t n = libusb_get_device_list(ctx, &list);
    for (ssize_t i = 0; i < n; ++i) {
        libusb_device_descriptor desc{};
        if (libusb_get_device_descriptor(list[i], &desc) != 0) continue;
        if (desc.idVendor != vendor || desc.idProduct != product) continue;
        UsbDeviceInfo info;
        info.vendor = vendor;
        info.product = product;
        info.location = location(list[i]);
        libusb_device_handle* h = nullptr;
        // Opened only to learn whether it can be and to read the serial number. No interface is
        // claimed, so a device in use elsewhere may show no problem here and still fail in open.
        const int rc = libusb_open(list[i], &h);
        if (rc != 0) {
            info.problem = openProblem(list[i], rc);
        } else {
            // Index 0 means the device has no serial number text. If reading it fails, serial
            // stays as it was and the device is still listed.
            if (desc.iSerialNumber != 0) {
                unsigned char text[128] = {};
                const int len =
                    libusb_get_string_descriptor_ascii(h, desc.iSerialNumber, text, sizeof text);
                if (len > 0) info.serial.assign(reinterpret_cast<char*>(text), len);
            }
            libusb_close(h);
        }
        out.push_back(std::move(info));
    }
    if (n > 0) libusb_free_device_list(list, 1);
    libusb_exit(ctx);
    return out;
}

std::unique_ptr<UsbDevice> LibusbBus::open(const UsbDeviceInfo& info,
                                           const std::vector<UsbInterface>& interfaces,
                                           std::string& error) {
    libusb_context* ctx = nullptr;
    if (const int rc = libusb_init(&ctx); rc != 0) {
        error =
            std::string("USB cannot be used: ") + libusb_strerror(static_cast<libusb_error>(rc));
        return nullptr;
    }
    libusb_device** list = nullptr;
    const ssize_t n = libusb_get_device_list(ctx, &list);
    libusb_device_handle* handle = nullptr;
    // Stands unless a matching device turns up; if that one cannot be opened, its own reason
    // replaces this text.
    error = "the converter (" + info.location + ") is not plugged in";
    for (ssize_t i = 0; i < n && !handle; ++i) {
        libusb_device_descriptor desc{};
        if (libusb_get_device_descriptor(list[i], &desc) != 0) continue;
        // The ids are compared along with the location, since another device may have been given
        // the same address in the meantime.
        if (desc.idVendor != info.vendor || desc.idProduct != info.product ||
            location(list[i]) != info.location)
            continue;
        if (const int rc = libusb_open(list[i], &handle); rc != 0) {
            error = openProblem(list[i], rc);
            handle = nullptr;
        }
    }
    // Dropping the list's references does not harm the chosen device, because an open handle holds
    // a reference of its own.
    if (n > 0) libusb_free_device_list(list, 1);
    if (!handle) {
        libusb_exit(ctx);
        return nullptr;
    }
    // Must come before the claims: libusb then detaches a kernel driver when an interface is
    // claimed and attaches it again on release.
    libusb_set_auto_detach_kernel_driver(handle, 1);
    std::vector<int> claimed;
    for (const UsbInterface& itf : interfaces) {
        int rc = libusb_claim_interface(handle, itf.number);
        // Noted before the alternate setting is chosen, so that a failure there releases this
        // interface too. A negative altSetting leaves the setting alone.
        if (rc == 0) claimed.push_back(itf.number);
        if (rc == 0 && itf.altSetting >= 0)
            rc = libusb_set_interface_alt_setting(handle, itf.number, itf.altSetting);
        if (rc != 0) {
            // Busy: the converter is in use, by this program's player or by another program.
            error = rc == LIBUSB_ERROR_BUSY
                        ? "it is in use (" + info.location + ")"
                        : "interface " + std::to_string(itf.number) + " of the converter (" +
                              info.location + ") cannot be claimed: " +
                              libusb_strerror(static_cast<libusb_error>(rc));
            // All or nothing: one interface that fails gives back those claimed before it.
            for (int c : claimed) libusb_release_interface(handle, c);
            libusb_close(handle);
            libusb_exit(ctx);
            return nullptr;
        }
    }
    error.clear();
    return std::make_unique<LibusbDevice>(ctx, handle, std::move(claimed));
}

}  // namespace lumivex
