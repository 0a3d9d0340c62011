#include "frontend/ProjectionZoneDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStringList>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/ZoneSettings.h"
#include "frontend/LaserDisplayWidget.h"

namespace lumivex {

namespace {
// Clockwise from the top left, in the order of ZoneSettings::corners. The names become part of the
// spin boxes' object names, such as "cornerTopLeftX", and the captions must keep the same order.
const char* const kCornerNames[4] = {"TopLeft", "TopRight", "BottomRight", "BottomLeft"};
const char* const kCornerCaptions[4] = {"Top left (0,0)", "Top right (255,0)",
                                        "Bottom right (255,255)", "Bottom left (0,255)"};
}  // namespace

ProjectionZoneDialog::ProjectionZoneDialog(const ZoneSettings& initial, Preview preview,
                                           const QString& converter, QWidget* parent)
    : QDialog(parent), initial_(initial), preview_(std::move(preview)), previewed_(initial) {
    setObjectName("projectionZoneDialog");
    setWindowTitle(converter.isEmpty() ? QString("Projection zone")
                                       : QString("Projection zone - %1").arg(converter));
    // The fields lie in a scroll area and the OK/Cancel row beneath it, so that the row stays on
    // a small screen (1024 x 600) whatever the font: the two groups of numbers side by side, the
    // masks below them.
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("zoneFields");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* fields = new QWidget(scroll);
    scroll->setWidget(fields);
    outer->addWidget(scroll, 1);
    auto* layout = new QVBoxLayout(fields);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* numbers = new QHBoxLayout();
    damageLabel_ = new QLabel(this);
    damageLabel_->setObjectName("zoneDamage");
    damageLabel_->setWordWrap(true);
    damageLabel_->setStyleSheet("color: #b00000; font-weight: bold;");
    damageLabel_->hide();
    layout->addWidget(damageLabel_);

    // Size, offset, rotation and the flips.
    auto* place = new QGroupBox("Size and position", this);
    auto* grid = new QGridLayout(place);
    int row = 0;
    // Adds a caption, a slider and a spin box in one row, moves row on and returns the spin box,
    // which holds the value; the slider only follows it or drives it.
    auto intRow = [&](const char* caption, const char* name, int lo, int hi, const char* suffix) {
        grid->addWidget(new QLabel(caption, place), row, 0);
        auto* slider = new QSlider(Qt::Horizontal, place);
        slider->setObjectName(QString(name) + "Slider");
        slider->setRange(lo, hi);
        auto* spin = new QSpinBox(place);
        spin->setObjectName(name);
        spin->setRange(lo, hi);
        spin->setSuffix(suffix);
        grid->addWidget(slider, row, 1);
        grid->addWidget(spin, row, 2);
        ++row;
        connect(slider, &QSlider::valueChanged, spin, &QSpinBox::setValue);
        connect(spin, &QSpinBox::valueChanged, this, [this, slider](int v) {
            // A moved slider sets the spin box, and that comes back here. With the slider's
            // signals blocked the round ends at this point, and changed() runs once for each new
            // value.
            const QSignalBlocker block(slider);
            slider->setValue(v);
            changed();
        });
        return spin;
    };
    sizeX_ = intRow("Size X", "sizeX", ZoneSettings::kMinSize, ZoneSettings::kMaxSize, " %");
    sizeY_ = intRow("Size Y", "sizeY", ZoneSettings::kMinSize, ZoneSettings::kMaxSize, " %");
    offsetX_ =
        intRow("Offset X", "offsetX", ZoneSettings::kMinOffset, ZoneSettings::kMaxOffset, "");
    offsetY_ =
        intRow("Offset Y", "offsetY", ZoneSettings::kMinOffset, ZoneSettings::kMaxOffset, "");
    grid->addWidget(new QLabel("Rotation", place), row, 0);
    rotationSlider_ = new QSlider(Qt::Horizontal, place);
    rotationSlider_->setObjectName("rotationSlider");
    // Sliders count in whole numbers, so this one counts tenths of a degree: 12.5 degrees is
    // position 125.
    rotationSlider_->setRange(static_cast<int>(ZoneSettings::kMinRotation * 10),
                              static_cast<int>(ZoneSettings::kMaxRotation * 10));  // tenths
    rotation_ = new QDoubleSpinBox(place);
    rotation_->setObjectName("rotation");
    rotation_->setRange(ZoneSettings::kMinRotation, ZoneSettings::kMaxRotation);
    rotation_->setDecimals(2);
    rotation_->setSingleStep(0.1);
    rotation_->setSuffix(QString::fromUtf8("\u00b0"));
    grid->addWidget(rotationSlider_, row, 1);
    grid->addWidget(rotation_, row, 2);
    ++row;
    connect(rotationSlider_, &QSlider::valueChanged, rotation_,
            [this](int tenths) { rotation_->setValue(tenths / 10.0); });
    connect(rotation_, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        // The spin box is finer than the slider. For 12.34 the slider goes to 123; were its signal
        // not blocked, it would write 12.3 back and the second decimal could not be entered.
        const QSignalBlocker block(rotationSlider_);
        rotationSlider_->setValue(static_cast<int>(std::lround(v * 10)));
        changed();
    });
    flipH_ = new QCheckBox("Flip horizontally (x to 255 - x)", place);
    flipH_->setObjectName("flipHorizontal");
    flipV_ = new QCheckBox("Flip vertically (y to 255 - y)", place);
    flipV_->setObjectName("flipVertical");
    grid->addWidget(flipH_, row++, 0, 1, 3);
    grid->addWidget(flipV_, row++, 0, 1, 3);
    for (QCheckBox* c : {flipH_, flipV_})
        connect(c, &QCheckBox::toggled, this, [this] { changed(); });
    grid->setColumnStretch(1, 1);
    numbers->addWidget(place, 3);

    // The keystone: where each corner of the output square goes.
    auto* keystone = new QGroupBox("Keystone: where the corners of the output go", this);
    auto* corners = new QGridLayout(keystone);
    corners->addWidget(new QLabel("X", keystone), 0, 1);
    corners->addWidget(new QLabel("Y", keystone), 0, 2);
    for (int c = 0; c < 4; ++c) {
        corners->addWidget(new QLabel(kCornerCaptions[c], keystone), c + 1, 0);
        for (int axis = 0; axis < 2; ++axis) {
            auto* spin = new QSpinBox(keystone);
            spin->setObjectName(QString("corner%1%2").arg(kCornerNames[c], axis == 0 ? "X" : "Y"));
            spin->setRange(ZoneSettings::kMinCoord, ZoneSettings::kMaxCoord);
            corners->addWidget(spin, c + 1, axis + 1);
            // X and Y alternate: the bottom right corner (c = 2) has its X at index 4 and its Y at
            // 5. load(), settings() and takeDragged() rely on this layout.
            corners_[static_cast<std::size_t>(c * 2 + axis)] = spin;
            connect(spin, &QSpinBox::valueChanged, this, [this] { changed(); });
        }
    }
    // Row 0 holds the headings and rows 1 to 4 the corners; the empty row 5 takes up the spare
    // height so that they stay together at the top.
    corners->setRowStretch(5, 1);
    numbers->addWidget(keystone, 2);
    layout->addLayout(numbers);

    // The masks.
    auto* masks = new QGroupBox("Masks: the beam is always dark inside", this);
    auto* maskLayout = new QVBoxLayout(masks);
    maskLayout->addWidget(new QLabel(
        "One polygon a line, at least three points of the output's 0..255 grid: x,y x,y x,y ...",
        masks));
    masksText_ = new QPlainTextEdit(masks);
    masksText_->setObjectName("masks");
    masksText_->setTabChangesFocus(true);
    masksText_->setMinimumHeight(masksText_->fontMetrics().lineSpacing() * 4);
    maskLayout->addWidget(masksText_);
    maskErrorLabel_ = new QLabel(masks);
    maskErrorLabel_->setObjectName("maskError");
    maskErrorLabel_->setStyleSheet("color: #c00000;");
    maskErrorLabel_->setWordWrap(true);
    maskErrorLabel_->hide();
    maskLayout->addWidget(maskErrorLabel_);
    connect(masksText_, &QPlainTextEdit::textChanged, this, [this] { masksEdited(); });
    layout->addWidget(masks, 1);

    auto* buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Reset, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &ProjectionZoneDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ProjectionZoneDialog::reject);
    connect(buttons->button(QDialogButtonBox::Reset), &QPushButton::clicked, this,
            &ProjectionZoneDialog::reset);
    outer->addWidget(buttons);
    // Wide enough for the numbers side by side without a scroll bar where the screen allows.
    scroll->setMinimumWidth(std::min(fields->sizeHint().width() + 24, 1000));

    // Must come after all the widgets exist: filling in the mask text can run masksEdited(), which
    // uses the error label and ok_.
    load(initial_);
}

// Fills every field from s without a preview; a caller that wants one calls changed() afterwards,
// as reset() does. The spin boxes hold values to their ranges, so settings() may return a limit
// where s lay outside it.
void ProjectionZoneDialog::load(const ZoneSettings& s) {
    loading_ = true;
    sizeX_->setValue(s.sizeX);
    sizeY_->setValue(s.sizeY);
    offsetX_->setValue(s.offsetX);
    offsetY_->setValue(s.offsetY);
    rotation_->setValue(s.rotation);
    flipH_->setChecked(s.flipHorizontal);
    flipV_->setChecked(s.flipVertical);
    for (std::size_t c = 0; c < 4; ++c) {
        corners_[c * 2]->setValue(s.corners[c].first);
        corners_[c * 2 + 1]->setValue(s.corners[c].second);
    }
    QStringList lines;
    for (const auto& polygon : s.masks) lines << QString::fromStdString(polygonText(polygon));
    masksText_->setPlainText(lines.join('\n'));
    // This has to follow setPlainText(), whose signal runs masksEdited() and may replace masks_
    // with what the text parses to.
    masks_ = s.masks;  // as given, even when the text would not take them
    loading_ = false;
}

ZoneSettings ProjectionZoneDialog::settings() const {
    ZoneSettings s;
    s.sizeX = sizeX_->value();
    s.sizeY = sizeY_->value();
    s.offsetX = offsetX_->value();
    s.offsetY = offsetY_->value();
    s.rotation = rotation_->value();
    s.flipHorizontal = flipH_->isChecked();
    s.flipVertical = flipV_->isChecked();
    for (std::size_t c = 0; c < 4; ++c)
        s.corners[c] = {corners_[c * 2]->value(), corners_[c * 2 + 1]->value()};
    // Taken from the last good list and not from the text, so the result is usable even while a
    // line is half typed.
    s.masks = masks_;
    return s;
}

// Takes the whole text or none of it: the new list replaces masks_ only if every line parses. The
// first bad line ends the loop and is the one reported.
void ProjectionZoneDialog::masksEdited() {
    const QStringList lines = masksText_->toPlainText().split('\n');
    std::vector<ZoneSettings::Polygon> masks;
    QString error;
    for (int i = 0; i < lines.size() && error.isEmpty(); ++i) {
        const std::string line = lines[i].trimmed().toStdString();
        if (line.empty()) continue;
        std::string why;
        if (masks.size() >= ZoneSettings::kMaxMasks)
            why = "a zone has at most " + std::to_string(ZoneSettings::kMaxMasks) + " masks";
        else if (auto polygon = parsePolygon(line, why))
            masks.push_back(std::move(*polygon));
        if (!why.empty())
            error = QString("Mask line %1: %2").arg(i + 1).arg(QString::fromStdString(why));
    }
    maskError_ = error;
    maskErrorLabel_->setText(error);
    maskErrorLabel_->setVisible(!error.isEmpty());
    // OK stays off while the text has an error, since accepting would store the older masks and
    // not the ones on the screen.
    ok_->setEnabled(error.isEmpty());
    if (!error.isEmpty()) return;  // the masks last taken stay in effect
    masks_ = std::move(masks);
    changed();
}

// The one place where edits lead to a preview. Comparing with previewed_ drops repeats, such as a
// blank line added to the masks.
void ProjectionZoneDialog::changed() {
    if (loading_) return;
    const ZoneSettings now = settings();
    if (now == previewed_) return;
    // Stored before the call, so that if the preview leads back here with the same zone, it stops
    // at the comparison above.
    previewed_ = now;
    if (preview_) preview_(now);
}

void ProjectionZoneDialog::editOn(LaserDisplayWidget* display) {
    display->editZone(settings());
    QPointer<ProjectionZoneDialog> open(this);
    display->onZoneDragged = [open](const ZoneSettings& s) {
        if (open) open->takeDragged(s);
    };
    connect(this, &QDialog::finished, display, [display] {
        display->onZoneDragged = nullptr;
        display->endZoneEditing();
    });
}

void ProjectionZoneDialog::accept() {
    // Reached when accept() is called in some other way than by the disabled OK button; the dialog
    // stays open with the cursor in the text to be corrected.
    if (!maskError_.isEmpty()) {
        masksText_->setFocus();
        return;
    }
    QDialog::accept();
}

// Cancel, Escape and closing the window all come here. The initial zone is sent only if something
// else was previewed last, so a dialog cancelled without changes sends nothing.
void ProjectionZoneDialog::reject() {
    if (previewed_ != initial_) {
        previewed_ = initial_;
        if (preview_) preview_(initial_);
    }
    QDialog::reject();
}

// Puts the default zone into the fields and previews it, but leaves initial_ alone, so Cancel
// still returns to the zone the dialog was opened with.
void ProjectionZoneDialog::reset() {
    load(ZoneSettings{});
    masksEdited();  // the empty text clears any error
    // Does nothing if masksEdited() has just previewed the same zone.
    changed();
}

// Takes over corners and masks moved outside the dialog's fields; size, offset, rotation and flips
// in dragged are ignored and keep the values shown here. Under loading_ the eight corner boxes and
// the masks change together and give one preview at the end, not one for each box with a
// half-moved shape.
void ProjectionZoneDialog::takeDragged(const ZoneSettings& dragged) {
    loading_ = true;
    for (std::size_t c = 0; c < 4; ++c) {
        corners_[c * 2]->setValue(dragged.corners[c].first);
        corners_[c * 2 + 1]->setValue(dragged.corners[c].second);
    }
    // While the mask text has an error it is left as it is, so a drag does not wipe out a line the
    // operator is still typing; only the corners are taken then.
    if (maskError_.isEmpty() && dragged.masks != masks_) {
        QStringList lines;
        for (const auto& polygon : dragged.masks)
            lines << QString::fromStdString(polygonText(polygon));
        masksText_->setPlainText(lines.join('\n'));
        // Set after the text for the same reason as in load(): the dragged polygons count as
        // given, not as read back from their text.
        masks_ = dragged.masks;
    }
    loading_ = false;
    changed();
}

// An empty reason clears and hides the notice. Only the label changes here; lifting the damage
// mark is up to the code that handles the accepted dialog.
void ProjectionZoneDialog::showDamage(const QString& why) {
    damageLabel_->setText(why.isEmpty() ? QString()
                                        : QString("This converter is kept dark: %1. Check the "
                                                  "zone below; OK keeps it and lets the converter "
                                                  "light again.")
                                              .arg(why));
    damageLabel_->setVisible(!why.isEmpty());
}

QString ProjectionZoneDialog::damageText() const { return damageLabel_->text(); }

}  // namespace lumivex
