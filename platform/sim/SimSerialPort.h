/*
 * The line is high only while the port is open and RTS is set, so open, close and setRts lead to
 * applyLine, which works out the level and reports it when it differs.
 */
#pragma once
// A serial port for tests and simulation: ports 1 and 2 open (others fail), and every change
// of the RTS line is reported.
#include <functional>
#include <set>

#include "platform/Platform.h"

namespace lumivex {

class SimSerialPort : public SerialPort {
public:
    void setPortNumber(int n) override {
        if (n == number_) return;
        const bool wasOpen = open_;
        // Closing first drops a raised line while the old number is still set. If the new number
        // is not in available, the port then stays closed.
        close();
        number_ = n;
        if (wasOpen) open();
    }
    int portNumber() const override { return number_; }
    bool open() override {
        if (open_) return true;
        if (!available.count(number_)) return false;
        open_ = true;
        applyLine();
        return true;
    }
    void close() override {
        open_ = false;
        applyLine();
    }
    bool isOpen() const override { return open_; }
    void setRts(bool on) override {
        // Remembered while the port is closed too, so that a later open raises the line.
        rtsSetting_ = on;
        applyLine();
    }
    void setBaudRate(int b) override { baud = b; }
    void setErrorDisplay(bool on) override { errorDisplay = on; }
    void setResponseTime(int ms) override { responseTime = ms; }

    bool line() const { return line_; }
    std::set<int> available{1, 2};
    int baud = 9600;
    bool errorDisplay = true;
    int responseTime = 1000;

private:
    void applyLine() {
        const bool level = open_ && rtsSetting_;
        if (level == line_) return;
        // Stored before the callback, so that line() already gives the new level inside it.
        line_ = level;
        if (onRtsChange) onRtsChange(level);
    }
    int number_ = 1;
    bool open_ = false;
    bool rtsSetting_ = false;
    bool line_ = false;
};

}  // namespace lumivex
