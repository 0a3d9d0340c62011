#include "platform/qt/QtMediaPlayer.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMediaPlayer>
#include <QUrl>
#include <algorithm>

#include "platform/Errors.h"
#include "platform/Mp3Length.h"

namespace lumivex {

QtMediaPlayer::QtMediaPlayer()
    : player_(std::make_unique<QMediaPlayer>()), audio_(std::make_unique<QAudioOutput>()) {
    player_->setAudioOutput(audio_.get());
}

QtMediaPlayer::~QtMediaPlayer() = default;

void QtMediaPlayer::requireOpen() const {
    if (!open_) throw OperatorError("No media device is open.");
}

void QtMediaPlayer::close() {
    player_->stop();
    player_->setSource(QUrl());
    open_ = false;
    length_ = 0;
}

void QtMediaPlayer::open() {
    open_ = false;
    QFile file(QString::fromStdString(file_));
    if (!file.open(QIODevice::ReadOnly))
        throw OperatorError("Cannot open the song " + file_ + ": " +
                            file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    player_->setSource(QUrl::fromLocalFile(QString::fromStdString(file_)));
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 5000) {
        const auto status = player_->mediaStatus();
        if (player_->error() != QMediaPlayer::NoError || status == QMediaPlayer::InvalidMedia)
            throw OperatorError("Cannot open the song " + file_ + ": " +
                                player_->errorString().toStdString());
        if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia) break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // The back end reports the duration only once playback runs; the frames tell it at once.
    const auto fromFrames =
        mp3LengthMs(std::string(bytes.constData(), static_cast<size_t>(bytes.size())));
    lengthFromFrames_ = fromFrames.has_value();
    length_ = fromFrames ? *fromFrames : std::max<int64_t>(player_->duration(), 0);
    open_ = true;
    halted_ = true;
}

void QtMediaPlayer::play() {
    requireOpen();
    if (player_->mediaStatus() == QMediaPlayer::EndOfMedia && !movedAfterEnd_)
        player_->setPosition(0);
    movedAfterEnd_ = false;
    player_->play();
    halted_ = false;
}

void QtMediaPlayer::stop() {
    requireOpen();
    player_->pause();  // halts and keeps the position
    halted_ = true;
}

void QtMediaPlayer::pause() {
    requireOpen();
    if (player_->playbackState() == QMediaPlayer::PlayingState) {
        player_->pause();
        halted_ = false;
    } else if (player_->playbackState() == QMediaPlayer::PausedState && !halted_) {
        player_->play();
    }
}

void QtMediaPlayer::seek(int64_t ms) {
    requireOpen();
    if (ms < 0 || ms > length()) return;
    if (player_->playbackState() == QMediaPlayer::PlayingState) player_->pause();
    movedAfterEnd_ = player_->mediaStatus() == QMediaPlayer::EndOfMedia;
    player_->setPosition(ms);
    halted_ = true;
}

int64_t QtMediaPlayer::position() {
    if (!open_) return 0;
    // At the end of the song the position is the song's length, until a seek moves it. An end
    // the back end reports after the song was halted (a stop or seek that came just before the
    // song ran out) moves nothing.
    if (player_->mediaStatus() == QMediaPlayer::EndOfMedia && !movedAfterEnd_ && !halted_)
        return length();
    return player_->position();
}

int64_t QtMediaPlayer::length() {
    if (!open_) return 0;
    // The frames tell the length exactly; the back end's duration of a song without a length
    // header grows with what it has read, and would meet the position before the song's end.
    if (!lengthFromFrames_ && player_->duration() > 0) length_ = player_->duration();
    return length_;
}

MediaPlayer::Mode QtMediaPlayer::mode() {
    if (!open_) return Mode::NotReady;
    if (player_->playbackState() == QMediaPlayer::PlayingState) return Mode::Playing;
    return halted_ ? Mode::Stopped : Mode::Paused;
}

}  // namespace lumivex
