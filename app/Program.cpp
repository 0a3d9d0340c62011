#include "app/Program.h"

#include <chrono>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>

#include "app/Application.h"
#include "app/Frontend.h"
#include "app/IldaConvert.h"
#include "app/NetworkChoice.h"
#include "app/NetworkDevices.h"
#include "app/OutputsFile.h"
#include "app/OutputsSetup.h"
#include "app/PacingChoice.h"
#include "app/PortSelector.h"
#include "app/ScriptRunner.h"
#include "app/Trace.h"
#include "output/StatusLog.h"
#include "output/VirtualConverter.h"
#include "output/net/LastWord.h"
#include "platform/Errors.h"
#include "platform/Mp3Length.h"
#include "platform/PeriodicThread.h"
#include "platform/PortRouter.h"
#include "platform/RasterCanvas.h"
#include "platform/ScopeExit.h"
#include "platform/Verbosity.h"
#include "platform/linux/AbletonLinkSession.h"
#include "platform/linux/DirectPort.h"
#include "platform/linux/EasyLaseLoader.h"
#include "platform/linux/JackLtcInput.h"
#include "platform/linux/LibusbBus.h"
#include "platform/linux/LinuxDesktop.h"
#include "platform/linux/MonotonicClock.h"
#include "platform/linux/PosixEventLoop.h"
#include "platform/linux/PosixFileSystem.h"
#include "platform/linux/PosixNetTransport.h"
#include "platform/linux/PpdevPort.h"
#include "platform/linux/RealTime.h"
#include "platform/linux/RemoteListeners.h"
#include "platform/linux/RtMidiInput.h"
#include "platform/linux/Signals.h"
#include "platform/linux/TtySerialPort.h"
#include "platform/sim/ScriptedDialogs.h"
#include "platform/sim/SimDevices.h"
#include "platform/sim/SimEasyLase.h"
#include "platform/sim/SimLinkSession.h"
#include "platform/sim/SimMediaPlayer.h"
#include "platform/sim/SimMidiInput.h"
#include "platform/sim/SimSerialPort.h"
#include "platform/sim/SimTimingSender.h"
#include "platform/sim/VirtualClock.h"

namespace lumivex {

std::string usageText() {
    return "usage: lumivex [--script FILE|-] [--trace FILE|-] [--simulate] [--device DEVICE]\n"
           "               [--easylase LIBRARY] [--realtime] [--verbose] [SHOW.mot]\n"
           "       lumivex --convert IN OUT [--ilda-format 1|5]\n"
           "\n"
           "  SHOW.mot            a show to load at start\n"
           "  --device DEVICE     the parallel-port back end: ppdev (the kernel's /dev/parportN, "
           "the\n"
           "                      default), direct (port I/O, root on x86) or virtual (no "
           "hardware);\n"
           "                      or a network converter: etherdream:HOST[:PORT] (an Ether Dream,\n"
           "                      port 7765) or idn:HOST[:PORT] (an IDN projector, port 7255). A\n"
           "                      network converter is remembered for the next start; or a USB\n"
           "                      converter: helios[:NAME] (a Helios by its name) or\n"
           "                      lasercube[:SERIAL] (a LaserCube by its serial number), the "
           "first\n"
           "                      one plugged in without a name\n"
           "                      Given again, each further network or USB converter plays\n"
           "                      as an output beside the first, in step with it\n"
           "  --easylase LIBRARY  the EasyLase USB driver library to load; without it a built-in\n"
           "                      simulated USB converter plays the frames\n"
           "  --script FILE|-     drive the program with a script (see README.md)\n"
           "  --trace FILE|-      write what the converters and the serial line received\n"
           "  --simulate          run the script on a virtual clock, without a window\n"
           "  --convert IN OUT    convert an ILDA file (.ild) to a show (.mot) or a show to an "
           "ILDA\n"
           "                      file, without a window; warnings go to standard error\n"
           "  --ilda-format 1|5   the ILDA format --convert writes: 5 true colour (default), 1 "
           "indexed\n"
           "  --realtime          ask for real-time scheduling while output plays at up to\n"
           "                      10,000 points/s (where the system grants it to the user)\n"
           "  --verbose           also write the messages of the libraries beneath Lumivex (MIDI,\n"
           "                      JACK, Qt) to standard error\n"
           "  --osc PORT          take OSC commands on this UDP and TCP port (see README.md)\n"
           "  --osc-tcp-drop blackout|hold\n"
           "                      what a dropped OSC TCP client does (default blackout)\n"
           "  --dmx artnet|sacn[:UNIVERSE[:ADDRESS]]\n"
           "                      take DMX from a lighting desk (Art-Net universe 0 or sACN\n"
           "                      universe 1 by default, start address 1)\n"
           "  --dmx-loss MS[:blackout]\n"
           "                      DMX missing this long is lost (2000); the look is held, or\n"
           "                      the output blacked out\n"
           "  --remote-listen ADDRESS\n"
           "                      the local address OSC and DMX listen on (127.0.0.1; 0.0.0.0 "
           "all)\n"
           "  --remote-allow A,B  hear OSC and DMX only from these senders\n"
           "  --help              show this text\n";
}

std::optional<ProgramOptions> parseOptions(const std::vector<std::string>& args,
                                           std::string& error) {
    ProgramOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.rfind("--osc", 0) == 0 || a.rfind("--dmx", 0) == 0 || a.rfind("--remote-", 0) == 0)
            o.remoteGiven.push_back(a);
        auto value = [&](const char* what) -> std::optional<std::string> {
            if (i + 1 >= args.size()) {
                error = a + " needs " + what;
                return std::nullopt;
            }
            return args[++i];
        };
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--convert") {
            auto in = value("the file to convert and the file to write");
            if (!in) return std::nullopt;
            auto out = value("the file to write");
            if (!out) return std::nullopt;
            o.convert = std::make_pair(*in, *out);
        } else if (a == "--ilda-format") {
            auto f = value("1 or 5");
            if (!f) return std::nullopt;
            if (*f != "1" && *f != "5") {
                error = "--ilda-format is 1 or 5, not " + *f;
                return std::nullopt;
            }
            o.ildaFormat = *f == "1" ? 1 : 5;
        } else if (a == "--script") {
            if (!(o.script = value("a script file or -"))) return std::nullopt;
        } else if (a == "--trace") {
            if (!(o.trace = value("a trace file or -"))) return std::nullopt;
        } else if (a == "--simulate") {
            o.simulate = true;
        } else if (a == "--verbose") {
            o.verbose = true;
        } else if (a == "--realtime") {
            o.realTime = true;
        } else if (a == "--device") {
            // The parallel port's back ends, then every kind of frame converter but those only
            // outputs take.
            const std::string backEnds = "virtual, ppdev, direct, ";
            std::vector<std::string> briefs;
            for (const DeviceKind& k : deviceRegistry().kinds())
                if (!k.outputOnly) briefs.push_back(k.brief);
            auto d = value((backEnds + alternatives(briefs)).c_str());
            if (!d) return std::nullopt;
            if (namesNetworkDevice(*d)) {
                std::string why;
                if (!parseNetworkDevice(*d, why)) {
                    error = "--device " + why;
                    return std::nullopt;
                }
                // The first one is the converter in use; each further one adds an output.
                if (o.network.empty())
                    o.network = *d;
                else
                    o.outputs.push_back(*d);
            } else if (*d != "virtual" && *d != "ppdev" && *d != "direct") {
                error = "--device is " + backEnds + alternatives(deviceRegistry().forms(false)) +
                        ", not " + *d;
                return std::nullopt;
            } else {
                o.device = *d;
            }
        } else if (a == "--easylase") {
            auto d = value("the path of the EasyLase driver library");
            if (!d) return std::nullopt;
            o.easylaseLibrary = *d;
        } else if (a == "--osc") {
            auto p = value("a port number");
            if (!p) return std::nullopt;
            if (p->empty() || p->size() > 5 ||
                p->find_first_not_of("0123456789") != std::string::npos || std::stoi(*p) < 1 ||
                std::stoi(*p) > 65535) {
                error = "--osc takes a port number 1..65535, not " + *p;
                return std::nullopt;
            }
            o.remote.oscPort = std::stoi(*p);
        } else if (a == "--osc-tcp-drop") {
            auto p = value("blackout or hold");
            if (!p) return std::nullopt;
            if (*p != "blackout" && *p != "hold") {
                error = "--osc-tcp-drop is blackout or hold, not " + *p;
                return std::nullopt;
            }
            o.remote.blackoutOnTcpDrop = *p == "blackout";
        } else if (a == "--dmx") {
            auto p = value("artnet|sacn[:UNIVERSE[:ADDRESS]]");
            if (!p) return std::nullopt;
            if (!parseDmxSetting(*p, o.remote, error)) return std::nullopt;
        } else if (a == "--dmx-loss") {
            auto p = value("the loss time in ms");
            if (!p) return std::nullopt;
            const auto colon = p->find(':');
            const std::string ms = p->substr(0, colon);
            const std::string after = colon == std::string::npos ? "" : p->substr(colon + 1);
            if (ms.empty() || ms.size() > 5 ||
                ms.find_first_not_of("0123456789") != std::string::npos || std::stoi(ms) < 100 ||
                std::stoi(ms) > 60000 || (colon != std::string::npos && after != "blackout")) {
                error = "--dmx-loss is MS (100..60000), optionally :blackout, not " + *p;
                return std::nullopt;
            }
            o.remote.fixture.lossMs = std::stoi(ms);
            o.remote.blackoutOnLoss = after == "blackout";
        } else if (a == "--remote-listen") {
            auto p = value("a numeric IPv4 address");
            if (!p) return std::nullopt;
            std::vector<std::string> one;
            if (!parseSenderList(*p, one, error) || one.size() != 1) {
                if (error.empty()) error = "--remote-listen takes one address";
                return std::nullopt;
            }
            o.remote.listenHost = one[0];
        } else if (a == "--remote-allow") {
            auto p = value("a list of numeric IPv4 addresses");
            if (!p) return std::nullopt;
            // A list that cannot be read, or none, starts nothing: it never means every sender.
            if (!parseSenderList(*p, o.remote.allowedSenders, error) ||
                o.remote.allowedSenders.empty()) {
                error = "--remote-allow " + *p + ": " +
                        (error.empty() ? "no sender given" : error) + "; Lumivex does not start";
                return std::nullopt;
            }
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            error = "unknown option " + a;
            return std::nullopt;
        } else if (!o.show) {
            o.show = a;
        } else {
            error = "only one show can be given";
            return std::nullopt;
        }
    }
    if (o.help) return o;
    if (o.convert && (o.script || o.simulate || o.show)) {
        error = "--convert runs on its own, without a script or a show";
        return std::nullopt;
    }
    if (o.simulate && !o.script) {
        error = "--simulate runs a script: give --script FILE";
        return std::nullopt;
    }
    return o;
}

namespace {

// The time of day, HH:MM:SS, for lines on standard error.
std::string clockTime(std::time_t now = std::time(nullptr)) {
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

// The devices one run uses, simulated or real, and what owns them for the run. The program
// is assembled on the references; which of the owners is set says where they came from.
struct Devices {
    SystemClock* clock = nullptr;
    EventLoop* events = nullptr;
    EasyLaseLibrary* easylase = nullptr;
    SimEasyLase* simEasylase = nullptr;  // the built-in USB converter, when it plays the frames
    SerialPort* serial = nullptr;
    MidiInput* midi = nullptr;
    SimMidiInput* simMidi = nullptr;  // scripted MIDI arrives here when no real input is open
    RtMidiInput* realMidi = nullptr;
    MediaPlayer* player = nullptr;
    Desktop* desktop = nullptr;
    Dialogs* windowDialogs = nullptr;  // the window's own dialogs, where there is a window
    std::function<int64_t()> nowNs;
    std::string easylaseError;  // reported once the program is up

    std::unique_ptr<SimDevices> sim;
    std::unique_ptr<MonotonicClock> monotonic;
    std::unique_ptr<Frontend> frontend;
    std::unique_ptr<PosixEventLoop> posixEvents;
    std::unique_ptr<EasyLaseLibrary> realEasylase;
    std::unique_ptr<SimEasyLase> builtInEasylase;
    std::unique_ptr<TtySerialPort> tty;
    std::unique_ptr<RtMidiInput> rtMidi;
    std::unique_ptr<SimMediaPlayer> unusedPlayer;
    std::unique_ptr<LinuxDesktop> linuxDesktop;
    std::unique_ptr<SimTimingSender> simTiming;
    std::unique_ptr<JackLtcInput> jackLtc;     // LTC from a JACK audio port, on a real run  //
                                               // scripted timecode and clock, when simulated
    std::unique_ptr<AbletonLinkSession> link;  // the Link session, on a real run
    std::unique_ptr<SimLinkSession> simLink;   // the scripted one, when simulated
};

std::optional<int64_t> mp3FileLengthMs(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return mp3LengthMs(bytes);
}

// --simulate: everything on one virtual clock, no window; the player takes a song's length
// from the MP3 file itself.
void assembleSimulated(Devices& d) {
    SimDeviceOptions options;
    options.songLength = mp3FileLengthMs;
    d.sim = std::make_unique<SimDevices>(std::move(options));
    SimDevices& s = *d.sim;
    d.clock = &s.clock;
    d.events = &s.events;
    d.easylase = d.simEasylase = &s.easylase;
    d.serial = &s.serial;
    d.midi = d.simMidi = &s.midi;
    d.player = &s.player;
    d.desktop = &s.desktop;
    d.nowNs = s.nowNs;
    d.simTiming = std::make_unique<SimTimingSender>(s.midi, s.vclock);
    s.events.timers().add(d.simTiming->timer);
    d.simLink = std::make_unique<SimLinkSession>(s.vclock);
}

// A real run: the monotonic clock, the window where a display is there (else an event loop of
// its own), the named EasyLase driver or the built-in converter, the serial line, the system's
// MIDI service and the window's media player.
void assembleReal(Devices& d, const ProgramOptions& o, int& argc, char** argv) {
    d.monotonic = std::make_unique<MonotonicClock>();
    MonotonicClock* m = d.monotonic.get();
    d.clock = m;
    d.nowNs = [m] { return m->nowNs(); };
    d.frontend = makeFrontend(argc, argv, *d.clock);
    if (d.frontend) {
        d.events = &d.frontend->events();
        d.windowDialogs = &d.frontend->dialogs();
    } else {
        d.posixEvents = std::make_unique<PosixEventLoop>(*d.clock);
        d.events = d.posixEvents.get();
    }
    if (!o.easylaseLibrary.empty()) {
        d.realEasylase = EasyLaseLoader::open(o.easylaseLibrary, d.easylaseError);
        if (!d.realEasylase) d.realEasylase = std::make_unique<MissingEasyLase>();
        d.easylase = d.realEasylase.get();
    } else {
        d.builtInEasylase = std::make_unique<SimEasyLase>(d.nowNs);
        d.easylase = d.simEasylase = d.builtInEasylase.get();
    }
    d.tty = std::make_unique<TtySerialPort>();
    d.serial = d.tty.get();
    d.rtMidi = std::make_unique<RtMidiInput>();
    d.midi = d.realMidi = d.rtMidi.get();
    // Without a MIDI service the program runs on; the operator is told once, in one line.
    if (!d.rtMidi->unavailable().empty())
        std::cerr << "lumivex: " << d.rtMidi->unavailable() << "\n";
    RtMidiInput* midi = d.realMidi;
    d.events->addPoller([midi] { midi->deliverQueued(); });
    d.jackLtc = std::make_unique<JackLtcInput>();
    d.link = std::make_unique<AbletonLinkSession>();
    JackLtcInput* ltc = d.jackLtc.get();
    d.events->addPoller([ltc] { ltc->deliverQueued(); });
    d.linuxDesktop = std::make_unique<LinuxDesktop>();
    if (d.frontend) {
        d.player = &d.frontend->mediaPlayer();
        d.desktop = &d.frontend->desktop(*d.linuxDesktop);
    } else {
        // Without a window there is no media back end; the player keeps the song's time.
        SystemClock* clock = d.clock;
        d.unusedPlayer =
            std::make_unique<SimMediaPlayer>([clock] { return clock->nowMs(); }, mp3FileLengthMs);
        d.player = d.unusedPlayer.get();
        d.desktop = d.linuxDesktop.get();
    }
}

std::unique_ptr<PortOutput> openRealPort(const std::string& kind, int base, std::string& error) {
    if (kind == "direct") return DirectPort::open(base, error);
    return PpdevPort::open(base, error);
}

// Reads and checks the script before anything starts; throws ScriptError.
std::vector<ScriptCommand> readScript(const std::string& path, const TForm1& form) {
    std::ifstream file;
    std::istream* in = &std::cin;
    if (path != "-") {
        file.open(path);
        if (!file) throw ScriptError("cannot read the script " + path);
        in = &file;
    }
    return ScriptRunner::parse(*in, form);
}

int run(const ProgramOptions& o, Devices& d);

}  // namespace

int runProgram(const ProgramOptions& o, int& argc, char** argv) {
    if (o.convert) {
        PosixFileSystem files;
        return convertFile(o.convert->first, o.convert->second, o.ildaFormat, files, std::cerr);
    }
    setVerbose(o.verbose);
    Devices d;
    if (o.simulate)
        assembleSimulated(d);
    else
        assembleReal(d, o, argc, argv);
    return run(o, d);
}

namespace {

// The trace records what every converter and the serial line received, and each message.
void tapForTrace(Trace& trace, PortRouter& router, Devices& d, ScriptedDialogs& dialogs) {
    Trace* t = &trace;
    router.tap = [t](uint16_t port, uint8_t v) { t->portOut(port, v); };
    if (d.simEasylase)
        d.simEasylase->addObserver(
            {[t](const uint8_t* b, int32_t n, uint16_t rate) { t->usbFrame(rate, b, n); },
             [t](uint16_t w) { t->usbTtl(w); }, [t] { t->usbStop(); }});
    d.serial->onRtsChange = [t](bool on) { t->rts(on); };
    dialogs.onMessage = [t](const std::string& text, Answer a) { t->message(text, answerName(a)); };
}

std::unique_ptr<ScriptRunner> scriptRunner(std::vector<ScriptCommand> commands, Application& app,
                                           ScriptedDialogs& dialogs, Trace& print,
                                           RasterCanvas& canvas, Devices& d,
                                           OutputsSetup& outputs) {
    ScriptRunner::Targets targets{app, dialogs, print, &canvas, {}, {}, {}, {}, {}, {}};
    targets.outputs = &outputs;
    targets.timing = d.simTiming.get();
    targets.link = d.simLink.get();
    // A scripted MIDI message arrives as one from the wire: on the simulated input, or
    // straight to the program when a real MIDI service is in use.
    if (d.simMidi) {
        SimMidiInput* midi = d.simMidi;
        targets.midi = [midi](uint32_t m) { midi->inject(m); };
    } else {
        targets.midi = [&app](uint32_t m) { app.midiNotes.message(m); };
    }
    targets.key = [&app](int code) { app.FormKeyDown(code); };
    targets.mouseDown = [&app](int x, int y, int b) { app.i1MouseDown(x, y, b); };
    targets.mouseMove = [&app](int x, int y) { app.i1MouseMove(x, y); };
    if (Frontend* frontend = d.frontend.get())
        targets.screenshot = [frontend](const std::string& path) {
            return frontend->screenshot(path);
        };
    auto runner = std::make_unique<ScriptRunner>(std::move(commands), targets);
    runner->onEnd = [&app] { app.Beenden1Click(); };
    runner->onFailure = [&app] { app.Beenden1Click(); };
    return runner;
}

// What a dying program can still do for the beam (a crash signal, a second exit signal): the
// trace written out, then the converter in use parked, with async-signal-safe calls only.
Application* dyingApp = nullptr;
PortRouter* dyingRouter = nullptr;
Trace* dyingTrace = nullptr;
void parkForDyingProgram(int sig) {
    if (dyingTrace) dyingTrace->emergencyFlush(sig);
    if (dyingRouter) dyingRouter->seal();
    if (dyingApp) dyingApp->converters.crashPark();
}

int run(const ProgramOptions& o, Devices& d) {
    std::unique_ptr<Frontend>& frontend = d.frontend;
    std::unique_ptr<Trace> trace, printSink;
    try {
        if (o.trace) trace = std::make_unique<Trace>(*o.trace);
    } catch (const std::exception& e) {
        std::cerr << "lumivex: " << e.what() << "\n";
        return 2;
    }
    Trace* print = trace.get();
    if (!print) {
        printSink = std::make_unique<Trace>("-");
        print = printSink.get();
    }

    VirtualConverter virtualConverter;
    PortRouter router;
    router.use(&virtualConverter);
    RasterCanvas canvas(257, 257);
    ScriptedDialogs dialogs(d.windowDialogs);
    PosixFileSystem files;
    Application app(PlatformServices{*d.events, *d.clock, router, *d.easylase, *d.serial, *d.midi,
                                     *d.player, canvas, dialogs, files, *d.desktop});

    // A signal that ends the program ends it as Exit does; a crash parks the beam first.
    dyingApp = &app;
    dyingRouter = &router;
    dyingTrace = trace.get();
    ScopeExit forgetApp([] { dyingApp = nullptr, dyingTrace = nullptr, dyingRouter = nullptr; });
    // The stop of a dying program goes out on the converters' own sockets.
    LastWord::setWriter(signalSafeSend);
    installExitSignals(parkForDyingProgram);
    installCrashSignals(parkForDyingProgram);
    const auto exitOnSignal = [&app, t = trace.get()] {
        if (const int sig = takeExitSignal()) {
            if (t) t->signal(sig);
            app.endOnSignal();
        }
    };
    d.events->addPoller(exitOnSignal);
    // An idle window wakes for it at least every 100 ms (a simulation has no idle real time).
    Timer exitSignalTimer("exitSignalTimer", 100, !d.sim);
    exitSignalTimer.onTimer = exitOnSignal;
    d.events->timers().add(exitSignalTimer);

    // The Lissajous figure's points count the time the beam stood on them for the scan guard.
    app.converters.setClock([nowNs = d.nowNs] { return nowNs() / 1000; });
    // The output watchdog's checker, outside the output loop: an alarm on the virtual time line
    // in a simulation, a thread of its own on a real run.
    const auto checkWatchdog = [&app](int64_t nowMs) { app.checkWatchdog(nowMs); };
    std::unique_ptr<PeriodicThread> watchdogThread;
    if (d.sim) {
        VirtualClock* vc = &d.sim->vclock;
        vc->setAlarm(Watchdog::kCheckPeriodMs * 1'000'000,
                     [vc, checkWatchdog] { checkWatchdog(vc->ns() / 1'000'000); });
    } else {
        watchdogThread = std::make_unique<PeriodicThread>(
            std::chrono::milliseconds(Watchdog::kCheckPeriodMs), [checkWatchdog] {
                checkWatchdog(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now().time_since_epoch())
                                  .count());
            });
    }
    if (!d.sim)
        app.timeOfDay = [](int64_t checkerMs) {
            const int64_t agoMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now().time_since_epoch())
                                      .count() -
                                  checkerMs;
            return clockTime(std::time(nullptr) - static_cast<std::time_t>(agoMs / 1000));
        };
    ScopeExit stopWatchdog([&] {
        if (d.sim) d.sim->vclock.setAlarm(0, nullptr);
        watchdogThread.reset();
    });

    // A MIDI server that goes away closes the input; the device list then offers a new choice.
    if (d.jackLtc) app.sync.setLtcInput(d.jackLtc.get());
    if (d.link) app.sync.setLinkSession(d.link.get());
    if (d.simLink) app.sync.setLinkSession(d.simLink.get());
    if (d.realMidi) {
        d.realMidi->onLost = [&app](const std::string& text) { app.midiNotes.inputLost(text); };
        // A MIDI binding onto BLACKOUT or Stop parks the beam from the MIDI thread at once; the
        // window thread clicks the button when it comes to the message.
        d.realMidi->onArrival = [&app](uint32_t m) {
            const MidiLearn::Emergency e = app.midiLearn.emergencyFor(m);
            if (e == MidiLearn::Emergency::Blackout) app.converters.emergencyBlackout();
            if (e == MidiLearn::Emergency::Stop) app.converters.emergencyStop();
        };
    }

    if (trace) tapForTrace(*trace, router, d, dialogs);

    // In simulation every port base is accepted by the virtual converter.
    PortSelector ports(router, virtualConverter,
                       o.simulate ? PortSelector::Opener{} : PortSelector::Opener{openRealPort},
                       dialogs, app.form.Panel8, o.simulate ? std::string("virtual") : o.device);
    app.converters.onPortBaseChanged = [&](int32_t base) { ports.select(base); };
    app.onPortBaseSettled = [&](int32_t base) { ports.select(base); };

    // The outputs beside the port menu's choice. A virtual output's frames go to the trace in a
    // simulation, where the window thread plays them.
    PosixNetTransport netTransport;
    LibusbBus usbBus;
    OutputsSetup outputs(app, netTransport, !d.sim, d.sim ? nullptr : &usbBus);
    app.outputs = &outputs;
    if (trace && d.sim) {
        outputs.onVirtualFrame = [t = trace.get()](const std::string& name,
                                                   const std::vector<NetPoint>& frame,
                                                   std::uint32_t rate) {
            std::string hex;
            static const char* digits = "0123456789ABCDEF";
            for (const NetPoint& p : frame)
                for (const std::uint8_t b : {p.x, p.y, p.colour}) {
                    hex += digits[b >> 4];
                    hex += digits[b & 15];
                }
            t->line("output " + name + " frame " + std::to_string(rate) + " " +
                    std::to_string(frame.size()) + " " + hex);
        };
        outputs.onVirtualStop = [t = trace.get()](const std::string& name) {
            t->line("output " + name + " stop");
        };
    }

    // The script is read and checked before anything starts.
    std::unique_ptr<ScriptRunner> runner;
    if (o.script) {
        try {
            runner = scriptRunner(readScript(*o.script, app.form), app, dialogs, *print, canvas, d,
                                  outputs);
        } catch (const ScriptError& e) {
            std::cerr << "lumivex: " << e.what() << "\n";
            return 2;
        }
    }

    app.readsOutputsFile = !o.simulate;
    app.startUp();
    // The network converter: the one named on the command line, else the one remembered from
    // the last start unless another back end was named. A simulated run never reads or writes
    // the remembered choice: it must not depend on an earlier run.
    NetworkChoice network(app, ports, netTransport, !o.simulate);
    network.threaded = !d.sim;
    app.network = &network;
    ScopeExit forgetOutputs([&app] { app.outputs = nullptr, app.network = nullptr; });
    // Units that answer a scan are asked on the local network's broadcast address (each kind
    // at its own port).
    if (!o.simulate) network.scanTargets = {{"255.255.255.255", 0}};
    if (!d.sim) network.usb = &usbBus;
    // A frame converter's failures and returns are told on standard error, once each, with
    // the time: the converter in use and each output beside it.
    app.converters.onNetworkStatus =
        [logs = std::map<std::string, StatusLog>()](const NetworkConverter& c) mutable {
            if (const std::string line = logs[c.name()].told(c.name(), c.status()); !line.empty())
                std::cerr << "lumivex: " << clockTime() << " " << line << "\n";
        };
    app.converters.onOutputStatus =
        [logs = std::map<std::string, StatusLog>()](const Output& o) mutable {
            if (!o.network()) return;
            if (const std::string line = logs[o.name()].told(o.name(), o.network()->status());
                !line.empty())
                std::cerr << "lumivex: " << clockTime() << " " << line << "\n";
        };
    // Each output's points to its own view in the window.
    outputs.onPoint = [&frontend](const std::string& name, const NetPoint& p) {
        if (frontend) {
            const auto on = [&p](std::uint8_t bit) { return channelOn(p.colour, bit) ? 255 : 0; };
            frontend->outputPoint(
                name, p.x, p.y,
                Rgb{on(netcolour::kRed), on(netcolour::kGreen), on(netcolour::kBlue)},
                isLit(p.colour));
        }
    };
    network.onPoint = [&frontend](const NetPoint& p) {
        if (frontend) {
            const auto on = [&p](std::uint8_t bit) { return channelOn(p.colour, bit) ? 255 : 0; };
            frontend->beamPoint(
                p.x, p.y, Rgb{on(netcolour::kRed), on(netcolour::kGreen), on(netcolour::kBlue)},
                isLit(p.colour));
        }
    };
    d.events->addPoller([&network] { network.poll(); });
    if (!o.network.empty()) {
        std::string error;
        if (auto device = parseNetworkDevice(o.network, error)) network.use(*device);
    } else if (!o.simulate && o.device.empty()) {
        if (auto device = network.remembered()) network.use(*device);
    }
    // The outputs the operator keeps (a real run; a simulation never reads them), then those of
    // the command line, for this run.
    if (!o.simulate) {
        const OutputsFile& kept = app.keptOutputs;
        for (const std::string& problem : kept.problems)
            std::cerr << "lumivex: " << problem << "\n";
        for (const OutputSettings& s : kept.outputs) {
            std::string why;
            if (!outputs.add(s, why)) std::cerr << "lumivex: " << why << "\n";
        }
    }
    for (const std::string& device : o.outputs) {
        OutputSettings s;
        s.name = s.device = device;
        std::string why;
        if (!outputs.add(s, why)) std::cerr << "lumivex: " << why << "\n";
    }
    // A real run paces exactly on its clock; catching up late points is the operator's choice.
    app.tick.setExact(!d.sim);
    PacingChoice pacing(app, !o.simulate);
    // A real run naps through each point's wait.
    LinuxNapper napper;
    if (!d.sim) app.tick.setNapper(&napper);
    // Real-time scheduling where asked for; what became of it is said once, in one line.
    LinuxRealTime realTime;
    if (o.realTime && !d.sim) {
        app.engine.setRealTime(&realTime);
        app.engine.onRealTimeNotice = [](const std::string& text) {
            std::cerr << "lumivex: " << text << "\n";
        };
    }
    // Remote control: the sockets of a real run hand what they hear to the window thread; a
    // simulation takes the script's messages alone.
    // Remote events are written to the trace at once, so that a sender can see them arrive.
    if (trace)
        app.remote.onEvent = [t = trace.get(), sim = d.sim != nullptr](const std::string& line) {
            t->line("remote " + line);
            if (!sim) t->flush();
        };
    // The kept settings, with the command line's remote options standing in for theirs.
    const RemoteSettings remote =
        RemoteSetup::withOptions(app.remoteSetup.kept(), o.remote, o.remoteGiven);
    SocketOscListener oscListener;
    UdpDatagramListener dmxListener;
    if (!d.sim) {
        oscListener.onMessage = [&app](const OscMessage& m) { app.remote.osc(m); };
        oscListener.onBadPacket = [&app](const std::string& why, const std::string& sender) {
            app.remote.badPacket(why, sender);
        };
        oscListener.onTcpDropped = [&app](const std::string& sender) {
            app.remote.tcpDropped(sender);
        };
        oscListener.onTcpRefused = [&app](const std::string& sender, const std::string& why) {
            app.remote.tcpRefused(sender, why);
        };
        oscListener.onTcpIdle = [&app](const std::string& sender, int64_t ms) {
            app.remote.tcpIdle(sender, ms);
        };
        oscListener.onQueueFull = [&app](uint64_t n) { app.remote.oscQueueFull(n); };
        dmxListener.onDatagram = [&app](const Datagram& g) { app.remote.datagram(g); };
        // BLACKOUT and Stop reach the converters from the listeners' threads at once, whatever
        // the window thread is doing; the window thread carries them out as well when it comes
        // to them in the queue.
        app.remote.emergency.act = [&app](RemoteEmergency::Act a) {
            if (a == RemoteEmergency::Act::Blackout)
                app.converters.emergencyBlackout();
            else
                app.converters.emergencyStop();
        };
        oscListener.onArrival = [&app](const OscMessage& m) { app.remote.emergency.osc(m); };
        dmxListener.onArrival = [&app](const Datagram& g) { app.remote.emergency.datagram(g); };
        d.events->addPoller([&oscListener] { oscListener.deliverQueued(); });
        d.events->addPoller([&dmxListener] { dmxListener.deliverQueued(); });
        app.remoteSetup.attach(&oscListener, &dmxListener);
    }
    for (const std::string& problem : app.remoteSetup.apply(remote, false))
        std::cerr << "lumivex: " << problem << "\n";
    app.midiNotes.FormShow();  // showing the window opens MIDI input
    if (!d.easylaseError.empty()) app.reportError(d.easylaseError);
    // The window's first paint shows the empty grid; a show named on the command line is loaded
    // after it, so that its first picture is what the operator sees.
    if (frontend) frontend->show(app, canvas);
    // On a real run the USB converter plays from a thread of its own, on the monotonic clock,
    // from here on: everything that watches the driver library (the trace, the window's laser
    // display) is in place before the thread calls it.
    if (!d.sim)
        app.converters.playUsbFromThread(*d.easylase, app.services.events, [] {
            return std::chrono::duration_cast<std::chrono::microseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        });
    // Edits are the operator's to keep where a window can ask; a real run keeps a recovery copy
    // of the edited show every minute, and offers the copy a run left behind.
    app.windowAsks = frontend != nullptr;
    app.autosave.setActive(!d.sim);
    app.offerRecovery();
    if (o.show && app.keepOrDropEdits()) app.guarded([&] { app.shows.LoadShowFile(*o.show); });
    if (runner) d.events->setOperatorSource(runner.get());
    // A real run makes the show on a thread of its own from here on; a simulation steps it on
    // the virtual clock inside Start's handler, the same every time.
    if (!d.sim) app.runShowOnThread();
    ScopeExit endShow([&app] { app.endShowThread(); });
    d.events->run();
    app.endShowThread();
    if (trace) trace->flush();
    print->flush();
    if (runner && !runner->failure().empty()) {
        std::cerr << "lumivex: " << runner->failure() << "\n";
        return 2;
    }
    return 0;
}

}  // namespace

}  // namespace lumivex
