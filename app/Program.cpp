#include "app/Program.h"

#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "app/Application.h"
#include "app/Frontend.h"
#include "app/IldaConvert.h"
#include "app/NetworkChoice.h"
#include "app/NetworkDevices.h"
#include "app/PortSelector.h"
#include "app/ScriptRunner.h"
#include "app/Trace.h"
#include "output/LaserDisplay.h"
#include "output/VirtualConverter.h"
#include "platform/PortRouter.h"
#include "platform/Errors.h"
#include "platform/Mp3Length.h"
#include "platform/RasterCanvas.h"
#include "platform/linux/DirectPort.h"
#include "platform/linux/EasyLaseLoader.h"
#include "platform/linux/LinuxDesktop.h"
#include "platform/sim/SimDesktop.h"
#include "platform/linux/MonotonicClock.h"
#include "platform/linux/PosixEventLoop.h"
#include "platform/linux/PosixFileSystem.h"
#include "platform/linux/PosixNetTransport.h"
#include "platform/linux/PpdevPort.h"
#include "platform/linux/RtMidiInput.h"
#include "platform/linux/TtySerialPort.h"
#include "platform/sim/ScriptedDialogs.h"
#include "platform/sim/SimEasyLase.h"
#include "platform/sim/SimMediaPlayer.h"
#include "platform/sim/SimMidiInput.h"
#include "platform/sim/SimSerialPort.h"
#include "platform/sim/VirtualClock.h"

namespace lumivex {

std::string usageText() {
    return "usage: lumivex [--script FILE|-] [--trace FILE|-] [--simulate] [--device DEVICE]\n"
           "               [--easylase LIBRARY] [SHOW.mot]\n"
           "       lumivex --convert IN OUT [--ilda-format 1|5]\n"
           "\n"
           "  SHOW.mot            a show to load at start\n"
           "  --device DEVICE     the parallel-port back end: ppdev (the kernel's /dev/parportN, the\n"
           "                      default), direct (port I/O, root on x86) or virtual (no hardware);\n"
           "                      or a network converter: etherdream:HOST[:PORT] (an Ether Dream,\n"
           "                      port 7765) or idn:HOST[:PORT] (an IDN projector, port 7255). A\n"
           "                      network converter is remembered for the next start\n"
           "  --easylase LIBRARY  the EasyLase USB driver library to load; without it a built-in\n"
           "                      simulated USB converter plays the frames\n"
           "  --script FILE|-     drive the program with a script (see README.md)\n"
           "  --trace FILE|-      write what the converters and the serial line received\n"
           "  --simulate          run the script on a virtual clock, without a window\n"
           "  --convert IN OUT    convert an ILDA file (.ild) to a show (.mot) or a show to an ILDA\n"
           "                      file, without a window; warnings go to standard error\n"
           "  --ilda-format 1|5   the ILDA format --convert writes: 5 true colour (default), 1 indexed\n"
           "  --help              show this text\n";
}

std::optional<ProgramOptions> parseOptions(const std::vector<std::string>& args, std::string& error) {
    ProgramOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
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
        } else if (a == "--device") {
            auto d = value("virtual, ppdev, direct, etherdream:HOST or idn:HOST");
            if (!d) return std::nullopt;
            if (namesNetworkDevice(*d)) {
                std::string why;
                if (!parseNetworkDevice(*d, why)) {
                    error = "--device " + why;
                    return std::nullopt;
                }
                o.network = *d;
            } else if (*d != "virtual" && *d != "ppdev" && *d != "direct") {
                error = "--device is virtual, ppdev, direct, etherdream:HOST[:PORT] or idn:HOST[:PORT], not " + *d;
                return std::nullopt;
            } else {
                o.device = *d;
            }
        } else if (a == "--easylase") {
            auto d = value("the path of the EasyLase driver library");
            if (!d) return std::nullopt;
            o.easylaseLibrary = *d;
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

// The devices one run uses, simulated or real, kept alive for the run.
struct Devices {
    std::unique_ptr<VirtualClock> vclock;
    std::unique_ptr<SystemClock> clock;
    std::unique_ptr<EventLoop> ownEvents;
    EventLoop* events = nullptr;
    std::unique_ptr<EasyLaseLibrary> easylase;
    SimEasyLase* simEasylase = nullptr;
    std::unique_ptr<SerialPort> serial;
    std::unique_ptr<SimMidiInput> midi;
    std::unique_ptr<RtMidiInput> realMidi;
    std::unique_ptr<MediaPlayer> player;
    Dialogs* windowDialogs = nullptr;
    std::function<int64_t()> nowNs;
};

std::unique_ptr<PortOutput> openRealPort(const std::string& kind, int base, std::string& error) {
    if (kind == "direct") return DirectPort::open(base, error);
    return PpdevPort::open(base, error);
}

}  // namespace

int runProgram(const ProgramOptions& o, int& argc, char** argv) {
    if (o.convert) {
        PosixFileSystem files;
        return convertFile(o.convert->first, o.convert->second, o.ildaFormat, files, std::cerr);
    }
    Devices d;
    std::unique_ptr<Frontend> frontend;
    if (o.simulate) {
        d.vclock = std::make_unique<VirtualClock>();
        auto sim = std::make_unique<SimClock>(*d.vclock);
        d.ownEvents = std::make_unique<SimEventLoop>(*sim);
        d.clock = std::move(sim);
        VirtualClock* vc = d.vclock.get();
        d.nowNs = [vc] { return vc->ns(); };
    } else {
        auto mono = std::make_unique<MonotonicClock>();
        MonotonicClock* m = mono.get();
        d.nowNs = [m] { return m->nowNs(); };
        d.clock = std::move(mono);
        frontend = makeFrontend(argc, argv, *d.clock);
        if (!frontend) d.ownEvents = std::make_unique<PosixEventLoop>(*d.clock);
    }
    d.events = frontend ? &frontend->events() : d.ownEvents.get();
    if (frontend) d.windowDialogs = &frontend->dialogs();

    // The EasyLase converter: the named driver library, or the built-in simulated converter.
    std::string easylaseError;
    if (!o.simulate && !o.easylaseLibrary.empty()) {
        d.easylase = EasyLaseLoader::open(o.easylaseLibrary, easylaseError);
        if (!d.easylase) d.easylase = std::make_unique<MissingEasyLase>();
    } else {
        auto sim = std::make_unique<SimEasyLase>(d.nowNs);
        d.simEasylase = sim.get();
        d.easylase = std::move(sim);
    }
    if (o.simulate) d.serial = std::make_unique<SimSerialPort>();
    else d.serial = std::make_unique<TtySerialPort>();
    d.midi = std::make_unique<SimMidiInput>();
    if (!o.simulate) {
        d.realMidi = std::make_unique<RtMidiInput>();
        RtMidiInput* m = d.realMidi.get();
        d.events->addPoller([m] { m->deliverQueued(); });
    }
    MidiInput& midiInput = d.realMidi ? static_cast<MidiInput&>(*d.realMidi) : *d.midi;
    SystemClock* clock = d.clock.get();
    // The simulated player takes a song's length from the MP3 file itself.
    d.player = std::make_unique<SimMediaPlayer>([clock] { return clock->nowMs(); }, [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        if (!in) return std::optional<int64_t>{};
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return mp3LengthMs(bytes);
    });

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
    SimDesktop simDesktop;
    LinuxDesktop linuxDesktop;
    Desktop* desktop = o.simulate ? static_cast<Desktop*>(&simDesktop)
                                  : frontend ? &frontend->desktop(linuxDesktop) : &linuxDesktop;
    MediaPlayer& player = frontend ? frontend->mediaPlayer() : *d.player;
    Application app(PlatformServices{*d.events, *d.clock, router, *d.easylase, *d.serial, midiInput, player, canvas,
                                     dialogs, files, *desktop});

    // A MIDI server that goes away closes the input; the device list then offers a new choice.
    if (d.realMidi) d.realMidi->onLost = [&app](const std::string& text) { app.midiNotes.inputLost(text); };

    LaserDisplay display([clock] { return clock->nowMs(); });
    virtualConverter.onPoint = [&](const BeamPoint& p) { display.beam(p, app.form.cb37.checked()); };
    if (d.simEasylase) d.simEasylase->addObserver({[&](const uint8_t* b, int32_t n, uint16_t) { display.usbFrame(b, n); }, nullptr, nullptr});

    if (trace) {
        Trace* t = trace.get();
        router.tap = [t](uint16_t port, uint8_t v) { t->portOut(port, v); };
        if (d.simEasylase)
            d.simEasylase->addObserver({[t](const uint8_t* b, int32_t n, uint16_t rate) { t->usbFrame(rate, b, n); },
                                        [t](uint16_t w) { t->usbTtl(w); }, [t] { t->usbStop(); }});
        d.serial->onRtsChange = [t](bool on) { t->rts(on); };
        dialogs.onMessage = [t](const std::string& text, Answer a) { t->message(text, answerName(a)); };
    }

    // In simulation every port base is accepted by the virtual converter.
    PortSelector ports(router, virtualConverter, o.simulate ? PortSelector::Opener{} : PortSelector::Opener{openRealPort},
                       dialogs, app.form.Panel8, o.simulate ? std::string("virtual") : o.device);
    app.converters.onPortBaseChanged = [&](int32_t base) { ports.select(base); };
    app.onPortBaseSettled = [&](int32_t base) { ports.select(base); };

    // The script is read and checked before anything starts.
    std::unique_ptr<ScriptRunner> runner;
    if (o.script) {
        std::vector<ScriptCommand> commands;
        try {
            std::ifstream file;
            std::istream* in = &std::cin;
            if (*o.script != "-") {
                file.open(*o.script);
                if (!file) throw ScriptError("cannot read the script " + *o.script);
                in = &file;
            }
            commands = ScriptRunner::parse(*in, app.form);
        } catch (const ScriptError& e) {
            std::cerr << "lumivex: " << e.what() << "\n";
            return 2;
        }
        ScriptRunner::Targets targets{app, dialogs, *print, &canvas, {}, {}, {}, {}, {}};
        // A scripted MIDI message arrives as one from the wire: on the simulated input, or
        // straight to the program when a real MIDI service is in use.
        SimMidiInput* midi = d.midi.get();
        if (d.realMidi) targets.midi = [&app](uint32_t m) { app.midiNotes.message(m); };
        else targets.midi = [midi](uint32_t m) { midi->inject(m); };
        targets.key = [&app](int code) { app.FormKeyDown(code); };
        targets.mouseDown = [&app](int x, int y, int b) { app.i1MouseDown(x, y, b); };
        targets.mouseMove = [&app](int x, int y) { app.i1MouseMove(x, y); };
        if (frontend) targets.screenshot = [&frontend](const std::string& path) { return frontend->screenshot(path); };
        runner = std::make_unique<ScriptRunner>(std::move(commands), targets);
        runner->onEnd = [&] { app.Beenden1Click(); };
        runner->onFailure = [&] { app.Beenden1Click(); };
    }

    app.startUp();
    // The network converter: the one named on the command line, else the one remembered from
    // the last start unless another back end was named. A simulated run never reads or writes
    // the remembered choice: it must not depend on an earlier run.
    PosixNetTransport netTransport;
    NetworkChoice network(app, ports, netTransport, !o.simulate);
    network.onPoint = [&display, &frontend](const NetPoint& p) {
        display.netPoint(p);
        if (frontend) {
            const auto on = [&p](std::uint8_t bit) { return channelOn(p.colour, bit) ? 255 : 0; };
            frontend->beamPoint(p.x, p.y, Rgb{on(netcolour::kRed), on(netcolour::kGreen), on(netcolour::kBlue)},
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
    app.midiNotes.FormShow();  // showing the window opens MIDI input
    if (!easylaseError.empty()) app.reportError(easylaseError);
    // The window's first paint shows the empty grid; a show named on the command line is loaded
    // after it, so that its first picture is what the operator sees.
    if (frontend) frontend->show(app, display, canvas);
    if (o.show) app.guarded([&] { app.shows.LoadShowFile(*o.show); });
    if (runner) d.events->setOperatorSource(runner.get());
    d.events->run();
    if (trace) trace->flush();
    print->flush();
    if (runner && !runner->failure().empty()) {
        std::cerr << "lumivex: " << runner->failure() << "\n";
        return 2;
    }
    return 0;
}

}  // namespace lumivex
