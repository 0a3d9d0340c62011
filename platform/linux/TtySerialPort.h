#pragma once
// The serial port of the fog trigger on a Linux tty: port 1 is the machine's first serial
// device and port 2 its second (USB serial adapters first, then the built-in ttyS ports). No
// byte is ever sent; only the RTS line is driven.
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace lumivex {

class TtySerialPort : public SerialPort {
public:
    // devices: the paths of ports 1, 2, ...; by default the machine's serial devices.
    TtySerialPort();
    explicit TtySerialPort(std::vector<std::string> devices) : devices_(std::move(devices)) {}
    ~TtySerialPort() override { close(); }

    static std::vector<std::string> machineSerialDevices(const std::string& dev = "/dev");

    void setPortNumber(int n) override;
    int portNumber() const override { return number_; }
    bool open() override;
    void close() override;
    bool isOpen() const override { return fd_ >= 0; }
    void setRts(bool on) override;
    void setBaudRate(int baud) override { baud_ = baud; }
    void setErrorDisplay(bool) override {}
    void setResponseTime(int) override {}

    // Why the last opening failed.
    const std::string& error() const { return error_; }
    std::string devicePath() const;

private:
    bool driveLine();
    std::vector<std::string> devices_;
    int number_ = 1;
    int fd_ = -1;
    int baud_ = 9600;
    bool rts_ = false;
    bool line_ = false;
    std::string error_;
};

}  // namespace lumivex
