/*
 * Lets the operator tune the colour calibration while seeing its effect: each change is passed to
 * the apply callback at once, not on OK. The spin boxes hold the values and the sliders only
 * follow and move them. Every edit ends in changed(), which compares the boxes with applied_, the
 * calibration last handed out, and sends only a real difference. OK keeps what is applied, while
 * Cancel hands back the calibration the dialog was opened with.
 */
#include "frontend/ColourCalibrationDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace lumivex {

namespace {
const char* const kChannelNames[3] = {"red", "green", "blue"};
const char* const kChannelCaptions[3] = {"Red", "Green", "Blue"};
}  // namespace

ColourCalibrationDialog::ColourCalibrationDialog(const ColourCalibration& initial, Apply apply,
                                                 const QString& output, QWidget* parent)
    : QDialog(parent), initial_(initial), apply_(std::move(apply)), applied_(initial) {
    setObjectName("colourCalibrationDialog");
    setWindowTitle(output.isEmpty() ? QString("Colour calibration")
                                    : QString("Colour calibration - %1").arg(output));
    auto* layout = new QVBoxLayout(this);

    // A spin box, with a slider beside it where one is given a place in the grid.
    auto spinBox = [this](QWidget* group, const QString& name, int lo, int hi, const char* suffix) {
        auto* spin = new QSpinBox(group);
        spin->setObjectName(name);
        spin->setRange(lo, hi);
        spin->setSuffix(suffix);
        // Connected after setRange, so setting up the box reports nothing.
        connect(spin, &QSpinBox::valueChanged, this, [this] { changed(); });
        return spin;
    };
    // Takes its range from the spin box, which must therefore have its own range first.
    auto withSlider = [](QSpinBox* spin, QGridLayout* grid, int row, int column) {
        auto* slider = new QSlider(Qt::Horizontal, spin->parentWidget());
        slider->setObjectName(spin->objectName() + "Slider");
        slider->setRange(spin->minimum(), spin->maximum());
        grid->addWidget(slider, row, column);
        // Only the spin box reports to changed(). A slider move sets the box, and the box sets the
        // slider back with signals blocked, so one step of the slider leads to one report.
        QObject::connect(slider, &QSlider::valueChanged, spin, &QSpinBox::setValue);
        QObject::connect(spin, &QSpinBox::valueChanged, slider, [slider](int v) {
            const QSignalBlocker block(slider);
            slider->setValue(v);
        });
    };

    // The diodes: one row each.
    auto* diodes = new QGroupBox("Diodes", this);
    auto* grid = new QGridLayout(diodes);
    grid->addWidget(new QLabel("Gain", diodes), 0, 1, 1, 2);
    grid->addWidget(new QLabel("Minimum level", diodes), 0, 3);
    grid->addWidget(new QLabel("Blank level", diodes), 0, 4);
    for (int k = 0; k < 3; ++k) {
        // Row 0 holds the headings, so red (k = 0) goes to row 1 and blue to row 3.
        const int row = k + 1;
        const QString name = kChannelNames[k];
        ChannelFields& f = channels_[static_cast<std::size_t>(k)];
        grid->addWidget(new QLabel(kChannelCaptions[k], diodes), row, 0);
        f.gain = spinBox(diodes, name + "Gain", 0, ColourCalibration::kMaxGain, " %");
        withSlider(f.gain, grid, row, 1);
        grid->addWidget(f.gain, row, 2);
        f.minimum = spinBox(diodes, name + "Minimum", 0, ColourCalibration::kMaxLevel, "");
        f.minimum->setToolTip(
            "The level at which the diode starts to light: a lit colour never "
            "goes out below it");
        grid->addWidget(f.minimum, row, 3);
        f.blank = spinBox(diodes, name + "Blank", 0, ColourCalibration::kMaxLevel, "");
        f.blank->setToolTip("The level the diode rests at while the beam is dark");
        grid->addWidget(f.blank, row, 4);
    }
    grid->setColumnStretch(1, 1);
    layout->addWidget(diodes);

    // The whole output.
    auto* whole = new QGroupBox("Output", this);
    auto* wholeGrid = new QGridLayout(whole);
    wholeGrid->addWidget(new QLabel("Colour shift", whole), 0, 0);
    shift_ = spinBox(whole, "shift", -ColourCalibration::kMaxShift, ColourCalibration::kMaxShift,
                     " points");
    shift_->setToolTip("The colours lead (+) or trail (-) the position by this many points");
    withSlider(shift_, wholeGrid, 0, 1);
    wholeGrid->addWidget(shift_, 0, 2);
    wholeGrid->addWidget(new QLabel("Power limit", whole), 1, 0);
    powerLimit_ = spinBox(whole, "powerLimit", 0, ColourCalibration::kMaxPowerLimit, " %");
    powerLimit_->setToolTip("No colour is driven above this part of full power");
    withSlider(powerLimit_, wholeGrid, 1, 1);
    wholeGrid->addWidget(powerLimit_, 1, 2);
    wholeGrid->setColumnStretch(1, 1);
    layout->addWidget(whole);

    auto* buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Reset, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &ColourCalibrationDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ColourCalibrationDialog::reject);
    connect(buttons->button(QDialogButtonBox::Reset), &QPushButton::clicked, this,
            &ColourCalibrationDialog::reset);
    layout->addWidget(buttons);

    // Must come last, as load writes to every box. applied_ already equals the initial
    // calibration, so opening the dialog sends nothing.
    load(initial_);
}

// Sets up to eleven boxes one after another. loading_ silences changed() meanwhile; otherwise
// apply_ would receive mixtures of old and new values. A value outside a box's range is clipped by
// the box.
void ColourCalibrationDialog::load(const ColourCalibration& c) {
    loading_ = true;
    for (std::size_t k = 0; k < 3; ++k) {
        channels_[k].gain->setValue(c.channels[k].gain);
        channels_[k].minimum->setValue(c.channels[k].minimum);
        channels_[k].blank->setValue(c.channels[k].blank);
    }
    shift_->setValue(c.shift);
    powerLimit_->setValue(c.powerLimit);
    loading_ = false;
}

ColourCalibration ColourCalibrationDialog::calibration() const {
    ColourCalibration c;
    for (std::size_t k = 0; k < 3; ++k)
        c.channels[k] = {channels_[k].gain->value(), channels_[k].minimum->value(),
                         channels_[k].blank->value()};
    c.shift = shift_->value();
    c.powerLimit = powerLimit_->value();
    return c;
}

void ColourCalibrationDialog::changed() {
    if (loading_) return;
    const ColourCalibration now = calibration();
    // Nothing is sent when the boxes show what is already applied.
    if (now == applied_) return;
    applied_ = now;
    if (apply_) apply_(now);
}

// Also reached by Escape and by closing the window. If the operator has already returned every
// value by hand, applied_ equals initial_ and no further call is made.
void ColourCalibrationDialog::reject() {
    if (applied_ != initial_) {
        applied_ = initial_;
        if (apply_) apply_(initial_);
    }
    QDialog::reject();
}

void ColourCalibrationDialog::reset() {
    load(ColourCalibration{});
    // load was silent, so this sends the default calibration in a single call, or none if it was
    // already applied. The dialog stays open and initial_ is untouched, so Cancel still undoes a
    // reset.
    changed();
}

}  // namespace lumivex
