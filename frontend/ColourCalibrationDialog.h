#pragma once
// "Colour calibration": the colour balance of one output. For each of red, green and blue its
// gain (0..100 %), the minimum level at which its diode starts to light and the level it rests at
// while blanked (0..255 each); the shift of the colours against the position (-10..10 points) and
// the output's power limit (0..100 %). Every change is handed to apply at once, so that the
// operator sees it on the projector; Cancel (also Escape and the window's close) hands the
// calibration the dialog was opened with to apply again; OK leaves the new one in calibration()
// for the caller to keep; Reset sets the neutral calibration (full gain, no levels, no shift, no
// limit).
//
// The dialog may be shown modeless (show()) so that the show runs on while the operator adjusts,
// or modal (exec()).
#include <QDialog>
#include <QString>
#include <array>
#include <functional>

#include "output/OutputSettings.h"

class QSlider;
class QSpinBox;

namespace lumivex {

class ColourCalibrationDialog : public QDialog {
    Q_OBJECT
public:
    using Apply = std::function<void(const ColourCalibration&)>;

    // output names the output in the title (may be empty).
    ColourCalibrationDialog(const ColourCalibration& initial, Apply apply,
                            const QString& output = QString(), QWidget* parent = nullptr);

    // The calibration the fields hold now.
    ColourCalibration calibration() const;
    // The calibration the dialog was opened with.
    const ColourCalibration& initial() const { return initial_; }

    // Cancel, Escape, the window's close: the opening calibration is applied again.
    void reject() override;
    // Reset: the neutral calibration, applied; the dialog stays open.
    void reset();

private:
    struct ChannelFields {
        QSpinBox* gain = nullptr;
        QSpinBox* minimum = nullptr;
        QSpinBox* blank = nullptr;
    };

    void load(const ColourCalibration& c);
    void changed();

    ColourCalibration initial_;
    Apply apply_;
    ColourCalibration applied_;
    bool loading_ = false;

    std::array<ChannelFields, 3> channels_{};  // red, green, blue
    QSpinBox* shift_ = nullptr;
    QSpinBox* powerLimit_ = nullptr;
};

}  // namespace lumivex
