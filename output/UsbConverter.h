#pragma once
// The EasyLase USB converter as a converter: each pass builds one frame of records (a blank
// point's repetitions included) and a complete pass sends it; the converter plays the frame at
// the frame rate by itself, so the host does not pace the points.
#include "output/Converter.h"
#include "output/Easylase.h"

namespace lumivex {

class UsbConverter final : public Converter {
public:
    explicit UsbConverter(Easylase& usb) : usb_(usb) {}
    void beginPass() override {
        usb_.emptyFrame();
        usb_.droppedRecords = 0;
    }
    void point(int x, int y, int colour) override { usb_.appendPoint(x, y, colour); }
    void endPass() override { usb_.sendFrame(); }
    // The figure is not sent to the USB converter.
    void figurePoint(int, int, int) override {}
    // The converter shows only whole frames: it is stopped, never parked point by point.
    void park() override {}
    void halt() override { usb_.stop(); }
    // The converter would play its last frame on and on: it is stopped.
    void emergencyPark() override { usb_.stop(); }
    void stop() override {}
    void setPointRate(int ppsPosition) override {
        usb_.frameRate = static_cast<uint16_t>(ppsPosition * 10);
    }
    bool hostPaced() const override { return false; }
    // A record carries red, green and blue from the colour bits 2, 4 and 8.
    bool lights(int colour) const override { return (colour & 14) != 0; }
    void darkFigurePoint(int, int, int) override {}

private:
    Easylase& usb_;
};

}  // namespace lumivex
