#pragma once
// The settings file 3.1.dat of the start directory: applied at start-up, written by
// "Save Settings". Each line's meaning is its line number (the table in Settings.cpp).
#include <string>
#include <vector>

#include "form/OutputState.h"
#include "form/TForm1.h"
#include "output/Easylase.h"
#include "platform/Platform.h"

namespace lumivex {

class Settings {
public:
    static constexpr int kEntries = 70;

    struct Services {
        Dialogs& dialogs;
        FileSystem& files;
        SerialPort& serial;
        Desktop& desktop;
    };
    Settings(TForm1& form, OutputState& state, Easylase& usb, Services services)
        : form_(form), state_(state), usb_(usb), s_(services) {}

    // The start directory (taken once) and the paths composed from it.
    void takeStartDirectory();
    const std::string& startDirectory() const { return startDir_; }
    std::string settingsPath() const { return startDir_ + "/3.1.dat"; }
    std::string helpPath() const { return startDir_ + "/hilfe.html"; }
    std::string liveListPath() const { return startDir_ + "/default.ldt"; }

    // The settings list as it stands when there is no settings file.
    static std::vector<std::string> defaults();

    // Reads and applies the settings file if there is one; returns whether there was. Values
    // that cannot be applied are collected in problems() and their defaults kept.
    bool applyAtStartUp();
    const std::vector<std::string>& problems() const { return problems_; }

    void SaveSettings1Click();

    // Opens the serial port; while its error display is on, a failure asks Retry or Abort.
    void openSerialPort();

    // The serial component's error display: on until start-up has set the port up.
    bool serialErrorDisplay = true;

    // Drive letter c, d or e of the drive box's entries 0, 1, 2.
    static int driveIndex(const std::string& line);

private:
    // The settings list without a file: the defaults, and the master gain's default.
    void applyDefaults();
    // The ways of applying a line i (see the table in Settings.cpp).
    void applyPortBase(int i);
    void applyNumber(int i, Slider& slider, Panel& panel);
    void applyFlag(int i, CheckBox& box);
    void applyDrive(int i);
    void applyFolder(int i);
    void applyPage(int i);
    void applyComPort(int i);
    // A value of line i that cannot be applied.
    void problem(int i, const std::string& text);
    std::string line(int i) const { return form_.settingsList.get(i); }

    TForm1& form_;
    OutputState& state_;
    Easylase& usb_;
    Services s_;
    std::string startDir_ = ".";
    std::vector<std::string> problems_;
};

}  // namespace lumivex
