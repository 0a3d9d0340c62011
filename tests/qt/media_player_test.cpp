// The real media player (Qt Multimedia with GStreamer) on a song made for the test: the position
// advances, a seek lands and halts, and the end of the song stops the laser output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "SimRig.h"
#include "platform/Mp3Length.h"
#include "platform/linux/MonotonicClock.h"
#include "platform/qt/QtEventLoop.h"
#include "platform/qt/QtMediaPlayer.h"
#include "show/PointRecord.h"

using namespace lumivex;
namespace fs = std::filesystem;

namespace {
// A song of the given seconds, made with sox in a folder of its own that goes with it; the path
// is empty when sox cannot make one here.
class Song {
public:
    explicit Song(double seconds) {
        char name[] = "/tmp/lumivex-song-XXXXXX";
        if (!::mkdtemp(name)) return;
        dir_ = name;
        const std::string file = dir_ + "/song.mp3";
        const std::string cmd = "sox -q -n -r 44100 -c 2 '" + file + "' synth " +
                                std::to_string(seconds) + " sine 440 2>/dev/null";
        if (std::system(cmd.c_str()) == 0 && fs::exists(file)) path_ = file;
    }
    ~Song() {
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }
    Song(const Song&) = delete;
    Song& operator=(const Song&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string dir_, path_;
};

// Runs the event loop until the condition holds; false when it has not after the bound, which
// is far longer than the player needs on an idle machine (a busy one only takes longer).
constexpr int kPatienceMs = 20000;
template <class Condition>
bool waitFor(Condition done) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > kPatienceMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}
}  // namespace

TEST(QtMediaPlayer, PlaysSeeksAndReportsTheEnd) {
    const Song made(3.0);
    const std::string& song = made.path();
    if (song.empty())
        GTEST_SKIP()
            << "sox with MP3 support is not installed: the real media player test was skipped";
    QtMediaPlayer player;
    player.setFileName(song);
    player.open();
    EXPECT_NEAR(static_cast<double>(player.length()), 3000.0, 80.0);
    player.play();
    // Played for a while (the back end takes seeks once it has settled into the song).
    EXPECT_TRUE(waitFor([&] { return player.position() >= 800; })) << "the song does not play";
    EXPECT_EQ(player.mode(), MediaPlayer::Mode::Playing);
    // A seek lands where it was sent, within the song's frames, and leaves the song halted
    // there: the position does not move on, however long the machine takes.
    player.seek(2000);
    const auto landed = [&] { return std::abs(player.position() - 2000) <= 60; };
    EXPECT_TRUE(waitFor(landed)) << "the seek ended at " << player.position();
    EXPECT_NE(player.mode(), MediaPlayer::Mode::Playing);
    player.seek(999999);  // outside the song: nothing happens
    EXPECT_TRUE(landed()) << player.position();
    player.play();
    EXPECT_TRUE(waitFor([&] { return player.position() == player.length(); }))
        << "the end of the song was not reported; the position is " << player.position();
}

TEST(QtMediaPlayer, TheEndOfTheSongStopsTheLaserOutput) {
    const Song made(1.5);
    const std::string& song = made.path();
    if (song.empty())
        GTEST_SKIP() << "sox with MP3 support is not installed: the end-of-song test was skipped";
    MonotonicClock clock;
    QtEventLoop events(clock);
    QtMediaPlayer player;
    // Simulated devices around the real player, clock and event processing.
    RecordingPort port;
    SimEasyLase easylase{[&] { return clock.nowNs(); }};
    SimSerialPort serial;
    SimMidiInput midi;
    RecordingCanvas canvas;
    ScriptedDialogs dialogs;
    MemoryFileSystem files;
    SimDesktop desktop;
    Application app(PlatformServices{events, clock, port, easylase, serial, midi, player, canvas,
                                     dialogs, files, desktop});
    app.startUp();
    files.files["/s.mot"] = joinLines(test::SimRig::showLines({encodeRecord(2, 10, 10)}));
    app.shows.LoadShowFile("/s.mot");
    dialogs.queueOpen(song);
    app.form.Button9.click();
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front();
    // What stops the output is the end of the song; were it never seen, the test's own bound
    // stops the output instead, and says so.
    bool endSeen = false, boundReached = false;
    const auto endOfSong = app.mp3.endOfSong;
    app.mp3.endOfSong = [&] {
        endSeen = true;
        endOfSong();
    };
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [&] {
        boundReached = true;
        app.form.Button2.click();
    });
    bound.start(kPatienceMs);
    app.form.Button10.click();
    app.form.Button1.click();  // the output runs until the song's end stops it
    bound.stop();
    EXPECT_TRUE(endSeen);
    EXPECT_FALSE(boundReached) << "the end of the song did not stop the output";
    EXPECT_EQ(app.state.running, 0);
    EXPECT_FALSE(app.form.Timer2.active());
    // The back end carries out the rewind asynchronously.
    EXPECT_TRUE(waitFor([&] { return player.position() == 0; })) << player.position();
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
