#include "frontend/MainWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QFont>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/Application.h"
#include "app/Shell.h"
#include "app/ZoneSettings.h"
#include "editor/CanvasPainter.h"
#include "frontend/CanvasWidget.h"
#include "frontend/HelpWindow.h"
#include "frontend/KeyCodes.h"
#include "frontend/LaserDisplayWidget.h"
#include "frontend/MidiLearnWindow.h"
#include "frontend/OutputViews.h"
#include "frontend/OutputsWindow.h"
#include "frontend/ProjectionZoneDialog.h"
#include "frontend/RemoteSettingsDialog.h"
#include "frontend/WindowStatus.h"
#include "output/BeamTap.h"

namespace lumivex {

namespace {
// The controls' layout was drawn for an 8-point font in an area of this size.
constexpr int kDesignWidth = 1024, kDesignHeight = 716;
constexpr int kDesignPointSize = 8;

// How much larger than drawn the layout must be so that the desktop's font fits its places.
double layoutScale(const QFont& desktop) {
    QFont design = desktop;
    design.setPointSize(kDesignPointSize);
    const double k = QFontMetricsF(desktop).height() / QFontMetricsF(design).height();
    return std::max(1.0, k);
}

// Places widgets at the layout's positions in a parent, scaled, and binds them to their controls.
struct Place {
    QWidget* parent;
    const Guard& g;
    double k;
    int s(int v) const { return static_cast<int>(std::lround(v * k)); }
    template <class W>
    W* at(int x, int y, int w, int h) {
        auto* widget = new W(parent);
        widget->setGeometry(s(x), s(y), s(w), s(h));
        return widget;
    }
    QLabel* label(const char* text, int x, int y, int w, int h = 20) {
        auto* l = at<QLabel>(x, y, w, h);
        l->setText(text);
        return l;
    }
    void panel(Panel& p, int x, int y, int w, int h = 20) {
        auto* l = at<QLabel>(x, y, w, h);
        l->setObjectName(QString::fromStdString(p.name()));
        l->setAlignment(Qt::AlignCenter);
        bindControl(p, l, g);
    }
    void check(CheckBox& c, int x, int y, int w, int h = 20) {
        bindControl(c, at<QCheckBox>(x, y, w, h), g);
    }
    void radio(RadioButton& r, int x, int y, int w, int h = 20) {
        bindControl(r, at<QRadioButton>(x, y, w, h), g);
    }
    QPushButton* button(Button& b, int x, int y, int w, int h = 24) {
        auto* pb = at<QPushButton>(x, y, w, h);
        bindControl(b, pb, g);
        return pb;
    }
    void bar(Slider& sl, int x, int y, int w, int h = 18) {
        auto* sb = at<QScrollBar>(x, y, w, h);
        sb->setOrientation(Qt::Horizontal);
        bindControl(sl, sb, g);
    }
    // A readout sits between its name and its bar: where the window is narrower than the
    // layout, the bar's far end goes out of view before the number does.
    void slider(const char* name, Slider& sl, Panel& p, int x, int y) {
        label(name, x, y, 80);
        panel(p, x + 82, y, 44);
        bar(sl, x + 130, y + 1, 250);
    }
};

QString latin1(const std::string& s) {
    return QString::fromLatin1(s.data(), static_cast<int>(s.size()));
}
}  // namespace

MainWindow::MainWindow(Application& app, RasterCanvas& rc, Guard guard)
    : app_(app), guard_(std::move(guard)) {
    TForm1& f = app.form;
    const Guard& g = guard_;
    // The window takes the desktop's font; the layout grows with it, and a scroll area keeps
    // every control reachable on a screen smaller than the layout. Start, Stop, BLACKOUT and Arm
    // sit in a strip above the scroll area: they are on screen at every window size.
    const double k = layoutScale(font());
    setMinimumSize(640, 480);

    // Menu bar.
    QMenuBar* bar = menuBar();
    auto item = [&](QMenu* m, MenuItem& i) {
        QAction* a = m->addAction(QString());
        bindControl(i, a, g);
        return a;
    };
    QMenu* file = bar->addMenu("File");
    for (MenuItem* i : {&f.Neu1, &f.Sequenzladen1, &f.Sequenzspeichern1, &f.SaveSettings1,
                        &f.ImportILDA1, &f.ExportILDA1, &f.ExportILDAIndexed1,
                        &f.ScannerTestPattern1, &f.N1, &f.DeletefromFilelist1, &f.N2, &f.Beenden1})
        item(file, *i);
    f.datei.changed.add(onWindowThread(file, [file, &f] { file->setEnabled(f.datei.enabled()); }));
    QMenu* switches = bar->addMenu("Switches");
    item(switches, f.Com11)->setCheckable(true);
    item(switches, f.Com21)->setCheckable(true);
    QMenu* lpt = bar->addMenu("LPT Port");
    for (MenuItem* i : {&f.H2781, &f.Hex3781, &f.Hex3BC1, &f.Hex10001, &f.EasyLaseUSB1,
                        &f.NetworkConverter1, &f.ProjectionZones1})
        item(lpt, *i);
    // The outputs that play beside the port menu's choice: modeless, the show plays on.
    lpt->addAction("Outputs...", this, [this] {
        if (!app_.outputs) return;
        auto* w = findChild<OutputsWindow*>("outputsWindow");
        if (!w) {
            w = new OutputsWindow(app_, *app_.outputs, app_.network, guard_, this);
            // An output's zone is drawn and dragged on its tile while its dialog is open.
            w->tileOf = [this](const std::string& output) { return outputViews()->tile(output); };
        }
        w->refreshOffers();
        w->refresh();
        w->show();
        w->raise();
    });
    item(lpt, f.CatchUp1)->setCheckable(true);
    f.ProjectionZones1.onClick = [this] { openProjectionZone(); };
    // Remote control: OSC and DMX from the network, set here and kept beside the settings.
    QMenu* remote = bar->addMenu("Remote");
    remote->addAction("Remote control...", this, [this] {
        // Made on first use: its buttons stay out of the window's own until then.
        auto* d = findChild<RemoteSettingsDialog*>("remoteSettings");
        if (!d) d = new RemoteSettingsDialog(app_.remoteSetup, app_.remote, guard_, this);
        d->refresh();
        d->show();
        d->raise();
    });
    QMenu* help = bar->addMenu("Help");
    item(help, f.Hilfe2);
    f.Hilfe2.onClick = [this] { showHelp(); };
    for (MenuItem* i : {&f.About1, &f.Shortcuts1}) {
        QAction* a = bar->addAction(QString());
        bindControl(*i, a, g);
    }

    auto* frame = new QWidget(this);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->setSpacing(0);
    strip_ = new QWidget(frame);
    strip_->setObjectName("outputStrip");
    frameLayout->addWidget(strip_);
    auto* scroll = new QScrollArea(frame);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    frameLayout->addWidget(scroll, 1);
    auto* central = new QWidget(scroll);
    Place p{central, g, k};
    central->setFixedSize(p.s(kDesignWidth), p.s(kDesignHeight));
    scroll->setWidget(central);
    setCentralWidget(frame);
    controls_ = central;
    scroll_ = scroll;

    // The output strip: Start, Stop, BLACKOUT (it stands out and is always at hand), Arm (a
    // separate, plain button), the one state of the output and what the safety guards did.
    {
        auto* row = new QHBoxLayout(strip_);
        row->setContentsMargins(p.s(8), p.s(4), p.s(8), p.s(4));
        row->setSpacing(p.s(4));
        auto add = [&](Button& b, int w) {
            auto* pb = new QPushButton(strip_);
            pb->setMinimumSize(p.s(w), p.s(30));
            bindControl(b, pb, g);
            row->addWidget(pb);
            return pb;
        };
        add(f.Button1, 70);
        add(f.Button2, 70);
        blackout_ = add(f.BlackoutButton, 94);
        blackout_->setStyleSheet(
            "QPushButton { background: #c00000; color: white; font-weight: bold; }"
            "QPushButton:pressed { background: #800000; }"
            "QPushButton:checked { background: #500000; color: #ffd200;"
            " border: 3px inset #ffd200; }");
        add(f.ArmButton, 90);
        auto* state = new QLabel(strip_);
        state->setObjectName("outputState");
        state->setMinimumWidth(p.s(90));
        state->setFixedHeight(p.s(30));
        state->setAlignment(Qt::AlignCenter);
        state->setFrameShape(QFrame::StyledPanel);
        bindControl(f.PanelOutputState, state, g);
        row->addWidget(state, 0, Qt::AlignVCenter);
        auto* safety = new QLabel(strip_);
        safety->setObjectName(QString::fromStdString(f.PanelSafety.name()));
        safety->setWordWrap(true);
        safety->setStyleSheet("color: #b00000; font-weight: bold;");
        bindControl(f.PanelSafety, safety, g);
        row->addWidget(safety, 1);
    }

    // Top bar.
    p.panel(f.Label1, 4, 4, 80);
    p.bar(f.sb1, 86, 5, 140);
    p.panel(f.Panel29, 230, 4, 40);
    p.button(f.Button3, 274, 2, 48);
    p.button(f.Button27, 324, 2, 70);
    p.button(f.Button26, 396, 2, 70);
    p.check(f.cb34, 470, 4, 100);
    p.check(f.cb14, 572, 4, 110);
    p.check(f.cb35, 684, 4, 96);
    p.button(f.Button29, 782, 2, 86);
    p.panel(f.Panel32, 872, 4, 70);
    bindControl(f.UpDown1, p.at<QSpinBox>(944, 3, 44, 22), g);
    p.check(f.cb38, 4, 30, 96);
    p.panel(f.Panel53, 102, 30, 64);
    p.label("Output Speed", 180, 30, 80);
    p.panel(f.Panel52, 262, 30, 80);
    p.check(f.cb39, 350, 30, 120);
    p.panel(f.Panel8, 480, 30, 110);

    // Left, upper: the canvas and its tools.
    canvas_ = new CanvasWidget(rc, central);
    canvas_->move(p.s(8), p.s(58));
    canvas_->mouseDown = [this](int x, int y, int b) {
        guard_([this, x, y, b] { app_.i1MouseDown(x, y, b); });
    };
    canvas_->mouseMove = [this](int x, int y) { guard_([this, x, y] { app_.i1MouseMove(x, y); }); };
    p.radio(f.rb9, 270, 60, 60);
    p.radio(f.rb10, 270, 82, 60);
    p.panel(f.Label57, 8, 318, 318);
    p.panel(f.Panel5, 270, 110, 56);

    // Left, lower: effects, colours, grid, images, random.
    int y = 344;
    CheckBox* effects[] = {&f.cb2, &f.cb6, &f.cb3,  &f.cb33, &f.cb4,
                           &f.cb5, &f.cb9, &f.cb10, &f.cb11, &f.cb37};
    for (int i = 0; i < 10; ++i) p.check(*effects[i], 8 + (i % 2) * 150, y + (i / 2) * 22, 148);
    y += 5 * 22 + 4;
    for (int i = 0; i < 8; ++i)
        p.radio(f.*kColourButtons[i].button, 8 + (i % 4) * 75, y + (i / 4) * 22, 74);
    y += 48;
    p.label("Grid", 8, y, 30);
    RadioButton* grid[] = {&f.rb8, &f.rb5, &f.rb6, &f.rb7};
    for (int i = 0; i < 4; ++i) p.radio(*grid[i], 40 + i * 44, y, 44);
    p.check(f.cb1, 220, y, 100);
    y += 24;
    p.bar(f.tb3, 8, y + 1, 110);
    p.panel(f.Panel54, 122, y, 30);
    p.button(f.Button4, 156, y - 2, 82);
    p.button(f.Button5, 240, y - 2, 82);
    y += 28;
    p.check(f.cb13, 8, y, 80);
    p.bar(f.sb14, 90, y + 1, 110);
    p.panel(f.Panel27, 204, y, 50);
    y += 24;
    p.label("BPM", 8, y, 30);
    p.panel(f.Panel28, 40, y, 40);
    bindControl(f.UpDown2, p.at<QSpinBox>(84, y - 1, 54, 22), g);
    p.check(f.cb31, 142, y, 180);
    // Where the BPM comes from (typed, MIDI clock, tap tempo) and the Tap button (also F9).
    y += 24;
    SyncSources& sync = app_.sync;
    p.label("Tempo", 8, y, 40);
    bindControl(sync.ComboTempo, p.at<QComboBox>(50, y - 2, 100, 24), g);
    p.button(sync.ButtonTap, 154, y - 2, 50);
    p.panel(sync.PanelTempo, 208, y, 118);

    // Middle: the settings sliders and the page control.
    auto* settings = p.at<QGroupBox>(330, 54, 470, 262);
    settings->setTitle("Settings");
    Place s{settings, g, k};
    struct Row {
        const char* name;
        Slider& slider;
        Panel& panel;
    } rows[] = {{"PPS", f.sb2, f.Panel3},           {"Blank rep.", f.sb3, f.Panel4},
                {"Frame delay", f.sb4, f.Panel6},   {"Rot. speed", f.sb6, f.Panel9},
                {"M-Delay", f.sb7, f.Panel10},      {"Mirror hor.", f.sb8, f.Panel13},
                {"Mirror vert.", f.sb9, f.Panel14}, {"Gain", f.sb16, f.Panel30},
                {"Pumping", f.sb17, f.Panel33},     {"Max. arc", f.tb2, f.Panel51}};
    for (int i = 0; i < 10; ++i)
        s.slider(rows[i].name, rows[i].slider, rows[i].panel, 8, 20 + i * 24);

    auto* tabs = p.at<QTabWidget>(330, 322, 470, 390);
    pages_ = tabs;
    QWidget* pages[4];
    for (int i = 0; i < 4; ++i) {
        pages[i] = new QWidget();
        tabs->addTab(pages[i], QString::fromStdString(f.pg2.tabs()[static_cast<size_t>(i)]));
    }
    bindControl(f.pg2, tabs, g);
    Place sw{pages[0], g, k};
    sw.label("Switches", 8, 4, 100);
    for (int i = 0; i < 9; ++i) sw.radio(*f.bankButtons[i].button, 8, 26 + i * 22, 110);
    sw.check(f.cb15, 8, 232, 140);
    sw.label("Lissajous", 170, 4, 100);
    sw.check(f.cb12, 170, 26, 80);
    struct Lis {
        const char* name;
        Slider& slider;
        Panel& panel;
    } lis[] = {{"Fx", f.sb10, f.Panel11},
               {"Fy", f.sb11, f.Panel12},
               {"Ux", f.sb12, f.Panel15},
               {"Uy", f.sb13, f.Panel16}};
    for (int i = 0; i < 4; ++i) {
        sw.label(lis[i].name, 170, 54 + i * 26, 24);
        sw.panel(lis[i].panel, 196, 54 + i * 26, 44);
        sw.bar(lis[i].slider, 244, 55 + i * 26, 200);
    }
    Place mp3{pages[1], g, k};
    Button* playerButtons[] = {&f.Button9,  &f.Button10, &f.Button11, &f.Button12,
                               &f.Button13, &f.Button14, &f.Button15, &f.Button23,
                               &f.Button24, &f.Button16, &f.Button25, &f.Button28};
    for (int i = 0; i < 12; ++i)
        mp3.button(*playerButtons[i], 220 + (i % 3) * 78, 8 + (i / 3) * 28, 76);
    mp3.check(f.cb32, 220, 124, 120);
    auto* position = mp3.at<QSlider>(220, 150, 232, 22);
    position->setOrientation(Qt::Horizontal);
    bindControl(f.tb1, position, g);
    mp3.panel(f.Panel31, 220, 178, 232);
    mp3.panel(f.Panel34, 220, 202, 100);
    Button* listButtons[] = {&f.Button17, &f.Button18, &f.Button19,
                             &f.Button20, &f.Button21, &f.Button22};
    for (int i = 0; i < 6; ++i)
        mp3.button(*listButtons[i], 220 + (i % 2) * 117, 236 + (i / 2) * 28, 115);
    // What the Motlist follows (the song or MIDI timecode), the timecode and its rate, and how
    // long stopped timecode holds the show before the output stops.
    bindControl(sync.ComboTimecode, mp3.at<QComboBox>(220, 320, 70, 24), g);
    mp3.panel(sync.PanelTimecode, 294, 322, 160);
    mp3.panel(sync.PanelTimecodeHold, 220, 346, 100);
    bindControl(sync.UpDownTimecodeHold, mp3.at<QSpinBox>(324, 345, 54, 22), g);
    auto* memo = mp3.at<QPlainTextEdit>(8, 8, 200, 340);
    bindControl(f.Memo4, memo);
    Place live{pages[2], g, k};
    const char* keys = "QWERTZUIOPASDFGHJKLYXCVBNM";
    for (int k = 0; k < 26; ++k) {
        const int x = 8 + (k % 3) * 150, y = 4 + (k / 3) * 36;
        live.label(std::string(1, keys[k]).c_str(), x, y, 20, 14);
        live.panel(*f.livePanels[k], x, y + 14, 146, 18);
    }
    live.button(f.Button6, 8, 330, 110);
    live.button(f.Button7, 122, 330, 110);
    live.button(f.Button8, 236, 330, 110);
    Place midi{pages[3], g, k};
    bindControl(f.ComboMidiIn, midi.at<QComboBox>(220, 8, 230, 24), g);
    midi.label("Key-Offset", 220, 40, 80);
    midi.panel(f.Panel56, 220, 60, 46);
    midi.bar(f.midikeyoffset, 270, 62, 180);
    midi.label("MIDI Statusbyte / Datenbytes", 220, 96, 230);
    midi.panel(f.PanelMidiIn1, 220, 118, 74);
    midi.panel(f.PanelMidiIn2, 298, 118, 74);
    midi.panel(f.PanelMidiIn3, 376, 118, 74);
    midi.label("Oberes Nibble", 8, 8, 140);
    midi.panel(f.PanelMidiInStatus, 8, 30, 200);
    midi.label("Unteres Nibble", 8, 56, 140);
    midi.panel(f.PanelMidiInChannel, 8, 78, 200);
    midi.label("Datenbyte 1", 8, 104, 140);
    midi.panel(f.PanelMidiInDB1, 8, 126, 200);
    midi.label("Datenbyte 2", 8, 152, 140);
    midi.panel(f.PanelMidiInDB2, 8, 174, 200);

    // Right: the files.
    auto* files = p.at<QGroupBox>(808, 54, 210, 658);
    files->setTitle("Files");
    Place fl{files, g, k};
    bindControl(f.DriveComboBox1, fl.at<QComboBox>(8, 20, 194, 24), g);
    auto* tree = fl.at<QTreeWidget>(8, 48, 194, 230);
    tree->setObjectName("dlb1");
    tree->setIndentation(10);  // deep show folders stay readable in the narrow column
    bindControl(f.dlb1, tree, g);
    fl.button(f.dlb1Back, 8, 282, 194)
        ->setToolTip("Back to the folder shown before (for instance before Load of a song)");
    auto* folder = fl.at<QLabel>(8, 310, 194, 20);
    auto showFolder = [folder, &f] {
        folder->setText(QString::fromStdString(f.FileListBox1.folder()));
    };
    showFolder();
    f.FileListBox1.changed.add(onWindowThread(folder, showFolder));
    auto* list = fl.at<QListWidget>(8, 334, 194, 316);
    bindControl(f.FileListBox1, list, g);
    list->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* del = new QAction(list);
    list->addAction(del);
    bindControl(f.menu, del, g);

    // The laser display, docked beside the controls; the operator may float it.
    display_ = new LaserDisplayWidget();
    display_->setBackgroundDrawing(true);
    dock_ = new QDockWidget("Laser display", this);
    dock_->setObjectName("laserDisplay");
    dock_->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    dock_->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea |
                           Qt::BottomDockWidgetArea);
    dock_->setWidget(display_);
    addDockWidget(Qt::RightDockWidgetArea, dock_);

    status_ = new WindowStatus(*this, app_, blackout_);
    // A timecode or clock that waits, stopped or was lost is told in the status bar too, once
    // each time the words change.
    for (Panel* p : {&sync.PanelTempo, &sync.PanelTimecode})
        p->changed.add(onWindowThread(this, [this, p] {
            const SyncSources& s = app_.sync;
            const bool tempo = p == &s.PanelTempo;
            const std::string& text = tempo ? s.tempoStatus() : s.timecodeStatus();
            std::string& shown = tempo ? shownTempoStatus_ : shownTimecodeStatus_;
            if (text == shown) return;
            shown = text;
            if (!text.empty()) statusBar()->showMessage(QString::fromStdString(text), 10000);
        }));
    // MIDI learn: every control's right-click menu, and the window of the bindings.
    auto* bindings = new MidiBindingsWindow(app_.midiLearn, guard_, this);
    app_.midiLearn.onChanged = [bindings] { bindings->refresh(); };
    installMidiLearnMenus(this, app_.midiLearn, bindings);
    qApp->installEventFilter(this);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* e) {
    // Pause/Break blacks out from anywhere in the program, a dialog or message box included.
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Pause) {
        guard_([this] { app_.blackout(); });
        return true;
    }
    return QMainWindow::eventFilter(watched, e);
}

void MainWindow::openProjectionZone() {
    // Modeless, so that the output runs on while the operator adjusts: every change reaches the
    // converter at once and the laser display shows it. The dialog keeps to the converter that
    // was in use when it opened.
    if (zoneDialog_) {
        zoneDialog_->raise();
        zoneDialog_->activateWindow();
        return;
    }
    // The zone of the converter in use ("parallel", "usb", "etherdream:HOST:PORT",
    // "idn:HOST:PORT"), kept for that converter whatever is chosen while the dialog is open.
    const std::string key = app_.converters.zoneKey();
    auto* dialog = new ProjectionZoneDialog(
        app_.converters.zone(key),
        [this, key](const ZoneSettings& s) {
            guard_([this, &key, &s] { app_.converters.setZone(key, s); });
            display_->editZone(s);
        },
        QString::fromStdString(key), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Meanwhile the laser display shows the zone over the picture: its corners and mask points
    // are dragged there, and the dialog's numbers follow.
    dialog->editOn(display_);
    dialog->showDamage(latin1(app_.converters.zoneBlocked(key)));
    connect(dialog, &QDialog::accepted, this, [this, dialog, key] {
        const ZoneSettings s = dialog->settings();
        guard_([this, &key, &s] {
            app_.converters.setZone(key, s);
            writeZone(app_.services.files, app_.settings.startDirectory(), key, s);
            // Kept as shown: the zone is mended, and the converter may light again.
            app_.converters.clearZoneDamage(key);
        });
    });
    zoneDialog_ = dialog;
    dialog->show();
}

// The application (and its painter, which holds the canvas's preview sink) ends before the
// window: nothing draws on the canvas after it.
MainWindow::~MainWindow() = default;

OutputViews* MainWindow::outputViews() {
    if (!outputViews_) {
        outputViews_ = std::make_unique<OutputViews>();
        outputViews_->keepClearOf(strip_);
        outputViews_->setTap(tap_);
    }
    return outputViews_.get();
}

void MainWindow::readBeamTap(BeamTap& tap) {
    tap_ = &tap;
    display_->setSource(&tap.beam());
    if (outputViews_) outputViews_->setTap(&tap);
    canvas_->setPreview(&tap.preview());
    app_.painter.setPreviewSink(canvas_->previewSink());
}

void MainWindow::refreshDisplays() {
    canvas_->refresh();
    if (!tap_) return;
    display_->wake();
    if (outputViews_ || tap_->outputCount() > 0) outputViews()->wake();
}

HelpWindow* MainWindow::helpWindow() const { return helpWindow_.data(); }

void MainWindow::showHelp() {
    const std::string path = app_.settings.helpPath();
    std::string html;
    bool read = false;
    guard_([this, &path, &html, &read] {
        // The item is enabled at start-up when the guide is there; it may have gone since.
        if (!app_.services.files.exists(path)) {
            app_.dialogs.messageBox("The help file " + path +
                                        " is missing: the guide cannot be shown. It belongs in "
                                        "the start directory.",
                                    MessageKind::Information, Buttons::Ok);
            return;
        }
        html = app_.services.files.readFile(path);
        read = true;
    });
    if (!read) return;
    if (!helpWindow_) {
        helpWindow_ = new HelpWindow(
            [this](const QString& file) {
                bool opened = false;
                guard_([this, &file, &opened] {
                    opened = app_.services.desktop.openDocument(file.toStdString());
                });
                return opened;
            },
            this);
        helpWindow_->setAttribute(Qt::WA_DeleteOnClose);
    }
    helpWindow_->showGuide(QString::fromStdString(path),
                           QString::fromUtf8(html.data(), static_cast<int>(html.size())));
    helpWindow_->show();
    helpWindow_->raise();
    helpWindow_->activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* e) {
    if (!closing_) {
        closing_ = true;
        bool closed = true;
        guard_([this, &closed] { closed = app_.FormClose(); });
        if (!closed) {
            // The operator went back to the show that has edits.
            closing_ = false;
            e->ignore();
            return;
        }
    }
    e->accept();
}

void MainWindow::keyPressEvent(QKeyEvent* e) {
    // A key also reaches the window when the control that has the focus leaves it unhandled.
    // Keys for a focused control are the key preview's ("Key Preview" on: its filter has already
    // dispatched them); here the window handles only keys pressed while no control has the focus.
    QWidget* focus = focusWidget();
    const int code = virtualKeyCode(*e);
    if (code && (focus == nullptr || focus == this))
        guard_([this, code] { app_.FormKeyDown(code); });
    QMainWindow::keyPressEvent(e);
}

void MainWindow::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    if (!shown_) {
        // The laser display takes the width the controls leave, at least a usable square.
        shown_ = true;
        const int room = width() - controls_->width() - 24;
        resizeDocks({dock_}, {std::max(240, room)}, Qt::Horizontal);
    }
    guard_([this] { app_.painter.i1Paint(); });
}

}  // namespace lumivex
