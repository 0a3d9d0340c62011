#pragma once
// "Projection zone": the zone of the converter in use, field by field. Size, offset and
// rotation each have a slider and a spin box, the flips a check box each, the keystone the four
// corners' X and Y, the masks a text of one polygon a line ("x,y x,y x,y ..."). Every change is
// handed to preview at once (the converter in use shows it); a mask text with a bad line shows
// its error, keeps the masks last taken and disables OK until it is mended. Cancel (also Escape
// and the window's close) previews the settings the dialog was opened with again; OK leaves the
// new ones in settings() for the caller to keep; Reset sets the identity zone.
//
// The dialog may be shown modeless (show()) so that the output runs on while the operator
// adjusts, or modal (exec()).
#include <QDialog>
#include <QString>
#include <array>
#include <functional>

#include "output/ProjectionZone.h"

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QSpinBox;

namespace lumivex {

class LaserDisplayWidget;

class ProjectionZoneDialog : public QDialog {
    Q_OBJECT
public:
    using Preview = std::function<void(const ZoneSettings&)>;

    // converter names the converter in the title (may be empty).
    ProjectionZoneDialog(const ZoneSettings& initial, Preview preview,
                         const QString& converter = QString(), QWidget* parent = nullptr);

    // The settings the fields hold now, with the masks last taken without an error.
    ZoneSettings settings() const;
    // The settings the dialog was opened with.
    const ZoneSettings& initial() const { return initial_; }
    // The mask text's error, empty when every line is a polygon.
    QString maskError() const { return maskError_; }

    // OK: refused while the mask text has an error.
    void accept() override;
    // Cancel, Escape, the window's close: the opening settings are previewed again.
    void reject() override;
    // Reset: the identity zone, previewed; the dialog stays open.
    void reset();
    // The keystone corners and mask points as the operator dragged them on the laser display:
    // the fields follow and the zone is previewed. While the mask text has an error the masks
    // stay as last taken (the text being mended is not overwritten).
    void takeDragged(const ZoneSettings& dragged);
    // Lets a laser display draw the zone over its picture while the dialog is open: it shows
    // the fields' zone now, its drags of corners and mask points reach the fields (takeDragged),
    // and the drawing goes when the dialog closes. The preview moves the drawing (editZone).
    void editOn(LaserDisplayWidget* display);
    // Says, above the fields, why the converter is kept dark (its zone was damaged), or nothing
    // for an empty text. OK is then the operator's word that the zone shown is the one meant.
    void showDamage(const QString& why);
    QString damageText() const;

private:
    void load(const ZoneSettings& s);
    void changed();
    void masksEdited();

    ZoneSettings initial_;
    Preview preview_;
    ZoneSettings previewed_;
    std::vector<ZoneSettings::Polygon> masks_;
    QString maskError_;
    bool loading_ = false;

    QSpinBox* sizeX_ = nullptr;
    QSpinBox* sizeY_ = nullptr;
    QSpinBox* offsetX_ = nullptr;
    QSpinBox* offsetY_ = nullptr;
    QDoubleSpinBox* rotation_ = nullptr;
    QSlider* rotationSlider_ = nullptr;
    QCheckBox* flipH_ = nullptr;
    QCheckBox* flipV_ = nullptr;
    std::array<QSpinBox*, 8> corners_{};  // X and Y of each corner, in ZoneSettings' order
    QPlainTextEdit* masksText_ = nullptr;
    QLabel* maskErrorLabel_ = nullptr;
    QLabel* damageLabel_ = nullptr;
    QPushButton* ok_ = nullptr;
};

}  // namespace lumivex
