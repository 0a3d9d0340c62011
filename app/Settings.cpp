#include "app/Settings.h"

#include "platform/Errors.h"
#include "platform/Numbers.h"
#include "show/TextLines.h"

namespace lumivex {

namespace {
// How a line's value is applied at start-up and written by Save Settings.
enum class Kind {
    PortBase,  // the port base (999: the USB converter)
    Number,    // a slider's position, shown on its panel
    Gain,      // the master gain: a Number that also sets the pumping effect's gain
    Flag,      // a check box: "1" checks it, anything else leaves it as it is
    Drive,     // the drive letter c, d or e of the drive box's entries 0, 1, 2
    Folder,    // the show folder
    ComPort,   // the serial port's number; applied last, when the serial port is set up
    Page,      // the settings tab, 1 to 4
};

// A line of the settings file: its value on line `line`, its label on the line before.
struct Entry {
    int line;
    const char* label;
    Kind kind;
    Slider TForm1::*slider = nullptr;  // Number and Gain: the slider and its panel
    Panel TForm1::*panel = nullptr;
    CheckBox TForm1::*box = nullptr;  // Flag
};

// Save Settings writes these lines in this order, and start-up applies them in it (the serial
// port's last). The labels are the file's own, slips included ("Invert X" of Swap X / Y, "Key
// Previev" of Interpolate Lines): the file stays byte for byte as it was.
// clang-format off
constexpr Entry kTable[] = {
    {.line = 1, .label = "LPT Adress", .kind = Kind::PortBase},
    {.line = 3, .label = "M-Delay", .kind = Kind::Number, .slider = &TForm1::sb7, .panel = &TForm1::Panel10},
    {.line = 5, .label = "Drive", .kind = Kind::Drive},
    {.line = 7, .label = "Directory", .kind = Kind::Folder},
    {.line = 9, .label = "P-Delay", .kind = Kind::Number, .slider = &TForm1::sb2, .panel = &TForm1::Panel3},
    {.line = 11, .label = "Blank-Delay", .kind = Kind::Number, .slider = &TForm1::sb3, .panel = &TForm1::Panel4},
    {.line = 13, .label = "V Hor", .kind = Kind::Number, .slider = &TForm1::sb8, .panel = &TForm1::Panel13},
    {.line = 15, .label = "V Vert", .kind = Kind::Number, .slider = &TForm1::sb9, .panel = &TForm1::Panel14},
    {.line = 17, .label = "V Rot", .kind = Kind::Number, .slider = &TForm1::sb6, .panel = &TForm1::Panel9},
    {.line = 19, .label = "Multiplikator", .kind = Kind::Number, .slider = &TForm1::sb7, .panel = &TForm1::Panel10},
    {.line = 21, .label = "Gain", .kind = Kind::Gain, .slider = &TForm1::sb16, .panel = &TForm1::Panel30},
    {.line = 23, .label = "Invert X", .kind = Kind::Flag, .box = &TForm1::cb9},
    {.line = 25, .label = "Invert Y", .kind = Kind::Flag, .box = &TForm1::cb10},
    {.line = 27, .label = "Invert X", .kind = Kind::Flag, .box = &TForm1::cb11},
    {.line = 29, .label = "Comport", .kind = Kind::ComPort},
    {.line = 31, .label = "Invert blank", .kind = Kind::Flag, .box = &TForm1::cb37},
    {.line = 33, .label = "Switch PCB", .kind = Kind::Flag, .box = &TForm1::cb38},
    {.line = 35, .label = "Key Previev", .kind = Kind::Flag, .box = &TForm1::cb35},
    {.line = 37, .label = "Active3 Page", .kind = Kind::Page},
    {.line = 39, .label = "Key Previev", .kind = Kind::Flag, .box = &TForm1::cb39},
};
// clang-format on

// The value line of the table's entry of a kind that has one entry.
constexpr int lineOf(Kind kind) {
    for (const Entry& e : kTable)
        if (e.kind == kind) return e.line;
    return -1;
}

// The bank switch buttons' captions, in the order of TForm1::bankButtons.
constexpr int kBankCaptionLine = 55;
// The master gain without a settings file.
constexpr int kDefaultGain = 80;
}  // namespace

void Settings::takeStartDirectory() {
    startDir_ = s_.files.currentDirectory();
    while (startDir_.size() > 1 && startDir_.back() == '/') startDir_.pop_back();
}

std::vector<std::string> Settings::defaults() {
    std::vector<std::string> l(kEntries, " ");
    l[static_cast<size_t>(lineOf(Kind::Gain))] = std::to_string(kDefaultGain);
    l[35] = "SMT werte Z1";
    for (int k = 1; k <= 19; ++k) l[static_cast<size_t>(35 + k)] = std::to_string(k + 1);
    l[kBankCaptionLine] = "None";
    for (int k = 1; k <= 8; ++k)
        l[static_cast<size_t>(kBankCaptionLine + k)] = "BS " + std::to_string(k);
    return l;
}

int Settings::driveIndex(const std::string& line) {
    if (line.empty()) return 0;
    switch (line[0]) {
        case 'd':
            return 1;
        case 'e':
            return 2;
        default:
            return 0;
    }
}

void Settings::problem(int i, const std::string& text) {
    problems_.push_back("line " + std::to_string(i + 1) + ": " + text);
}

void Settings::applyNumber(int i, Slider& slider, Panel& panel) {
    try {
        slider.setPosition(parseInteger(line(i)));
        showPosition(panel, slider);
    } catch (const ConversionError& e) {
        problem(i, e.what());
    }
}

void Settings::applyFlag(int i, CheckBox& box) {
    const std::string l = line(i);
    if (!l.empty() && l[0] == '1') box.setChecked(true);
}

void Settings::applyPortBase(int i) {
    try {
        const int base = parseInteger(line(i));
        // An address beyond the I/O range is no parallel port: the converter's registers at base
        // and base + 2 could not even be named (near the largest int the sum overflows). The
        // port base keeps its value.
        if (base != kUsbPortBase && (base < 0 || base > kMaxPortBase))
            throw OperatorError("the port address " + ConversionError::quoted(line(i)) +
                                " is not a parallel port address");
        state_.portBase = base;
        form_.Panel8.setCaption("Port:=" + line(i));
        if (base == kUsbPortBase) {
            form_.Panel8.setCaption("USB EasyLase");
            usb_.check();
            usb_.cardNumber = 0;
        }
    } catch (const OperatorError& e) {
        problem(i, e.what());
    }
}

void Settings::applyDrive(int i) {
    // The drive box couples the folder list to that drive.
    const auto drives = s_.desktop.drives();
    int drive = driveIndex(line(i));
    if (drive >= static_cast<int>(drives.size())) drive = 0;
    form_.DriveComboBox1.setItemIndex(drives.empty() ? -1 : drive);
}

void Settings::applyFolder(int i) {
    const std::string folder = line(i);
    if (s_.files.isDirectory(folder))
        form_.dlb1.setDirectory(folder);
    else
        problem(i, "the show folder \"" + folder + "\" does not exist");
}

void Settings::applyPage(int i) {
    const std::string tab = line(i);
    if (tab.empty())
        form_.pg2.showPage(1);
    else if (tab[0] >= '1' && tab[0] <= '4')
        form_.pg2.showPage(tab[0] - '1');
}

void Settings::applyComPort(int i) {
    const std::string com = line(i);
    if (com.empty()) return;
    try {
        const int n = parseInteger(com);
        s_.serial.setPortNumber(n);
        if (n == 1) {
            form_.Com11.setChecked(true);
            form_.cb15.setCaption("Aktiv an Com 1");
        } else if (n == 2) {
            form_.Com21.setChecked(true);
            form_.cb15.setCaption("Aktiv an Com 2");
        }
    } catch (const ConversionError& e) {
        problem(i, e.what());
    }
}

void Settings::openSerialPort() {
    while (!s_.serial.open() && serialErrorDisplay) {
        const Answer a =
            s_.dialogs.messageBox("Error opening COM" + std::to_string(s_.serial.portNumber()),
                                  MessageKind::Error, Buttons::RetryAbort);
        if (a != Answer::Retry) break;
    }
}

void Settings::applyDefaults() {
    form_.settingsList.assign(defaults());
    form_.sb16.setPosition(kDefaultGain);
}

bool Settings::applyAtStartUp() {
    problems_.clear();
    if (!s_.files.exists(settingsPath())) {
        applyDefaults();
        return false;
    }
    try {
        form_.settingsList.assign(splitLines(s_.files.readFile(settingsPath())));
    } catch (const SystemError& e) {
        problems_.push_back(e.what());
        applyDefaults();
        return false;
    }

    for (const Entry& e : kTable) {
        switch (e.kind) {
            case Kind::PortBase:
                applyPortBase(e.line);
                break;
            case Kind::Number:
                applyNumber(e.line, form_.*e.slider, form_.*e.panel);
                break;
            case Kind::Gain:
                applyNumber(e.line, form_.*e.slider, form_.*e.panel);
                state_.anim.pumpGain = (form_.*e.slider).position();
                break;
            case Kind::Flag:
                applyFlag(e.line, form_.*e.box);
                break;
            case Kind::Drive:
                applyDrive(e.line);
                break;
            case Kind::Folder:
                applyFolder(e.line);
                break;
            case Kind::ComPort:
                break;  // with the serial port, below
            case Kind::Page:
                applyPage(e.line);
                break;
        }
    }

    // The serial port.
    applyComPort(lineOf(Kind::ComPort));
    s_.serial.close();
    openSerialPort();
    s_.serial.setBaudRate(9600);
    serialErrorDisplay = false;
    s_.serial.setErrorDisplay(false);
    s_.serial.setResponseTime(300);

    // Help, then the bank switch captions.
    if (s_.files.exists(helpPath())) form_.Hilfe2.setEnabled(true);
    for (size_t k = 0; k < form_.bankButtons.size(); ++k)
        form_.bankButtons[k].button->setCaption(line(kBankCaptionLine + static_cast<int>(k)));
    return true;
}

void Settings::SaveSettings1Click() {
    LineList& l = form_.settingsList;
    // A short file read at start-up is extended, so that every entry has its place.
    while (l.count() < kEntries) l.append(" ");
    const auto value = [this, &l](const Entry& e) -> std::string {
        switch (e.kind) {
            case Kind::PortBase:
                return std::to_string(state_.portBase);
            case Kind::Number:
            case Kind::Gain:
                return std::to_string((form_.*e.slider).position());
            case Kind::Flag:
                return (form_.*e.box).checked() ? "1" : "0";
            case Kind::Drive: {
                const int drive = form_.DriveComboBox1.itemIndex();
                return std::string(1, static_cast<char>('c' + (drive < 0 ? 0 : drive)));
            }
            case Kind::Folder: {
                // The folder is one line of the file: a name with a line break in it would
                // move every later setting to another line, so the line keeps what it held.
                const std::string& folder = form_.dlb1.directory();
                if (folder.find_first_of("\r\n") == std::string::npos) return folder;
                s_.dialogs.messageBox("The show folder '" + quotedName(folder) +
                                          "' is not remembered: its name holds a line break "
                                          "(CR or LF), which the settings file cannot keep.",
                                      MessageKind::Warning, Buttons::Ok);
                return l.get(e.line);
            }
            case Kind::ComPort:
                return std::to_string(s_.serial.portNumber());
            case Kind::Page:
                return std::to_string(form_.pg2.activePage() + 1);
        }
        return {};
    };
    for (const Entry& e : kTable) {
        l.set(e.line - 1, e.label);
        l.set(e.line, value(e));
    }
    if (s_.dialogs.messageBox("Save Settings to\r\n\r\n" + settingsPath() + "\r\n",
                              MessageKind::Confirmation, Buttons::YesNo) != Answer::Yes)
        return;
    s_.files.writeFileSafely(settingsPath(), joinLines(l.lines()));
}

}  // namespace lumivex
