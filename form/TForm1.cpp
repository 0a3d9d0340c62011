/*
 * Sets up the main form's controls and lets other code look them up by name. The constructor
 * enters each control in a registry, links menu items to their parent menus and sets the hints.
 * find() and timers() work from that registry, so a control left out of it cannot be found through
 * them, though it can still be reached as a member.
 */
#include "form/TForm1.h"

namespace lumivex {

// Registration comes first, then menu links, disabled controls and hints. The later steps use the
// members directly and do not depend on the registry.
TForm1::TForm1() {
    add(sb1);
    add(Label1);
    add(Panel29);
    add(cb34);
    add(Button26);
    add(Button27);
    add(cb14);
    add(cb35);
    add(Button29);
    add(Panel32);
    add(UpDown1);
    add(cb38);
    add(Panel53);
    add(Panel52);
    add(Panel8);
    add(Button1);
    add(Button2);
    // timers() finds a timer through its entry here, so a new timer needs its own add call.
    add(Timer4);
    add(Timer5);
    add(sb2);
    add(Panel3);
    add(sb3);
    add(Panel4);
    add(sb4);
    add(Panel6);
    add(sb6);
    add(Panel9);
    add(sb7);
    add(Panel10);
    add(sb8);
    add(Panel13);
    add(sb9);
    add(Panel14);
    add(sb16);
    add(Panel30);
    add(sb17);
    add(Panel33);
    add(tb2);
    add(Panel51);
    add(cb2);
    add(cb6);
    add(cb3);
    add(cb33);
    add(cb4);
    add(cb5);
    add(cb9);
    add(cb10);
    add(cb11);
    add(cb37);
    // The painter and the editing tools reach these eight colour buttons through the member
    // pointers in kColourButtons, not by name.
    add(rb1);
    add(rb2);
    add(rb3);
    add(rb4);
    add(rb11);
    add(rb12);
    add(rb13);
    add(rb14);
    add(rb9);
    add(rb10);
    add(rb8);
    add(rb5);
    add(rb6);
    add(rb7);
    add(cb1);
    add(cb39);
    add(tb3);
    add(Panel54);
    add(Button3);
    add(Button4);
    add(Button5);
    add(Label57);
    add(Panel5);
    add(cb13);
    add(sb14);
    add(Panel27);
    add(UpDown2);
    add(Panel28);
    add(cb31);
    add(Timer1);
    add(pg2);
    // The names of these nine buttons matter: bankSwitchValue() derives the switch value from
    // them.
    add(bs9);
    add(bs1);
    add(bs2);
    add(bs3);
    add(bs4);
    add(bs5);
    add(bs6);
    add(bs7);
    add(bs8);
    add(cb15);
    add(Timer3);
    add(cb12);
    add(sb10);
    add(Panel11);
    add(sb11);
    add(Panel12);
    add(sb12);
    add(Panel15);
    add(sb13);
    add(Panel16);
    add(Timer2);
    add(FileListBox1);
    add(DriveComboBox1);
    add(menu);
    add(PanelMidiInStatus);
    add(PanelMidiInChannel);
    add(PanelMidiInDB1);
    add(PanelMidiInDB2);
    add(settingsList);
    add(liveList);
    add(Memo4);
    add(Panel17);
    add(Panel18);
    add(Panel19);
    add(Panel20);
    add(Panel21);
    add(Panel22);
    add(Panel23);
    add(Panel24);
    add(Panel25);
    add(Panel26);
    add(Panel35);
    add(Panel36);
    add(Panel37);
    add(Panel38);
    add(Panel39);
    add(Panel40);
    add(Panel41);
    add(Panel42);
    add(Panel43);
    add(Panel44);
    add(Panel45);
    add(Panel46);
    add(Panel47);
    add(Panel48);
    add(Panel49);
    add(Panel50);
    add(Button6);
    add(Button7);
    add(Button8);
    add(ComboMidiIn);
    add(midikeyoffset);
    add(Panel56);
    add(PanelMidiIn1);
    add(PanelMidiIn2);
    add(PanelMidiIn3);
    add(Button9);
    add(Button10);
    add(Button11);
    add(Button12);
    add(Button13);
    add(Button14);
    add(Button15);
    add(Button23);
    add(Button24);
    add(Button16);
    add(Button25);
    add(Button28);
    add(cb32);
    add(tb1);
    add(Panel31);
    add(Panel34);
    add(Button17);
    add(Button18);
    add(Button19);
    add(Button20);
    add(Button21);
    add(Button22);
    // Menus and their items are registered alike; add() does not record which item belongs to
    // which menu, so that is done by the loops below.
    add(datei);
    add(Neu1);
    add(Sequenzladen1);
    add(Sequenzspeichern1);
    add(SaveSettings1);
    add(N1);
    add(DeletefromFilelist1);
    add(N2);
    add(Beenden1);
    add(Bankschalter);
    add(Com11);
    add(Com21);
    add(LPTPort1);
    add(H2781);
    add(Hex3781);
    add(Hex3BC1);
    add(Hex10001);
    add(EasyLaseUSB1);
    add(NetworkConverter1);
    add(Help1);
    add(Hilfe2);
    add(About1);
    add(Shortcuts1);
    add(ImportILDA1);
    add(ExportILDA1);
    add(ExportILDAIndexed1);
    add(ScannerTestPattern1);
    // A new entry of this menu needs both an add call above and a place in this list.
    for (MenuItem* item : {&Neu1, &Sequenzladen1, &Sequenzspeichern1, &SaveSettings1, &ImportILDA1, &ExportILDA1,
                           &ExportILDAIndexed1, &ScannerTestPattern1, &N1, &DeletefromFilelist1, &N2, &Beenden1})
        item->menu = &datei;
    for (MenuItem* item : {&Com11, &Com21}) item->menu = &Bankschalter;
    for (MenuItem* item : {&H2781, &Hex3781, &Hex3BC1, &Hex10001, &EasyLaseUSB1, &NetworkConverter1})
        item->menu = &LPTPort1;
    Hilfe2.menu = &Help1;
    // These two are the controls that the constructor disables.
    Button2.setEnabled(false);
    Hilfe2.setEnabled(false);
    // The hints also tell the slider units: by their text, sb2 at 3 means 30 PPs and sb4 at 5
    // means a delay of 500 ms.
    sb2.setHint("PPS, \"1\" means 10 PPs, \"2\" means 20 PPs");
    sb3.setHint("Repeats Blankingpoints X Times");
    sb4.setHint("Delay between 2 Frames * 100ms");
    sb6.setHint("Rotating Speed");
    sb7.setHint("Masterdelay, No Function this Time");
    sb8.setHint("Mirrorspeed");
    sb9.setHint("Mirrorspeed");
    sb16.setHint("Mastergain");
    sb17.setHint("Pumping Output");
    tb2.setHint("Max. Rotate - Arc");
    cb38.setHint("Enable 16 BIT TTL Bord");
    Panel53.setHint("Enable 16 BIT TTL Bord");
    cb39.setHint("Interpolate Points for Closed Loop");
    tb3.setHint("Autom. Set of Corner-Points for Closend Loop");
    cb35.setHint("Tastaturabfrage");
    Button29.setHint("Switch off Monitor");
}

// Keeps the control's address without owning it, so the form must stay where it was built. A
// second control with the same name would replace the first.
void TForm1::add(Control& c) { registry_[c.name()] = &c; }

// The name must match exactly; an unknown one gives nullptr, which the caller has to check for.
Control* TForm1::find(const std::string& name) const {
    auto it = registry_.find(name);
    return it == registry_.end() ? nullptr : it->second;
}

// Picks the timers by their actual type, not by name, so a timer with any name is included once
// registered. The pointers still belong to the form.
std::vector<Timer*> TForm1::timers() {
    std::vector<Timer*> out;
    for (auto& [name, c] : registry_)
        if (auto* t = dynamic_cast<Timer*>(c)) out.push_back(t);
    return out;
}

// Each of bs1 to bs8 stands for one bit, twice the value of the one before: bs1 gives 1, bs4 gives
// 8 and bs8 gives 128. bs9 means no bit set. A button with another name also gives 0, so the
// result does not tell the two apart.
int TForm1::bankSwitchValue(const RadioButton& b) {
    static const std::map<std::string, int> values{{"bs9", 0}, {"bs1", 1}, {"bs2", 2}, {"bs3", 4}, {"bs4", 8},
                                                  {"bs5", 16}, {"bs6", 32}, {"bs7", 64}, {"bs8", 128}};
    auto it = values.find(b.name());
    return it == values.end() ? 0 : it->second;
}

}  // namespace lumivex
