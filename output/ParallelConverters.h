#pragma once
// The parallel port as a converter, in its two wirings. The normal wiring latches X and Y with
// the blanking line; the Switch-PCB wiring also carries the colour code and the switch board
// byte. Each point is paced on the tick clock inside point().
#include "form/OutputState.h"
#include "output/Converter.h"
#include "output/PortDriver.h"

namespace lumivex {

class NormalWiringConverter final : public Converter {
public:
    explicit NormalWiringConverter(PortDriver& port) : port_(port) {}
    void point(int x, int y, int colour) override { port_.normalPointWrite(x, y, colour); }
    void figurePoint(int x, int y, int blankBit) override {
        port_.lissajousPointWrite(x, y, blankBit);
    }
    void park() override { port_.beamPark(); }
    void emergencyPark() override { port_.emergencyPark(); }
    void centre() override { port_.centreAndPark(); }
    // The closing sequence parks, centres and parks again.
    void stop() override {
        port_.centreAndPark();
        port_.beamPark();
    }
    void runEnded() override { port_.beamPark(); }
    bool mayBeLit() const override { return port_.beamMayBeLit(); }
    // The blanking line is high for a blank point; a laser with an inverted input is lit by it.
    bool lights(int colour) const override { return (colour == 1) == port_.invertedInputs(); }
    int darkColour() const override { return port_.invertedInputs() ? 2 : 1; }
    void darkFigurePoint(int x, int y, int blankBit) override {
        port_.lissajousPointWrite(x, y, blankBit ^ 1);
    }

private:
    PortDriver& port_;
};

class SwitchPcbConverter final : public Converter {
public:
    SwitchPcbConverter(PortDriver& port, const OutputState& state) : port_(port), state_(state) {}
    void point(int x, int y, int colour) override {
        port_.switchPcbPointWrite(x, y, colour, state_.switchValue);
    }
    // The figure is written in the normal wiring's sequence, whose latches the board shares.
    void figurePoint(int x, int y, int blankBit) override {
        port_.lissajousPointWrite(x, y, blankBit);
    }
    void park() override { port_.beamPark(); }
    void emergencyPark() override { port_.emergencyPark(); }
    void centre() override { port_.centreAndPark(); }
    void stop() override { port_.switchPcbStopWrite(); }
    // Start-up leaves the board blanked as well as parked.
    void reset() override { port_.switchPcbBlankWrite(); }
    bool mayBeLit() const override { return port_.beamMayBeLit(); }
    // The board lights the colours of the code (inverted with "Invert Blank"); 1 is blank.
    bool lights(int colour) const override {
        const int code = port_.invertedInputs() ? (colour ^ 255) : colour;
        return code != 1 && (code & 14) != 0;
    }
    int darkColour() const override { return port_.invertedInputs() ? (1 ^ 255) : 1; }
    void darkFigurePoint(int x, int y, int blankBit) override {
        port_.lissajousPointWrite(x, y, blankBit ^ 1);
    }

private:
    PortDriver& port_;
    const OutputState& state_;
};

}  // namespace lumivex
