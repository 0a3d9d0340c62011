#pragma once
// The main window's controls under their own names, with their ranges, captions and design
// values. The core reads and writes the window only through these; the Qt window mirrors them.
#include <array>
#include <map>
#include <string>
#include <vector>

#include "platform/controls/Button.h"
#include "platform/controls/CheckBox.h"
#include "platform/controls/ComboBox.h"
#include "platform/controls/FileList.h"
#include "platform/controls/FolderList.h"
#include "platform/controls/LineList.h"
#include "platform/controls/Panel.h"
#include "platform/controls/RadioButton.h"
#include "platform/controls/Slider.h"
#include "platform/controls/Timer.h"
#include "platform/controls/UpDown.h"

namespace lumivex {

// A slider's readout: the panel beside it shows its position.
inline void showPosition(Panel& readout, const Slider& slider) {
    readout.setCaption(std::to_string(slider.position()));
}
inline void showPosition(Panel& readout, const UpDown& upDown) {
    readout.setCaption(std::to_string(upDown.position()));
}

class TForm1 {
public:
    TForm1();
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    // A control by its name, or nullptr.
    Control* find(const std::string& name) const;
    const std::map<std::string, Control*>& controls() const { return registry_; }
    std::vector<Timer*> timers();

    // --- Picture navigation and the top bar
    Slider sb1{"sb1", 1, 100, 1};
    Label Label1{"Label1", "Pic Nr. 1"};
    Panel Panel29{"Panel29", "0"};
    CheckBox cb34{"cb34", "Show last Pic"};
    Button Button26{"Button26", "Delete Pic"};
    Button Button27{"Button27", "Insert Pic"};
    CheckBox cb14{"cb14", "Enable Output", true};
    CheckBox cb35{"cb35", "Key Preview"};
    Button Button29{"Button29", "Monitor OFF"};
    Panel Panel32{"Panel32", "Fog 5 s."};
    UpDown UpDown1{"UpDown1", 1, 25, 5};
    CheckBox cb38{"cb38", "Switch-PCB"};
    Panel Panel53{"Panel53", "Disabled"};
    Panel Panel52{"Panel52", "0"};
    Panel Panel8{"Panel8", "Port= 956"};

    // --- Output: start, stop, timers
    Button Button1{"Button1", "Start"};
    Button Button2{"Button2", "Stop"};
    // --- Beam safety: blackout and arming, and what the guards did
    Button BlackoutButton{"BlackoutButton", "BLACKOUT"};
    Button ArmButton{"ArmButton", "Arm output"};
    Panel PanelOutputState{"PanelOutputState", "Parked"};
    Panel PanelSafety{"PanelSafety", ""};
    Timer Timer4{"Timer4", 3000};
    Timer Timer5{"Timer5", 1000};

    // --- Output settings sliders and their panels
    Slider sb2{"sb2", 1, 2000, 150};
    Panel Panel3{"Panel3", "100"};
    Slider sb3{"sb3", 0, 20, 7};
    Panel Panel4{"Panel4", "7"};
    Slider sb4{"sb4", 0, 100, 10};
    Panel Panel6{"Panel6", "10"};
    Slider sb6{"sb6", 1, 33, 1};
    Panel Panel9{"Panel9", "1"};
    Slider sb7{"sb7", 0, 20, 0};
    Panel Panel10{"Panel10", "o"};
    Slider sb8{"sb8", 1, 100, 1};
    Panel Panel13{"Panel13", "1"};
    Slider sb9{"sb9", 1, 100, 1};
    Panel Panel14{"Panel14", "1"};
    Slider sb16{"sb16", 1, 100, 100};
    Panel Panel30{"Panel30", "100"};
    Slider sb17{"sb17", 0, 30, 0};
    Panel Panel33{"Panel33", "0"};
    Slider tb2{"tb2", 0, 360, 360};
    Panel Panel51{"Panel51", "360"};

    // --- Effects
    CheckBox cb2{"cb2", "Output to Screen", true};
    CheckBox cb6{"cb6", "Every Pic", true};
    CheckBox cb3{"cb3", "Rotate left"};
    CheckBox cb33{"cb33", "Rotate right"};
    CheckBox cb4{"cb4", "Hor. Mirror"};
    CheckBox cb5{"cb5", "Vert. Mirror"};
    CheckBox cb9{"cb9", "Invert X"};
    CheckBox cb10{"cb10", "Invert Y"};
    CheckBox cb11{"cb11", "Swap X / Y"};
    CheckBox cb37{"cb37", "Invert Blank"};

    // --- Editor: colours, tools, grid
    RadioGroup colourGroup, toolGroup, gridGroup;
    RadioButton rb1{"rb1", "Blank", colourGroup};
    RadioButton rb2{"rb2", "Red", colourGroup, true};
    RadioButton rb3{"rb3", "Green", colourGroup};
    RadioButton rb4{"rb4", "Blue", colourGroup};
    RadioButton rb11{"rb11", "Yellow", colourGroup};
    RadioButton rb12{"rb12", "Purple", colourGroup};
    RadioButton rb13{"rb13", "Aqua", colourGroup};
    RadioButton rb14{"rb14", "White", colourGroup};
    RadioButton rb9{"rb9", "Lines", toolGroup, true};
    RadioButton rb10{"rb10", "Circle", toolGroup};
    RadioButton rb8{"rb8", "32", gridGroup};
    RadioButton rb5{"rb5", "16", gridGroup, true};
    RadioButton rb6{"rb6", "8", gridGroup};
    RadioButton rb7{"rb7", "4", gridGroup};
    CheckBox cb1{"cb1", "Snap on Grid", true};
    CheckBox cb39{"cb39", "Interpolate Lines"};
    Slider tb3{"tb3", 1, 10, 2};
    Panel Panel54{"Panel54", "2"};
    Button Button3{"Button3", "Undo"};
    Button Button4{"Button4", "Load Image"};
    Button Button5{"Button5", "Clear Image"};
    Label Label57{"Label57", "Click Points with left Mouskey, Blank with right"};
    Panel Panel5{"Panel5", "0/0"};

    // --- Random show switching
    CheckBox cb13{"cb13", "Random "};
    Slider sb14{"sb14", 1, 60, 1};
    Panel Panel27{"Panel27", "1 sec"};
    UpDown UpDown2{"UpDown2", 0, 155, 136};
    Panel Panel28{"Panel28", "136"};
    CheckBox cb31{"cb31", "Override Random with BPM"};
    Timer Timer1{"Timer1", 1000};

    // --- Settings page control and the "Switches" tab
    PageControl pg2{"pg2", {"Switches", "MP3", "Live", "MIDI"}, 0};
    RadioGroup bankGroup;
    RadioButton bs9{"bs9", "None", bankGroup, true};
    RadioButton bs1{"bs1", "1", bankGroup};
    RadioButton bs2{"bs2", "2", bankGroup};
    RadioButton bs3{"bs3", "3", bankGroup};
    RadioButton bs4{"bs4", "4", bankGroup};
    RadioButton bs5{"bs5", "5", bankGroup};
    RadioButton bs6{"bs6", "6", bankGroup};
    RadioButton bs7{"bs7", "7", bankGroup};
    RadioButton bs8{"bs8", "8", bankGroup};
    // The bank switch buttons in the order None, 1 .. 8 (the order of the settings file's
    // caption lines, of a show header's bank switch and of the digit keys 0 .. 8), each with the
    // switch value it selects: 0 for "None", else one bit of 1, 2, 4 ... 128.
    struct BankSwitch {
        RadioButton* button;
        int value;
    };
    const std::array<BankSwitch, 9> bankButtons{{{&bs9, 0},
                                                 {&bs1, 1},
                                                 {&bs2, 2},
                                                 {&bs3, 4},
                                                 {&bs4, 8},
                                                 {&bs5, 16},
                                                 {&bs6, 32},
                                                 {&bs7, 64},
                                                 {&bs8, 128}}};
    CheckBox cb15{"cb15", "Aktiv an Com 1", true};
    Timer Timer3{"Timer3", 5000};
    CheckBox cb12{"cb12", "Enable "};
    Slider sb10{"sb10", 1, 1000, 810};
    Panel Panel11{"Panel11", "810"};
    Slider sb11{"sb11", 1, 1000, 800};
    Panel Panel12{"Panel12", "800"};
    Slider sb12{"sb12", 1, 100, 100};
    Panel Panel15{"Panel15", "100"};
    Slider sb13{"sb13", 1, 100, 100};
    Panel Panel16{"Panel16", "100"};

    // --- MP3 tab: the player, its cue point and the Motlist
    Timer Timer2{"Timer2", 50};
    Button Button9{"Button9", "Load"};
    Button Button10{"Button10", "Play"};
    Button Button11{"Button11", "Pause"};
    Button Button12{"Button12", "Stop"};
    Button Button13{"Button13", "Set Cue"};
    Button Button14{"Button14", "Cue +50"};
    Button Button15{"Button15", "Cue -50"};
    Button Button23{"Button23", "Cue +5"};
    Button Button24{"Button24", "Cue -5"};
    Button Button16{"Button16", "Jmp Cue"};
    Button Button25{"Button25", "10 sec -->"};
    Button Button28{"Button28", "<-- 10 sec"};
    CheckBox cb32{"cb32", "Play after Cue", true};
    Slider tb1{"tb1", 0, 10, 0};
    Panel Panel31{"Panel31", ""};
    Panel Panel34{"Panel34", ""};
    Button Button17{"Button17", "Play MP3+MOT"};
    Button Button18{"Button18", "Stop MP3+MOT"};
    Button Button19{"Button19", "Load Motlist"};
    Button Button20{"Button20", "Save Motlist"};
    Button Button21{"Button21", "Clear Motlist"};
    Button Button22{"Button22", "Delete"};

    // --- Files
    FileList FileListBox1{"FileListBox1", "*.mot"};
    // The folder list: choosing a folder shows its show files in FileListBox1 (coupled in the
    // constructor); its own change handler has nothing to do. "Back" returns to the folder
    // shown before, for instance after Load of a song moved the list to the song's folder.
    FolderList dlb1{"dlb1"};
    Button dlb1Back{"dlb1Back", "Back"};
    ComboBox DriveComboBox1{"DriveComboBox1"};
    MenuItem menu{"menu", "Delete"};

    // --- "Live" tab: the 26 key panels in key order and the bank's buttons
    Panel Panel17{"Panel17", ""};
    Panel Panel18{"Panel18", ""};
    Panel Panel19{"Panel19", ""};
    Panel Panel20{"Panel20", ""};
    Panel Panel21{"Panel21", ""};
    Panel Panel22{"Panel22", ""};
    Panel Panel23{"Panel23", ""};
    Panel Panel24{"Panel24", ""};
    Panel Panel25{"Panel25", ""};
    Panel Panel26{"Panel26", ""};
    Panel Panel35{"Panel35", ""};
    Panel Panel36{"Panel36", ""};
    Panel Panel37{"Panel37", ""};
    Panel Panel38{"Panel38", ""};
    Panel Panel39{"Panel39", ""};
    Panel Panel40{"Panel40", ""};
    Panel Panel41{"Panel41", ""};
    Panel Panel42{"Panel42", ""};
    Panel Panel43{"Panel43", ""};
    Panel Panel44{"Panel44", ""};
    Panel Panel45{"Panel45", ""};
    Panel Panel46{"Panel46", ""};
    Panel Panel47{"Panel47", ""};
    Panel Panel48{"Panel48", ""};
    Panel Panel49{"Panel49", ""};
    Panel Panel50{"Panel50", ""};
    Button Button6{"Button6", "Save Settings"};
    Button Button7{"Button7", "Load Settings"};
    Button Button8{"Button8", "Clear Settings"};
    Panel* livePanels[26] = {&Panel17, &Panel18, &Panel19, &Panel20, &Panel21, &Panel22, &Panel23,
                             &Panel24, &Panel25, &Panel26, &Panel35, &Panel36, &Panel37, &Panel38,
                             &Panel39, &Panel40, &Panel41, &Panel42, &Panel43, &Panel44, &Panel45,
                             &Panel46, &Panel47, &Panel48, &Panel49, &Panel50};

    // --- "MIDI" tab
    ComboBox ComboMidiIn{"ComboMidiIn"};
    Slider midikeyoffset{"midikeyoffset", -100, 100, 36};
    Panel Panel56{"Panel56", "36"};
    Panel PanelMidiIn1{"PanelMidiIn1", ""};
    Panel PanelMidiIn2{"PanelMidiIn2", ""};
    Panel PanelMidiIn3{"PanelMidiIn3", ""};

    // --- MIDI tab panels cleared at start-up (the MIDI input fills them)
    Panel PanelMidiInStatus{"PanelMidiInStatus", ""};
    Panel PanelMidiInChannel{"PanelMidiInChannel", ""};
    Panel PanelMidiInDB1{"PanelMidiInDB1", ""};
    Panel PanelMidiInDB2{"PanelMidiInDB2", ""};

    // --- Lists held in memory: the settings file's lines, the live key list, the Motlist
    LineList settingsList{"settingsList"};
    LineList liveList{"liveList"};
    LineList Memo4{"Memo4"};

    // --- Menu bar
    MenuItem datei{"datei", "File"};
    MenuItem Neu1{"Neu1", "New"};
    MenuItem Sequenzladen1{"Sequenzladen1", "Load Sequenz "};
    MenuItem Sequenzspeichern1{"Sequenzspeichern1", "Save Sequenz  "};
    MenuItem SaveSettings1{"SaveSettings1", "Save Settings"};
    MenuItem ImportILDA1{"ImportILDA1", "Import ILDA..."};
    MenuItem ExportILDA1{"ExportILDA1", "Export ILDA..."};
    MenuItem ExportILDAIndexed1{"ExportILDAIndexed1", "Export ILDA (indexed colours)..."};
    MenuItem ScannerTestPattern1{"ScannerTestPattern1", "Scanner Test Pattern"};
    MenuItem N1{"N1", std::string(31, '-')};
    MenuItem DeletefromFilelist1{"DeletefromFilelist1", "Delete from Filelist"};
    MenuItem N2{"N2", std::string(32, '-')};
    MenuItem Beenden1{"Beenden1", "Exit"};
    MenuItem Bankschalter{"Bankschalter", "Switches"};
    MenuItem Com11{"Com11", "Com 1"};
    MenuItem Com21{"Com21", "Com 2"};
    MenuItem LPTPort1{"LPTPort1", "LPT Port"};
    MenuItem H2781{"H2781", "Hex 278"};
    MenuItem Hex3781{"Hex3781", "Hex 378"};
    MenuItem Hex3BC1{"Hex3BC1", "Hex 3BC"};
    MenuItem Hex10001{"Hex10001", "Hex 1000"};
    MenuItem EasyLaseUSB1{"EasyLaseUSB1", "EasyLase USB"};
    MenuItem NetworkConverter1{"NetworkConverter1", "Network converter..."};
    MenuItem ProjectionZones1{"ProjectionZones1", "Projection zone..."};
    MenuItem CatchUp1{"CatchUp1", "Catch up late points"};
    MenuItem Help1{"Help1", "Help"};
    MenuItem Hilfe2{"Hilfe2", "Hilfe"};
    MenuItem About1{"About1", "About"};
    MenuItem Shortcuts1{"Shortcuts1", "Shortcuts"};

    void add(Control& c);  // registers a control of a module that owns it

private:
    std::map<std::string, Control*> registry_;
};

}  // namespace lumivex
