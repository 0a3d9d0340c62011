#pragma once
// "Remote control...": where the operator turns on OSC (its port) and DMX (Art-Net or sACN, the
// universe, the fixture's start address, the loss time and whether a loss blacks out), chooses
// the address both listen on and the senders they hear. Apply takes the settings at once (the
// listeners follow) and keeps them in their file beside the settings.
#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace lumivex {

class RemoteSetup;
class RemoteControl;
struct RemoteSettings;

class RemoteSettingsDialog : public QDialog {
    Q_OBJECT
public:
    using Guard = std::function<void(const std::function<void()>&)>;
    RemoteSettingsDialog(RemoteSetup& setup, RemoteControl& remote, Guard guard, QWidget* parent);
    // Fills the fields from the settings in use.
    void refresh();
    // Takes the fields: false (with the reason shown in the dialog) when one cannot be used.
    bool applyFields();

private:
    RemoteSetup& setup_;
    RemoteControl& remote_;
    Guard guard_;
    QCheckBox *osc_, *tcpBlackout_, *dmx_, *lossBlackout_;
    QSpinBox *oscPort_, *universe_, *address_, *lossMs_;
    QComboBox* protocol_;
    QLineEdit *listen_, *allow_;
    QLabel* problem_;
};

}  // namespace lumivex
