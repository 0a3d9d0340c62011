#pragma once
// What the window tells about the show and the output, kept true while the output runs: the
// status bar (the converter, the one output state, the measured point rate, the picture that
// plays), the window's title (the show and whether it has unsaved edits) and the BLACKOUT
// button, which stays pressed while the output is blacked out.
//
// The fields follow the controls they mirror, and a round of event processing (which the output
// loop runs at every point) brings the rest up to date: the picture that plays and the rate are
// not controls. Each field changes only when its text does.
#include <QObject>
#include <QString>
#include <cstdint>

class QLabel;
class QMainWindow;
class QPushButton;

namespace lumivex {

class Application;

class WindowStatus : public QObject {
    Q_OBJECT
public:
    // The measured rate is the points written over this long a stretch of the output.
    static constexpr int64_t kRateWindowMs = 500;

    WindowStatus(QMainWindow& window, Application& app, QPushButton* blackout);
    // The title for a show from origin (a path, or what made it) with or without edits.
    static QString title(const std::string& origin, bool edited);
    // Brings the picture, the rate, the title and the BLACKOUT button up to date.
    void poll();

private:
    void showRate(const QString& text);

    QMainWindow& window_;
    Application& app_;
    QPushButton* blackout_;
    QLabel* output_ = nullptr;
    QLabel* rate_ = nullptr;
    QLabel* picture_ = nullptr;
    // The rate meter: points counted since the stretch began at startMs.
    bool measuring_ = false;
    int64_t startMs_ = 0, points_ = 0;
    int32_t lastCounter_ = 0;
    int shownPicture_ = -1;
    bool titled_ = false;
    bool shownEdited_ = false;
    std::string shownOrigin_;
    bool shownLatched_ = false;
};

}  // namespace lumivex
