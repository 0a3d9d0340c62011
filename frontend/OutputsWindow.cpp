#include "frontend/OutputsWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "app/Application.h"
#include "app/NetworkChoice.h"
#include "app/OutputsFile.h"
#include "app/OutputsSetup.h"
#include "app/ZoneSettings.h"
#include "devices/DeviceRegistry.h"
#include "frontend/ColourCalibrationDialog.h"
#include "frontend/LaserDisplayWidget.h"
#include "frontend/ProjectionZoneDialog.h"
#include "output/Output.h"

namespace lumivex {

namespace {
// The columns of the list.
enum Column { kName, kDevice, kState, kRate, kColumns };

// An offer reads "DEVICE - what it is": the device is the part before the separator.
std::string deviceOf(const QString& text) {
    // "usb - the USB EasyLase" gives "usb". Text typed without the separator is taken whole, less
    // the blanks around it. The spaces in the separator matter: a device name with a plain hyphen
    // in it is not cut.
    const QString trimmed = text.trimmed();
    const int at = trimmed.indexOf(" - ");
    return (at < 0 ? trimmed : trimmed.left(at)).toStdString();
}

// Gives list.end() when the name is not there. Callers test for that, because an output can be
// running without having an entry in the file.
std::vector<OutputSettings>::iterator named(std::vector<OutputSettings>& list,
                                            const std::string& name) {
    return std::find_if(list.begin(), list.end(),
                        [&name](const OutputSettings& s) { return s.name == name; });
}
}  // namespace

OutputsWindow::OutputsWindow(Application& app, OutputsSetup& setup, NetworkChoice* network,
                             Guard guard, QWidget* parent)
    : QDialog(parent), app_(app), setup_(setup), network_(network), guard_(std::move(guard)) {
    setObjectName("outputsWindow");
    setWindowTitle("Outputs");
    setModal(false);
    auto* layout = new QVBoxLayout(this);

    list_ = new QTableWidget(0, kColumns, this);
    list_->setObjectName("outputsList");
    list_->setHorizontalHeaderLabels({"Name", "Converter", "State", "Points/s"});
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->verticalHeader()->hide();
    list_->horizontalHeader()->setSectionResizeMode(kState, QHeaderView::Stretch);
    connect(list_, &QTableWidget::itemSelectionChanged, this, [this] { selectionChanged(); });
    layout->addWidget(list_, 1);

    // The output selected.
    auto* one = new QGroupBox("Selected output", this);
    auto* oneGrid = new QGridLayout(one);
    enabled_ = new QCheckBox("Enabled", one);
    enabled_->setObjectName("enabled");
    enabled_->setToolTip("A disabled output is parked and plays nothing until enabled again");
    connect(enabled_, &QCheckBox::toggled, this, [this](bool on) { setOutputEnabled(on); });
    oneGrid->addWidget(enabled_, 0, 0);
    zone_ = new QPushButton("Zone...", one);
    zone_->setObjectName("zone");
    connect(zone_, &QPushButton::clicked, this, [this] { openZone(); });
    oneGrid->addWidget(zone_, 0, 1);
    colour_ = new QPushButton("Colour...", one);
    colour_->setObjectName("colour");
    connect(colour_, &QPushButton::clicked, this, [this] { openColour(); });
    oneGrid->addWidget(colour_, 0, 2);
    remove_ = new QPushButton("Remove", one);
    remove_->setObjectName("remove");
    connect(remove_, &QPushButton::clicked, this, [this] { removeOutput(); });
    oneGrid->addWidget(remove_, 0, 3);
    renameTo_ = new QLineEdit(one);
    renameTo_->setObjectName("renameTo");
    renameTo_->setPlaceholderText("New name");
    oneGrid->addWidget(renameTo_, 1, 0, 1, 3);
    rename_ = new QPushButton("Rename", one);
    rename_->setObjectName("rename");
    rename_->setToolTip(
        "The output is put aside and added again under the new name with the same settings: "
        "its converter restarts");
    connect(rename_, &QPushButton::clicked, this, [this] { renameOutput(); });
    oneGrid->addWidget(rename_, 1, 3);
    alone_ = new QCheckBox("Alone", one);
    alone_->setObjectName("alone");
    alone_->setToolTip(
        "Only this output lights; every other one, and the port menu's converter, plays dark "
        "(for aiming one projector, with the test pattern loaded)");
    connect(alone_, &QCheckBox::toggled, this,
            [this](bool on) { app_.converters.solo(on ? selectedName() : std::string()); });
    oneGrid->addWidget(alone_, 2, 0);
    identify_ = new QPushButton("Identify", one);
    identify_->setObjectName("identify");
    identify_->setToolTip("The output's frame border flashes for 3 seconds");
    connect(identify_, &QPushButton::clicked, this,
            [this] { app_.converters.identify(selectedName(), kIdentifyMs); });
    oneGrid->addWidget(identify_, 2, 1);
    layout->addWidget(one);

    // A new output.
    auto* add = new QGroupBox("New output", this);
    auto* addRow = new QHBoxLayout(add);
    newName_ = new QLineEdit(add);
    newName_->setObjectName("newName");
    newName_->setPlaceholderText("Name");
    addRow->addWidget(newName_, 1);
    newDevice_ = new QComboBox(add);
    newDevice_->setObjectName("newDevice");
    newDevice_->setEditable(true);
    newDevice_->setInsertPolicy(QComboBox::NoInsert);
    // Every kind of the registry, the USB EasyLase before those without hardware.
    std::vector<std::string> forms = deviceRegistry().forms(false);
    forms.push_back("usb (the USB EasyLase)");
    for (const std::string& form : deviceRegistry().forms(true)) forms.push_back(form);
    newDevice_->setToolTip(QString::fromStdString("The converter: " + alternatives(forms)));
    addRow->addWidget(newDevice_, 2);
    auto* addButton = new QPushButton("Add", add);
    addButton->setObjectName("add");
    connect(addButton, &QPushButton::clicked, this, [this] { addOutput(); });
    addRow->addWidget(addButton);
    layout->addWidget(add);

    error_ = new QLabel(this);
    error_->setObjectName("error");
    error_->setWordWrap(true);
    error_->setStyleSheet("color: #c00000;");
    error_->hide();
    layout->addWidget(error_);

    timer_ = new QTimer(this);
    timer_->setInterval(250);
    connect(timer_, &QTimer::timeout, this, [this] {
        if (isVisible()) refresh();
    });
    timer_->start();

    refreshOffers();
    refresh();
    resize(640, 420);
}

void OutputsWindow::refreshOffers() {
    const QString typed = newDevice_->currentText();
    std::vector<std::string> offers;
    if (network_) guard_([this, &offers] { offers = network_->offers(); });
    offers.push_back("usb - the USB EasyLase");
    for (const DeviceKind& k : deviceRegistry().kinds())
        if (!k.offered.empty()) offers.push_back(k.name + " - " + k.offered);
    const QSignalBlocker block(newDevice_);
    newDevice_->clear();
    for (const std::string& o : offers) newDevice_->addItem(QString::fromStdString(o));
    newDevice_->setEditText(typed);
}

// Rewrites the table in place rather than rebuilding it. The selection is remembered by name, not
// by row, because rows shift when outputs come and go: if the first of three is removed, the
// output that was in row 2 is found again in row 1.
void OutputsWindow::refresh() {
    const auto& outputs = app_.converters.outputs();
    const std::string keep = selectedName();
    const QSignalBlocker block(list_);
    list_->setRowCount(static_cast<int>(outputs.size()));
    int row = 0;
    for (const auto& o : outputs) {
        const QString texts[kColumns] = {
            QString::fromStdString(o->name()), QString::fromStdString(o->settings().device),
            QString::fromStdString(o->stateText()), QString::number(o->pointRate())};
        for (int c = 0; c < kColumns; ++c) {
            QTableWidgetItem* item = list_->item(row, c);
            // Rows just added by setRowCount() have no items yet; they are made here once and
            // reused by later refreshes.
            if (!item) {
                item = new QTableWidgetItem;
                list_->setItem(row, c, item);
            }
            // Most texts are the same from one tick to the next, and leaving those cells alone
            // spares the table needless updates.
            if (item->text() != texts[c]) item->setText(texts[c]);
        }
        ++row;
    }
    select(keep);
    selectionChanged();
}

std::string OutputsWindow::selectedName() const {
    const auto rows = list_->selectionModel()->selectedRows();
    // No selection gives an empty name, which selected() turns into nullptr.
    if (rows.isEmpty()) return std::string();
    const QTableWidgetItem* item = list_->item(rows.first().row(), kName);
    return item ? item->text().toStdString() : std::string();
}

// Selects the first row with that name and leaves nothing selected when there is none, as after a
// removal. The list's signals are blocked, so the controls are brought up to date by the direct
// call at the end instead of once for the clearing and again for the new row.
void OutputsWindow::select(const std::string& name) {
    const QSignalBlocker block(list_);
    list_->clearSelection();
    for (int r = 0; r < list_->rowCount(); ++r)
        if (list_->item(r, kName) && list_->item(r, kName)->text().toStdString() == name) {
            list_->selectRow(r);
            break;
        }
    selectionChanged();
}

// Looks the output up afresh on each call, because the table may still show one that has gone
// since the last refresh. Callers must expect nullptr.
Output* OutputsWindow::selected() const {
    const std::string name = selectedName();
    return name.empty() ? nullptr : app_.converters.output(name);
}

void OutputsWindow::selectionChanged() {
    const Output* o = selected();
    for (QWidget* w : std::initializer_list<QWidget*>{enabled_, zone_, colour_, remove_, rename_,
                                                      renameTo_, alone_, identify_})
        w->QWidget::setEnabled(o != nullptr);
    // Both boxes are set here only to show the state. Without the blockers, merely selecting
    // another row or a timer tick would run their toggled handlers as if the operator had clicked,
    // and the "Alone" one would change which output plays alone.
    const QSignalBlocker block(enabled_);
    enabled_->setChecked(o && o->enabled());
    const QSignalBlocker blockAlone(alone_);
    alone_->setChecked(o && app_.converters.soloOutput() == o);
}

ProjectionZoneDialog* OutputsWindow::zoneDialog() const { return zoneDialog_.data(); }

ColourCalibrationDialog* OutputsWindow::colourDialog() const { return colourDialog_.data(); }

// Asks isHidden() and not isVisible(), so that a message can be read even while the window itself
// is not shown.
QString OutputsWindow::errorText() const { return error_->isHidden() ? QString() : error_->text(); }

// An empty text clears the message and hides the label, which is how the commands report success.
void OutputsWindow::showError(const std::string& text) {
    error_->setText(QString::fromStdString(text));
    error_->setVisible(!text.empty());
}

// Also looks through the names of entries that reading the file skipped, so that a new output
// cannot take the name of an entry that is in the file but was not loaded.
bool OutputsWindow::kept(const std::string& name) {
    const OutputsFile file = readOutputs(app_.services.files, app_.settings.startDirectory());
    if (std::any_of(file.outputs.begin(), file.outputs.end(),
                    [&name](const OutputSettings& s) { return s.name == name; }))
        return true;
    return std::find(file.skipped.begin(), file.skipped.end(), name) != file.skipped.end();
}

// Reads the list from the file each time and does not build it from the running outputs; this is
// what keeps an output given for one run out of the file. edit should find its entry by name and
// do nothing if it is not there: the list is then written back unchanged and the result is still
// true. On failure the message is already shown, so callers just return.
bool OutputsWindow::keep(const std::function<void(std::vector<OutputSettings>&)>& edit) {
    FileSystem& files = app_.services.files;
    const std::string& dir = app_.settings.startDirectory();
    std::vector<OutputSettings> list = readOutputs(files, dir).outputs;
    edit(list);
    std::string error;
    if (!writeOutputs(files, dir, list, error)) {
        showError("The outputs file was not written: " + error);
        return false;
    }
    return true;
}

void OutputsWindow::addOutput() {
    OutputSettings s;
    s.name = newName_->text().toStdString();
    s.device = deviceOf(newDevice_->currentText());
    // The checks run from the narrowest to the widest and stop at the first reason found, so why
    // holds one message. The search for the same name comes last and covers both the running
    // outputs and the file.
    std::string why = outputNameProblem(s.name);
    if (why.empty()) why = checkOutputDevice(s.device);
    if (why.empty()) why = outputProblem(s);
    if (why.empty() && (app_.converters.output(s.name) || kept(s.name)))
        why = "There is an output named " + s.name + " already.";
    if (!why.empty()) {
        showError(why);
        return;
    }
    // The file first: an output it would not keep (a converter another output has) is not added.
    if (!keep([&s](std::vector<OutputSettings>& list) { list.push_back(s); })) return;
    // If add() throws, the assignment does not happen and added stays false, so a refusal and a
    // failure both lead to the undo below.
    bool added = false;
    guard_([this, &s, &why, &added] { added = setup_.add(s, why); });
    if (!added) {
        // Takes out the entry written a moment ago, so that the file does not list an output that
        // is not running. The message is set after this, since keep() may show one of its own.
        keep([&s](std::vector<OutputSettings>& list) {
            if (auto it = named(list, s.name); it != list.end()) list.erase(it);
        });
        showError(why.empty() ? "The output " + s.name + " was not added." : why);
        return;
    }
    showError(std::string());
    newName_->clear();
    // The row must exist before it can be selected.
    refresh();
    select(s.name);
}

void OutputsWindow::removeOutput() {
    const std::string name = selectedName();
    if (name.empty()) return;
    // An output that has no entry in the file passes through here with nothing erased, and is then
    // removed from the running ones all the same.
    if (!keep([&name](std::vector<OutputSettings>& list) {
            if (auto it = named(list, name); it != list.end()) list.erase(it);
        }))
        return;
    guard_([this, &name] { setup_.remove(name); });
    showError(std::string());
    refresh();
}

// Renames by removing the output and adding it under the new name. All that is needed later (old
// name, settings, zone key) is copied first, because the Output behind o does not outlast the
// removal. The file is changed before that, so a failed write leaves the running output untouched.
void OutputsWindow::renameOutput() {
    Output* o = selected();
    if (!o) return;
    const std::string from = o->name();
    OutputSettings s = o->settings();
    s.name = renameTo_->text().toStdString();
    // An unchanged name is no error and must not restart the converter; it would also be found as
    // a duplicate of itself below.
    if (s.name == from) return;
    std::string why = outputNameProblem(s.name);
    if (why.empty() && (app_.converters.output(s.name) || kept(s.name)))
        why = "There is an output named " + s.name + " already.";
    if (!why.empty()) {
        showError(why);
        return;
    }
    const std::string oldKey = o->zoneKey();
    const std::string newName = s.name;
    if (!keep([&from, &newName](std::vector<OutputSettings>& list) {
            if (auto it = named(list, from); it != list.end()) it->name = newName;
        }))
        return;
    bool added = false;
    std::string zoneError;
    guard_([this, &from, &s, &why, &added, &oldKey, &zoneError] {
        // Copied before the removal so that the output can be put back as it was. The old one has
        // to go first, as both carry the same device. If the new one is refused, the old settings
        // are added again, and any reason for that failing goes to again, so why keeps the first
        // refusal.
        const OutputSettings before = app_.converters.output(from)->settings();
        setup_.remove(from);
        added = setup_.add(s, why);
        if (!added) {
            std::string again;
            setup_.add(before, again);
            return;
        }
        // A converter whose zone key follows the name (a virtual one) takes its zone along.
        const std::string newKey = app_.converters.output(s.name)->zoneKey();
        // Where the key did not change, the zone is found under it as before and nothing is
        // copied.
        if (newKey != oldKey) {
            const ZoneSettings zone = app_.converters.zone(oldKey);
            app_.converters.setZone(newKey, zone);
            // Caught here and not left to guard_, because the rename itself has succeeded by now:
            // only the zone's file entry failed, and the message should say so.
            try {
                writeZone(app_.services.files, app_.settings.startDirectory(), newKey, zone);
            } catch (const std::exception& e) {
                zoneError = std::string("The zone was not kept: ") + e.what();
            }
        }
    });
    if (!added) {
        // Gives the file entry its old name back, to match the output added again above.
        keep([&from, &newName](std::vector<OutputSettings>& list) {
            if (auto it = named(list, newName); it != list.end()) it->name = from;
        });
        showError(why.empty() ? "The output " + from + " was not renamed." : why);
        refresh();
        return;
    }
    showError(zoneError);
    renameTo_->clear();
    refresh();
    select(s.name);
}

void OutputsWindow::setOutputEnabled(bool on) {
    Output* o = selected();
    // Nothing to do when the output is already in the wanted state, so a repeated call neither
    // writes the file nor touches the converter.
    if (!o || o->enabled() == on) return;
    const std::string name = o->name();
    if (!keep([&name, on](std::vector<OutputSettings>& list) {
            if (auto it = named(list, name); it != list.end()) it->enabled = on;
        })) {
        // The file did not take the change, so the box goes back to what the output really is,
        // without announcing it as a new click.
        const QSignalBlocker block(enabled_);
        enabled_->setChecked(!on);
        return;
    }
    guard_([o, on] {
        OutputSettings s = o->settings();
        s.enabled = on;
        o->setSettings(s);
    });
    showError(std::string());
    refresh();
}

void OutputsWindow::openZone() {
    Output* o = selected();
    if (!o) return;
    if (zoneDialog_) zoneDialog_->close();
    // The zone of the output's converter, kept in the zones file as the main window keeps the
    // zones of the port menu's converters; every change reaches the output at once.
    const std::string key = o->zoneKey();
    // Meanwhile the output's tile shows the zone over what the projector draws, as the laser
    // display does for the port menu's converter: its corners and mask points are dragged there.
    QPointer<LaserDisplayWidget> tile(tileOf ? tileOf(o->name()) : nullptr);
    auto* dialog = new ProjectionZoneDialog(
        app_.converters.zone(key),
        [this, key, tile](const ZoneSettings& z) {
            guard_([this, &key, &z] { app_.converters.setZone(key, z); });
            if (tile) tile->editZone(z);
        },
        QString::fromStdString(o->name()), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (tile) dialog->editOn(tile);
    dialog->showDamage(QString::fromStdString(app_.converters.zoneBlocked(key)));
    connect(dialog, &QDialog::accepted, this, [this, dialog, key] {
        const ZoneSettings z = dialog->settings();
        std::string error;
        guard_([this, &key, &z, &error] {
            app_.converters.setZone(key, z);
            try {
                writeZone(app_.services.files, app_.settings.startDirectory(), key, z);
                app_.converters.clearZoneDamage(key);
            } catch (const std::exception& e) {
                error = std::string("The zone was not kept: ") + e.what();
            }
        });
        showError(error);
    });
    zoneDialog_ = dialog;
    dialog->show();
}

void OutputsWindow::openColour() {
    Output* o = selected();
    if (!o) return;
    // As with the zone, the open dialog goes before the current calibration is read for the new
    // one.
    if (colourDialog_) colourDialog_->close();
    const std::string name = o->name();
    // Each change is applied to the output as the operator makes it (looked up by name: the
    // output may be removed meanwhile).
    auto apply = [this, name](const ColourCalibration& c) {
        guard_([this, &name, &c] {
            if (Output* out = app_.converters.output(name)) {
                // Starts from the output's settings of this moment and replaces only the colour,
                // so a change made while the dialog is open, such as disabling the output, is not
                // undone.
                OutputSettings s = out->settings();
                s.colour = c;
                out->setSettings(s);
            }
        });
    };
    auto* dialog = new ColourCalibrationDialog(o->settings().colour, apply,
                                               QString::fromStdString(name), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog, name, apply] {
        const ColourCalibration c = dialog->calibration();
        apply(c);
        // Only an accepted calibration reaches the file. When writing fails, keep() has already
        // shown why, and the message is left standing.
        if (keep([&name, &c](std::vector<OutputSettings>& list) {
                if (auto it = named(list, name); it != list.end()) it->colour = c;
            }))
            showError(std::string());
    });
    colourDialog_ = dialog;
    dialog->show();
}

}  // namespace lumivex
