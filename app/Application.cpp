#include "app/Application.h"

#include <cstdio>
#include <new>

#include "app/ZoneSettings.h"
#include "form/VirtualKeys.h"
#include "params/Catalogue.h"
#include "platform/Errors.h"
#include "show/TextLines.h"

namespace lumivex {

Application::Application(PlatformServices s)
    : services(s),
      params(lumivexParams()),
      paramBinding(form, params),
      tick(s.clock, s.events),
      dialogs(
          s.dialogs,
          [this] {
              // With the show on a thread of its own the show plays on beneath the box: the
              // box lets go of the show lock until it closes.
              if (showOnThread_) {
                  modalLevels_.push_back(showLock.releaseAll());
                  return;
              }
              // A converter that plays frames holds its last frame while the box is open; one
              // the window thread paces is parked, and the output state says so.
              Converter& c = converters.current();
              if (c.playsFrames()) {
                  ++framesHeldForDialog_;
                  converters.holdForDialog(true);
              } else if (state.running == 1 || c.mayBeLit()) {
                  c.park();
                  ++parkedForDialog_;
                  showSafetyState();
              }
          },
          [this] {
              if (showOnThread_ && !modalLevels_.empty()) {
                  const int levels = modalLevels_.back();
                  modalLevels_.pop_back();
                  showLock.restore(levels);
                  return;
              }
              if (framesHeldForDialog_ > 0 && --framesHeldForDialog_ == 0)
                  converters.holdForDialog(false);
              if (parkedForDialog_ > 0) {
                  --parkedForDialog_;
                  showSafetyState();
              }
          }),
      port(params, state, tick, s.port, s.clock),
      chain(params, state, tick),
      usb(form, state, s.easylase),
      converters(form, state, port, usb),
      painter(form, doc, state, s.canvas, s.events),
      shows(form, doc, state, painter, s.files),
      engine(form, params, doc, state, tick, converters, chain, painter, s.events),
      outputControls(form, state, tick, converters, s.events),
      bankSwitches(form, state),
      editorTools(form, doc, state, painter, {dialogs, s.files, s.events}),
      lissajous(form, params, state, engine, converters, painter, s.events),
      showFiles(form, doc, state, painter, shows, engine, converters, editorTools,
                {dialogs, s.files, s.events}),
      settings(form, state, usb, {dialogs, s.files, s.serial, s.desktop}),
      shell(form, dialogs, s.desktop),
      keys(form, state, engine, shows, showFiles, s.desktop),
      switching(form, state, engine, shows, showFiles, {s.events, s.clock, s.files, s.desktop}),
      mp3(form, engine, s.player, dialogs),
      motlist(form, mp3, switching, engine, s.player, dialogs, s.files),
      liveKeys(form, switching, dialogs, s.files),
      midiNotes(form, state, switching, {s.midi, s.events, s.files}),
      fog(form, s.serial),
      ilda(form, doc, state, engine, showFiles, painter, {dialogs, s.files}),
      sync(form, motlist, {s.midi, s.clock}),

      remote(form, state, switching, converters,
             {s.files, s.clock, [this] { blackout(); }, [this](int code) { FormKeyDown(code); }},
             params),
      midiLearn(form, state, s.files),
      remoteSetup(remote, s.files) {
    wire();
    midiNotes.bound = [this](uint8_t st, uint8_t d1, uint8_t d2) {
        return midiLearn.message(st, d1, d2);
    };
    // A binding refused is counted with the remote's bad messages, never shown in a box.
    midiLearn.onRefused = [this](const std::string& why) { remote.refuse(why); };
    services.events.timers().add(remote.lossTimer);
    for (Timer* t : form.timers()) services.events.timers().add(*t);
    services.events.addPoller([this] { runDeferredLoad(state); });
    // A network converter plays from its own thread; its state (a failure, the reconnection) is
    // shown from here, never in a message box.
    services.events.addPoller([this] { converters.poll(); });
    services.events.addPoller([this] { showSafetyState(); });
    services.events.addPoller([this] { sync.poll(); });
    switching.beatDelay = [this] { return sync.nextBeatMs(); };
    autosave.onTimer = [this] { autosaveTimer(); };
    services.events.timers().add(autosave);
    services.events.setGuard([this](const std::function<void()>& fn) { guarded(fn); });
}

void Application::runShowOnThread() {
    if (showOnThread_) return;
    showOnThread_ = true;
    // An error that ends the show's run loop is shown as every operation's error is.
    engine.onThreadError = [this](const std::string& text) {
        services.events.post([this, text] { reportError(text); });
    };
    services.events.setShowLock(&showLock);
    engine.runOnThread(showLock);
}

void Application::guarded(const std::function<void()>& action) {
    const ShowLockScope held(showOnThread_ ? &showLock : nullptr);
    try {
        action();
    } catch (const OperatorError& e) {
        reportError(e.what());
    } catch (const std::bad_alloc&) {
        // Out of memory ends the operation like any other error; the box parks a lit beam first.
        reportError("Out of memory: the operation was stopped.");
    }
}

// Goes through dialogs and not straight to the platform, so an error box also runs the opening
// callback that holds or parks the output.
void Application::reportError(const std::string& text) {
    dialogs.messageBox(text, MessageKind::Error, Buttons::Ok);
}

void Application::wire() {
    TForm1& f = form;
    // Output
    f.Button1.onClick = [this] { engine.Button1Click(); };
    f.Button2.onClick = [this] { engine.Button2Click(); };
    f.Timer4.onTimer = [this] { engine.Timer4Timer(); };
    f.Timer5.onTimer = [this] { engine.Timer5Timer(); };
    f.cb14.onClick = [this] { outputControls.cb14Click(); };
    f.sb2.onChange = [this] { outputControls.sb2Change(); };
    f.sb3.onChange = [this] { outputControls.sb3Change(); };
    f.sb4.onChange = [this] { outputControls.sb4Change(); };
    f.sb6.onChange = [this] { outputControls.sb6Change(); };
    f.sb7.onChange = [this] { outputControls.sb7Change(); };
    f.sb8.onChange = [this] { outputControls.sb8Change(); };
    f.sb9.onChange = [this] { outputControls.sb9Change(); };
    f.sb16.onChange = [this] { outputControls.sb16Change(); };
    f.sb17.onChange = [this] { outputControls.sb17Change(); };
    f.tb2.onChange = [this] { outputControls.tb2Change(); };
    f.cb3.onClick = [this] { outputControls.cb3Click(); };
    f.cb33.onClick = [this] { outputControls.cb33Click(); };
    f.cb37.onClick = [this] { outputControls.cb37Click(); };
    f.Panel9.onClick = [this] { outputControls.Panel9Click(); };
    // Port menu
    f.H2781.onClick = [this] { converters.H2781Click(); };
    f.Hex3781.onClick = [this] { converters.Hex3781Click(); };
    f.Hex3BC1.onClick = [this] { converters.Hex3BC1Click(); };
    f.Hex10001.onClick = [this] { converters.Hex10001Click(); };
    f.EasyLaseUSB1.onClick = [this] { converters.EasyLaseUSB1Click(); };
    // Lissajous generator
    f.cb12.onClick = [this] { lissajous.cb12Click(); };
    f.sb10.onChange = [this] { lissajous.sb10Change(); };
    f.sb11.onChange = [this] { lissajous.sb11Change(); };
    f.sb12.onChange = [this] { lissajous.sb12Change(); };
    f.sb13.onChange = [this] { lissajous.sb13Change(); };
    // Pictures
    f.sb1.onChange = [this] { shows.sb1Change(); };
    f.cb34.onClick = [this] { shows.cb34Click(); };
    // Bank switches and the switch board
    for (const auto& bank : f.bankButtons)
        bank.button->onClick = [this, value = bank.value] { bankSwitches.select(value); };
    f.cb38.onClick = [this] { bankSwitches.cb38Click(); };
    // Editor buttons
    for (const ColourButton& c : kColourButtons)
        (f.*c.button).onClick = [this, code = c.code] { editorTools.colourClick(code); };
    const std::pair<RadioButton*, int> gridButtons[] = {
        {&f.rb5, 16}, {&f.rb6, 8}, {&f.rb7, 4}, {&f.rb8, 32}};
    for (auto [b, size] : gridButtons)
        b->onClick = [this, size = size] { editorTools.gridClick(size); };
    f.rb9.onClick = [this] { editorTools.rb9Click(); };
    f.rb10.onClick = [this] { editorTools.rb10Click(); };
    f.tb3.onChange = [this] { editorTools.tb3Change(); };
    f.Button3.onClick = [this] { editorTools.Button3Click(); };
    f.Button4.onClick = [this] { editorTools.Button4Click(); };
    f.Button5.onClick = [this] { editorTools.Button5Click(); };
    // Show files
    f.Neu1.onClick = [this] {
        if (mayReplaceShow(true)) showFiles.Neu1Click();
    };
    f.Sequenzladen1.onClick = [this] {
        if (mayReplaceShow(true)) showFiles.Sequenzladen1Click();
    };
    f.ImportILDA1.onClick = [this] {
        if (mayReplaceShow(true)) ilda.ImportILDA1Click();
    };
    f.ExportILDA1.onClick = [this] { ilda.ExportILDA1Click(); };
    f.ExportILDAIndexed1.onClick = [this] { ilda.ExportILDAIndexed1Click(); };
    f.ScannerTestPattern1.onClick = [this] {
        if (mayReplaceShow(true)) ilda.ScannerTestPattern1Click();
    };
    f.Sequenzspeichern1.onClick = [this] { showFiles.Sequenzspeichern1Click(); };
    f.DeletefromFilelist1.onClick = [this] { showFiles.DeletefromFilelist1Click(); };
    f.menu.onClick = [this] { showFiles.menuClick(); };
    f.FileListBox1.onClick = [this] {
        // Saving the edits first selects the saved file in the list: the show the operator
        // clicked is selected again before it loads.
        FileList& list = form.FileListBox1;
        const std::string chosen = list.fileName();
        const bool hadEdits = doc.edited();
        if (!mayReplaceShow(true)) return;
        if (hadEdits) {
            list.update();
            for (int i = 0; i < list.count(); ++i)
                if (joinPath(list.folder(), list.item(i)) == chosen) list.setItemIndex(i);
        }
        showFiles.FileListBox1Click();
    };
    f.Button27.onClick = [this] { showFiles.Button27Click(); };
    f.Button26.onClick = [this] { showFiles.Button26Click(); };
    f.FileListBox1.setLister(
        [this](const std::string& folder) { return services.files.list(folder, ".mot"); });
    // The folder list shows the folders of the file system; choosing one lists its shows.
    f.dlb1.setLister(
        [this](const std::string& folder) { return services.files.subfolders(folder); });
    f.dlb1.changed.add([this] { form.dlb1Back.setEnabled(!form.dlb1.previous().empty()); });
    f.dlb1Back.onClick = [this] { form.dlb1.back(); };
    // The drive box points the folder list at the chosen file system.
    f.DriveComboBox1.onChange = [this] {
        const int i = form.DriveComboBox1.itemIndex();
        if (i >= 0) form.dlb1.setDirectory(form.DriveComboBox1.items()[static_cast<size_t>(i)]);
    };
    // Random show switching
    f.cb13.onClick = [this] { switching.cb13Click(); };
    f.sb14.onChange = [this] { switching.sb14Change(); };
    f.UpDown2.onClick = [this] { switching.UpDown2Click(); };
    f.cb31.onClick = [this] { switching.cb31Click(); };
    f.Timer1.onTimer = [this] { switching.Timer1Timer(); };
    switching.mayReplaceShow = [this](bool canAsk) { return mayReplaceShow(canAsk); };
    // Aiming the projectors: the test pattern, or one output alone or flashing its border.
    chain.aiming = [this] {
        return doc.testPattern() || converters.soloOutput() != nullptr || converters.identifying();
    };
    // The MP3 player and the Motlist
    f.Button9.onClick = [this] { mp3.Button9Click(); };
    f.Button10.onClick = [this] { mp3.Button10Click(); };
    f.Button11.onClick = [this] { mp3.Button11Click(); };
    f.Button12.onClick = [this] { mp3.Button12Click(); };
    f.Button13.onClick = [this] { mp3.Button13Click(); };
    f.Button14.onClick = [this] { mp3.Button14Click(); };
    f.Button15.onClick = [this] { mp3.Button15Click(); };
    f.Button23.onClick = [this] { mp3.Button23Click(); };
    f.Button24.onClick = [this] { mp3.Button24Click(); };
    f.Button16.onClick = [this] { mp3.Button16Click(); };
    f.Button25.onClick = [this] { mp3.Button25Click(); };
    f.Button28.onClick = [this] { mp3.Button28Click(); };
    f.tb1.onChange = [this] { mp3.tb1Change(); };
    f.Timer2.onTimer = [this] { mp3.Timer2Timer(); };
    f.Button17.onClick = [this] { motlist.Button17Click(); };
    f.Button18.onClick = [this] { motlist.Button18Click(); };
    f.Button19.onClick = [this] { motlist.Button19Click(); };
    f.Button20.onClick = [this] { motlist.Button20Click(); };
    f.Button21.onClick = [this] { motlist.Button21Click(); };
    f.Button22.onClick = [this] { motlist.Button22Click(); };
    mp3.onSongLoaded = [this] { motlist.lastRecorded = 0; };
    mp3.followingStep = [this] { motlist.followingStep(); };
    mp3.endOfSong = [this] { motlist.Button18Click(); };
    showFiles.recordMotlist = [this](const std::string& name) { motlist.record(name); };
    keys.mp3Key = [this](int code) {
        // F5 Play, F6 Cue -50, F7 Cue +50, F8 Jmp Cue.
        Button* b = code == kF5   ? &form.Button10
                    : code == kF6 ? &form.Button15
                    : code == kF7 ? &form.Button14
                                  : &form.Button16;
        b->press();
    };
    // Live keys
    f.Button6.onClick = [this] { liveKeys.Button6Click(); };
    f.Button7.onClick = [this] { liveKeys.Button7Click(); };
    f.Button8.onClick = [this] { liveKeys.Button8Click(); };
    showFiles.appendLiveKey = [this](const std::string& path) { liveKeys.append(path); };
    keys.liveKey = [this](int code) { liveKeys.action(code); };
    onLoadLiveList = [this](const std::string& path) { liveKeys.load(path); };
    // MIDI input
    f.ComboMidiIn.onChange = [this] { midiNotes.ComboMidiInChange(); };
    f.midikeyoffset.onChange = [this] { midiNotes.midikeyoffsetChange(); };
    // Fog and the serial port
    f.Panel32.onClick = [this] { fog.Panel32Click(); };
    f.Timer3.onTimer = [this] { fog.Timer3Timer(); };
    f.UpDown1.onClick = [this] { fog.UpDown1Click(); };
    f.Com11.onClick = [this] { fog.Com11Click(); };
    f.Com21.onClick = [this] { fog.Com21Click(); };
    fog.openPort = [this] { settings.openSerialPort(); };
    // Shell
    f.SaveSettings1.onClick = [this] { settings.SaveSettings1Click(); };
    f.Hilfe2.onClick = [this] { shell.Hilfe2Click(settings.helpPath()); };
    f.About1.onClick = [this] { shell.About1Click(); };
    f.Shortcuts1.onClick = [this] { shell.Shortcuts1Click(); };
    f.Button29.onClick = [this] { shell.Button29Click(); };
    f.cb35.onClick = [this] { shell.cb35Click(); };
    f.pg2.onChange = [this] { shell.pg2Change(); };
    f.Beenden1.onClick = [this] { Beenden1Click(); };
    // Beam safety
    f.BlackoutButton.onClick = [this] { blackout(); };
    f.ArmButton.onClick = [this] { arm(); };
    // Timecode and tempo from outside
    sync.ComboTimecode.onChange = [this] { sync.ComboTimecodeChange(); };
    sync.UpDownTimecodeHold.onClick = [this] { sync.UpDownTimecodeHoldClick(); };
    sync.ComboTempo.onChange = [this] { sync.ComboTempoChange(); };
    sync.ButtonTap.onClick = [this] { sync.ButtonTapClick(); };
    sync.TimerSync.onTimer = [this] { sync.TimerSyncTimer(); };
    keys.tapKey = [this] { sync.ButtonTapClick(); };
}

// Pause is taken out before the dispatcher sees it, so no other key handling can delay or swallow
// a blackout. The remote control sends its key codes through here as well and gets the same
// treatment.
void Application::FormKeyDown(int code) {
    if (code == kPause) {
        blackout();
        return;
    }
    keys.FormKeyDown(code);
}

void Application::blackout() {
    // The park comes first, before anything that may take time or wait for events.
    converters.blackout();
    // Enabled before the steps below, which can raise an error box, so that the way back from the
    // blackout is already open if one of them fails.
    form.ArmButton.setEnabled(true);
    // The figure and Stop are guarded separately: an error while the figure is switched off is
    // reported and Stop still runs.
    guarded([this] { form.cb12.setChecked(false); });
    guarded([this] { engine.Button2Click(); });
    showSafetyState();
}

// Does nothing unless a blackout is in force, so a stray call can't set armed_ and make the panel
// claim "Armed".
void Application::arm() {
    if (!converters.blackedOut()) return;
    converters.arm();
    armed_ = true;
    form.ArmButton.setEnabled(false);
    showSafetyState();
}

void Application::showSafetyState() {
    const auto show = [](Panel& p, const std::string& text) {
        if (p.caption() != text) p.setCaption(text);
    };
    const NetworkConverter* network = converters.network();
    const bool reconnecting = network && network->failed();
    const bool noFrames = network && network->status().state == FramePlayer::State::NoFrames;
    // One state: blacked out (whatever runs, dark), a network converter away, running, armed
    // again after a blackout and not yet started, or parked.
    if (converters.blackedOut() || state.running == 1) armed_ = false;
    show(form.PanelOutputState, converters.blackedOut() ? "BLACKOUT"
                                : reconnecting          ? "Reconnecting"
                                : noFrames              ? "No frames"
                                : parkedForDialog_ > 0  ? "Parked"
                                : state.running == 1    ? "Running"
                                : armed_                ? "Armed"
                                                        : "Parked");
    std::string acted;
    if (reconnecting)
        acted = network->name() + " is away (" + network->status().why + "); reconnecting";
    if (const std::string note = converters.frameConverterNote(); !note.empty())
        acted += (acted.empty() ? "" : "; ") + note;
    if (const std::string& why = converters.zoneInUseBlocked(); !why.empty())
        acted += (acted.empty() ? "" : "; ") +
                 std::string("Dark: the projection zone is damaged (") + why + ")";
    if (const long n = converters.scanGuard().acted())
        acted += (acted.empty() ? "" : "; ") + std::string("Scan guard blanked a still beam ") +
                 std::to_string(n) + "x";
    // A watchdog's act is told with what it stopped and when it last did.
    const auto at = [this](int64_t ms) {
        if (timeOfDay) return timeOfDay(ms);
        char text[16];
        std::snprintf(
            text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(ms / 3'600'000 % 24),
            static_cast<long long>(ms / 60'000 % 60), static_cast<long long>(ms / 1000 % 60));
        return std::string(text);
    };
    if (const long n = converters.watchdog().acted()) {
        if (n != watchdogNamed_) {
            watchdogNamed_ = n;
            watchdogName_ = converters.inUseName();
        }
        acted += (acted.empty() ? "" : "; ") + std::string("Watchdog parked a stalled output ") +
                 std::to_string(n) + "x (" + watchdogName_ + ", last at " +
                 at(converters.watchdog().lastActedMs()) + ")";
    }
    // Each output beside the port menu's choice: a converter away, a hung one stopped, a zone
    // that keeps it dark.
    for (const auto& o : converters.outputs()) {
        if (!o->enabled()) continue;
        const std::string what = o->stateText();
        if (what.rfind("Reconnecting", 0) == 0 || what.rfind("Failed", 0) == 0 ||
            what == "Takes no frames")
            acted += (acted.empty() ? "" : "; ") + o->name() + ": " + what;
        if (const long n = o->watchdogActed())
            acted += (acted.empty() ? "" : "; ") + o->name() +
                     ": watchdog stopped a hung converter " + std::to_string(n) + "x (last at " +
                     at(o->watchdogActedAtMs()) + ")";
        if (const std::string why = converters.zoneBlocked(o->zoneKey()); !why.empty())
            acted += (acted.empty() ? "" : "; ") + o->name() +
                     ": dark, the projection zone is damaged (" + why + ")";
    }
    // Each output the outputs file holds damaged: it plays nowhere, until one of its name is
    // added again.
    for (std::size_t i = 0; i < keptOutputs.skipped.size(); ++i) {
        const std::string& name = keptOutputs.skipped[i];
        if (!name.empty() && converters.output(name)) continue;
        acted += (acted.empty() ? "" : "; ") + (name.empty() ? std::string("An output") : name) +
                 ": dark, its block of the outputs file is damaged (" + keptOutputs.skippedWhy[i] +
                 ")";
    }
    show(form.PanelSafety, acted);
}

void Application::startUp() {
    // Start values of the shared state and of the modules.
    state.resetStartValues(form.sb3.position());
    editorTools.resetStartValues();
    outputControls.resetStartValues();
    motlist.resetStartValues();
    midiNotes.resetStartValues();

    // The lists.
    doc.clearAndFill(5000);
    doc.markKept();
    form.settingsList.assign(std::vector<std::string>(Settings::kEntries, " "));
    form.liveList.assign({"Live Settings"});
    form.Memo4.assign(std::vector<std::string>(2000, " "));
    painter.DrawGrid();

    // The settings file of the start directory.
    settings.takeStartDirectory();
    form.DriveComboBox1.setItems(services.desktop.drives());
    form.DriveComboBox1.setItemIndex(form.DriveComboBox1.items().empty() ? -1 : 0);
    settings.applyAtStartUp();
    form.dlb1.forgetPrevious();  // "Back" leads to the operator's own earlier folders only
    startUpProblems = settings.problems();
    for (const std::string& leftOut :
         midiLearn.useFile(settings.startDirectory() + "/" + MidiLearn::kFileName))
        startUpProblems.push_back(std::string(MidiLearn::kFileName) + ": " + leftOut);
    for (const std::string& line :
         remoteSetup.useFile(settings.startDirectory() + "/" + RemoteSetup::kFileName))
        startUpProblems.push_back(std::string(RemoteSetup::kFileName) + ": '" + line + "' " +
                                  (line.rfind("allow", 0) == 0
                                       ? "is damaged (" + remoteSetup.kept().damagedAllowWhy +
                                             "): remote control hears nobody until it is mended"
                                       : std::string("left out")));
    // Each converter's projection zone, from the second settings file.
    const ZoneFile zoneFile = readZones(services.files, settings.startDirectory());
    for (const auto& [key, zone] : zoneFile.zones) converters.setZone(key, zone);
    // A damaged block keeps its converter dark rather than less masked than meant.
    for (const auto& [key, why] : zoneFile.damaged) converters.setZoneDamage(key, why);
    if (!zoneFile.damagedEverywhere.empty())
        converters.setZoneDamageEverywhere(zoneFile.damagedEverywhere);
    if (readsOutputsFile) keptOutputs = readOutputs(services.files, settings.startDirectory());
    if (onPortBaseSettled) onPortBaseSettled(state.portBase);
    // Saves killed mid-way left their temporary files behind: the show folder's and the start
    // directory's (the settings and live key files) are cleared of them.
    services.files.removeStaleSaves(settings.startDirectory());
    if (!form.FileListBox1.folder().empty() &&
        form.FileListBox1.folder() != settings.startDirectory())
        services.files.removeStaleSaves(form.FileListBox1.folder());

    painter.DrawGrid();
    services.events.processMessages();
    painter.DrawGrid();
    services.events.processMessages();
    converters.current().park();
    for (Panel* p : {&form.PanelMidiInStatus, &form.PanelMidiInChannel, &form.PanelMidiInDB1,
                     &form.PanelMidiInDB2})
        p->setCaption("");
    converters.current().reset();
    showFiles.openFilterIndex = 3;
    if (services.files.exists(settings.liveListPath()) && onLoadLiveList)
        onLoadLiveList(settings.liveListPath());
    engine.Button2Click();
    tick.calibrate(form.sb2.position());

    // What could not be applied is told once, now that every step has run: a few problems of
    // each file, and how many more there are.
    std::string text;
    if (!startUpProblems.empty())
        text = "Some settings of " + settings.settingsPath() +
               " could not be applied; defaults are used:\r\n" + problemLines(startUpProblems);
    if (!zoneFile.problems.empty()) {
        text += std::string(text.empty() ? "" : "\r\n\r\n") + "The projection zones of " +
                zonesPath(settings.startDirectory()) + " are not all as written:\r\n" +
                problemLines(zoneFile.problems);
        if (!zoneFile.damaged.empty() || !zoneFile.damagedEverywhere.empty())
            text +=
                "\r\nA converter whose zone is damaged stays dark until the zone is mended "
                "(LPT Port -> Projection zone..., OK).";
    }
    if (!keptOutputs.problems.empty()) {
        text += std::string(text.empty() ? "" : "\r\n\r\n") + "The outputs of " +
                outputsPath(settings.startDirectory()) + " are not all as written:\r\n" +
                problemLines(keptOutputs.problems);
        if (!keptOutputs.skipped.empty())
            text +=
                "\r\nAn output whose block is damaged does not play (its projector stays dark) "
                "until the block is mended in the file.";
    }
    if (!text.empty()) dialogs.messageBox(text, MessageKind::Warning, Buttons::Ok);
}

void Application::Beenden1Click() {
    if (!keepOrDropEdits()) return;
    // Edits can still be there at this point when no window could ask: they were then written to
    // the recovery file, which must survive for the next start. It is removed only if the show has
    // no edits left.
    if (!doc.edited()) dropRecovery();  // a clean end leaves no recovery file behind
    guarded([this] { form.cb12.setChecked(false); });
    endOutput();
    midiNotes.FormClose();
    services.events.quit();
}

void Application::endOnSignal() {
    if (doc.edited())
        saveRecovery();
    else
        dropRecovery();
    guarded([this] { form.cb12.setChecked(false); });
    endOutput();
    midiNotes.FormClose();
    services.events.quit();
}

bool Application::FormClose() {
    if (!keepOrDropEdits()) return false;
    if (!doc.edited()) dropRecovery();
    midiNotes.FormClose();
    endOutput();
    services.events.quit();
    return true;
}

// The result says whether the caller may go on. An unedited show passes at once; Yes counts only
// if the save really cleared the edited flag; No passes and drops the recovery copy; Cancel
// returns false with everything as it was.
bool Application::keepOrDropEdits() {
    if (!doc.edited()) return true;
    if (!windowAsks) {
        saveRecovery();
        return true;
    }
    const Answer a =
        dialogs.messageBox("The show has changes that are not saved.\r\n\r\nSave them first?",
                           MessageKind::Confirmation, Buttons::YesNoCancel);
    // Guarded, so a failed save is reported here and doesn't escape. The edited flag is then still
    // set, and the test below turns that into a refusal.
    if (a == Answer::Yes) guarded([this] { showFiles.Sequenzspeichern1Click(); });
    // A save that was cancelled or failed keeps the operator here.
    const bool go = (a == Answer::Yes && !doc.edited()) || a == Answer::No;
    if (go) dropRecovery();  // the operator has decided: the recovery copy is done with
    return go;
}

bool Application::mayReplaceShow(bool canAsk) {
    if (!doc.edited()) return true;
    // Here the operator's answer is final, including a refusal. Only when nobody can be asked does
    // the code below decide, by whether a copy could be written.
    if (canAsk && windowAsks) return keepOrDropEdits();
    // Without a copy the show stays: nothing the operator made is replaced unkept.
    return !keepEditsAside().empty();
}

namespace {
// The dash at the end keeps these names apart from "3.1-recovery.mot", so offerRecovery() doesn't
// list the minute's recovery copy among the shows kept aside.
constexpr const char* kKeptPrefix = "3.1-recovery-";
}

std::string Application::keepEditsAside() {
    if (!doc.edited()) return {};
    std::string path;
    // The empty path forces the first pass. If copies 1 and 2 exist, the loop builds both names,
    // finds them taken and stops at "3.1-recovery-3.mot". The numbering starts at 1 on each call,
    // so a gap left by a deleted copy is filled first.
    for (int n = 1; path.empty() || services.files.exists(path); ++n)
        path = settings.startDirectory() + "/" + kKeptPrefix + std::to_string(n) + ".mot";
    try {
        services.files.writeFileSafely(path, joinLines(doc.lines()));
    } catch (const OperatorError& e) {
        reportError(std::string(e.what()) +
                    "\r\n\r\nThe show has changes that are not saved and could not be kept "
                    "aside: it was not replaced.");
        // mayReplaceShow() has already ruled out an unedited show, so it reads this empty text as
        // a failed copy and refuses the replacement.
        return {};
    }
    // The minute's recovery copy holds these edits, or older ones: this copy replaces it.
    dropRecovery();
    return path;
}

std::string Application::recoveryPath() const {
    return settings.startDirectory() + "/3.1-recovery.mot";
}

// A write error is reported and goes no further, so the autosave timer and the callers that are
// about to end the program carry on.
void Application::saveRecovery() {
    if (!doc.edited()) return;
    guarded([this] { services.files.writeFileSafely(recoveryPath(), joinLines(doc.lines())); });
}

void Application::offerRecovery() {
    std::string kept;
    // Looks only in the start directory, where keepEditsAside() writes, and picks out its files by
    // their prefix.
    for (const std::string& name : services.files.list(settings.startDirectory(), ".mot"))
        if (name.rfind(kKeptPrefix, 0) == 0)
            kept += "\r\n" + settings.startDirectory() + "/" + name;
    if (!kept.empty())
        dialogs.messageBox(
            "Shows that were replaced while their changes were not saved are kept "
            "in:" +
                kept + "\r\n\r\nLoad them with \"Load Sequenz \" to go on with them.",
            MessageKind::Information, Buttons::Ok);
    const std::string path = recoveryPath();
    if (!services.files.exists(path)) return;
    const Answer a = dialogs.messageBox(
        "Lumivex ended last time with changes to a show that were not saved; they were kept in " +
            path + ".\r\n\r\nOpen them now?",
        MessageKind::Confirmation, Buttons::YesNo);
    // The recovery file itself stays in place after a No; the copy beside it, with ".old" added,
    // is what later autosaves leave alone.
    if (a != Answer::Yes) {
        // Kept aside, so that this run's own recovery file does not overwrite it.
        guarded(
            [&] { services.files.writeFileSafely(path + ".old", services.files.readFile(path)); });
        return;
    }
    // If the load throws, markEdited() is skipped and the error is reported, so a show that didn't
    // load isn't marked as the operator's edits.
    guarded([&] {
        shows.LoadShowFile(path);
        // Not saved anywhere yet: still the operator's edits, to save or to drop.
        doc.markEdited();
    });
}

// Removes only the minute's recovery file. The numbered copies and the ".old" copy are left alone.
void Application::dropRecovery() {
    if (services.files.exists(recoveryPath())) services.files.remove(recoveryPath());
}

// Writes only when the show has changed since the last autosave. Saved at revision 7, the next
// tick does nothing while the revision is still 7 and writes again at 8. The start value of -1
// stands for no autosave yet.
void Application::autosaveTimer() {
    if (doc.edited() && doc.revision() != autosavedRevision_) {
        saveRecovery();
        autosavedRevision_ = doc.revision();
    }
}

// The caller quits the event loop or has still to do so; this part only releases the output.
// Clearing state.running comes first, so the output counts as stopped even if Button2Click()
// fails.
void Application::endOutput() {
    // Exit always ends the program: an error on the way (Stop redrawing a bad picture) is
    // reported, and the beam, the port and the event loop are released all the same.
    state.running = 0;
    guarded([this] { engine.Button2Click(); });
    Converter& c = converters.current();
    // Asked after Stop has run, so a beam that Stop already parked isn't parked a second time,
    // while one left lit by a failed Stop still is.
    if (c.mayBeLit()) c.park();
    services.serial.close();
}

void Application::i1MouseDown(int x, int y, int button) { editorTools.i1MouseDown(x, y, button); }

void Application::i1MouseMove(int x, int y) { editorTools.i1MouseMove(x, y); }

}  // namespace lumivex
