#pragma once
// "Outputs": the outputs that play beside the port menu's choice. A list with each output's name,
// converter, state (Playing, Parked, Reconnecting: why, Failed: why, Disabled) and point rate,
// refreshed four times a second while the window is open; adding one (a name and a converter,
// typed or chosen from the converters found on the network and the USB bus, "usb" or
// "virtual"), removing, renaming and enabling the one selected; its projection zone ("Zone...")
// and colour calibration ("Colour...", applied as the operator adjusts).
//
// Every change is kept in the outputs file (3.1-outputs.dat) at once: the file is written first,
// and a change the file would not take is not made. An output given on the command line for one
// run is not in the file and stays out of it. Whatever could not be done or kept is said in the
// window, in red, until the next change.
//
// The window is modeless: the show plays on while it is open (nothing here runs an event loop
// of its own).
#include <QDialog>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "frontend/Binding.h"
#include "output/OutputSettings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;

namespace lumivex {

class Application;
class ColourCalibrationDialog;
class NetworkChoice;
class Output;
class OutputsSetup;
class LaserDisplayWidget;
class ProjectionZoneDialog;

class OutputsWindow : public QDialog {
    Q_OBJECT
public:
    // network: where the converters found are offered from (may be none).
    OutputsWindow(Application& app, OutputsSetup& setup, NetworkChoice* network, Guard guard,
                  QWidget* parent = nullptr);

    // Reads every output's state and rate again (the timer does it while the window is shown).
    void refresh();
    // Offers the converters found now, "usb" and "virtual" in the device box.
    void refreshOffers();
    // What the window says went wrong last, or empty.
    QString errorText() const;
    // The output selected in the list, or empty.
    std::string selectedName() const;
    void select(const std::string& name);
    // The dialogs of the output selected, while open.
    ProjectionZoneDialog* zoneDialog() const;
    ColourCalibrationDialog* colourDialog() const;

    // The buttons' commands.
    void addOutput();
    void removeOutput();
    void renameOutput();
    void setOutputEnabled(bool on);
    void openZone();
    void openColour();

    // The laser display tile of an output (made when it has none), where the zone dialog draws
    // the output's zone and the mouse drags its corners and mask points; none: numbers only.
    std::function<LaserDisplayWidget*(const std::string& output)> tileOf;

private:
    // Applies edit to the outputs kept in the file and writes them; false (said in the window)
    // when the file would not take them.
    bool keep(const std::function<void(std::vector<OutputSettings>&)>& edit);
    // Whether the outputs file keeps an output of that name.
    bool kept(const std::string& name);
    void showError(const std::string& text);
    void selectionChanged();
    static constexpr std::int64_t kIdentifyMs = 3000;
    Output* selected() const;

    Application& app_;
    OutputsSetup& setup_;
    NetworkChoice* network_;
    Guard guard_;

    QTableWidget* list_ = nullptr;
    QLineEdit* newName_ = nullptr;
    QComboBox* newDevice_ = nullptr;
    QLineEdit* renameTo_ = nullptr;
    QCheckBox* enabled_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* rename_ = nullptr;
    QPushButton* zone_ = nullptr;
    QCheckBox* alone_ = nullptr;
    QPushButton* identify_ = nullptr;
    QPushButton* colour_ = nullptr;
    QLabel* error_ = nullptr;
    QTimer* timer_ = nullptr;
    QPointer<ProjectionZoneDialog> zoneDialog_;
    QPointer<ColourCalibrationDialog> colourDialog_;
};

}  // namespace lumivex
