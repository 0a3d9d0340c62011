#include "frontend/LaserDisplayWidget.h"

#include <sys/resource.h>

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QImage>
#include <QLineF>
#include <QList>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "frontend/PainterThread.h"
#include "output/BeamTap.h"
#include "output/VirtualConverter.h"

namespace lumivex {

namespace {
// The image of a scanned beam fades like the eye's persistence: to 1/e in 40 ms.
constexpr double kFadeMs = 40.0;
// About 30 pictures a second while there is light.
constexpr int kFrameMs = 33;
// The most strokes kept: far more than the fastest converter draws while a stroke is visible.
constexpr size_t kMaxStrokes = 40000;
// Strokes of one colour are drawn together in this many steps of brightness.
constexpr int kLevels = 8;
// The drawing thread's nice value.
constexpr int kDrawingNice = 19;
// The glow's image: this fraction of the display's size, at least this many pixels.
constexpr double kGlowDivisor = 4.0;
constexpr int kGlowMinPixels = 64;

// A stroke's step of brightness at an age in milliseconds. The eye sees a fading stroke brighter
// than its light falls off (a gamma of about 2).
int levelOf(int64_t ageMs) {
    const double brightness = std::sqrt(std::exp(-static_cast<double>(ageMs) / kFadeMs));
    return std::clamp(static_cast<int>(brightness * kLevels), 0, kLevels - 1);
}
}  // namespace

// The drawing thread: one picture at a time. A picture handed over while the last one is still
// being drawn is not taken (the display skips a frame rather than fall behind). Fed from a beam
// tap, it also keeps the frames' strokes: the newest frame's, lit while new frames come, and
// those of the frames before it, fading.
class LaserDisplayWidget::Drawer {
public:
    explicit Drawer(std::function<void()> finished)
        : finished_(std::move(finished)),
          thread_(std::make_unique<PainterThread>([this] { loop(); })) {}
    ~Drawer() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        wake_.notify_one();
        thread_.reset();  // waits for the loop to return
    }
    bool idle() {
        std::lock_guard<std::mutex> lock(mutex_);
        return !job_ && !tapJob_;
    }
    // Whether the source's strokes still show (lit or fading): the display keeps ticking.
    bool animating() {
        std::lock_guard<std::mutex> lock(mutex_);
        return animating_;
    }
    long drawn() const { return drawn_.load(std::memory_order_relaxed); }
    void draw(Picture picture) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (job_ || tapJob_) return;
            job_ = std::move(picture);
        }
        wake_.notify_one();
    }
    void drawTap(const TapJob& job) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (job_ || tapJob_) return;
            tapJob_ = job;
        }
        wake_.notify_one();
    }
    // The last picture finished, once.
    bool take(QImage& image) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!done_) return false;
        image = std::move(result_);
        done_ = false;
        return true;
    }

private:
    void loop() {
        // The pictures give way to the output (a nice value of its own: on Linux it is the
        // thread's). On a busy machine the display then shows fewer pictures a second.
        setpriority(PRIO_PROCESS, 0, kDrawingNice);
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return quit_ || job_ || tapJob_; });
            if (quit_) return;
            QImage image;
            bool drew = true, animating = false;
            if (job_) {
                const Picture& picture = *job_;
                lock.unlock();
                image = QImage(picture.size, QImage::Format_RGB32);
                QPainter painter(&image);
                LaserDisplayWidget::draw(painter, picture.strokes, picture.now, picture.size,
                                         picture.showBlanked, picture.glow);
            } else {
                const TapJob job = *tapJob_;
                lock.unlock();
                drew = fromTap(job, image);
                animating = !current_.empty() || !fading_.empty();
            }
            lock.lock();
            if (drew) {
                result_ = std::move(image);
                done_ = true;
                drawn_.fetch_add(1, std::memory_order_relaxed);
            }
            animating_ = animating;
            job_.reset();
            tapJob_.reset();
            if (!drew) continue;
            lock.unlock();
            finished_();
            lock.lock();
        }
    }

    // The source's strokes of the frame taken last, in the grid's units.
    void build(const TapJob& job, std::vector<Stroke>& strokes) const {
        strokes.clear();
        const std::vector<TapPoint>& points = frame_.points;
        if (points.empty()) return;
        const float scale = static_cast<float>(kSize) / static_cast<float>(frame_.range);
        // The converter replays the frame: its first stroke comes from its last point.
        float x0 = points.back().x * scale, y0 = points.back().y * scale;
        for (const TapPoint& p : points) {
            const float x = p.x * scale, y = p.y * scale;
            const QRgb colour =
                (p.flags & TapPoint::kBeamColour) ? job.beamColour : qRgb(p.r, p.g, p.b);
            strokes.push_back({x0, y0, x, y, colour, p.lit(), 0});
            x0 = x;
            y0 = y;
        }
    }
    static bool same(const std::vector<Stroke>& a, const std::vector<Stroke>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](const Stroke& s, const Stroke& t) {
                              return s.x0 == t.x0 && s.y0 == t.y0 && s.x1 == t.x1 && s.y1 == t.y1 &&
                                     s.colour == t.colour && s.lit == t.lit;
                          });
    }
    // Takes the source's newest frame and draws the picture when it differs from the last one
    // drawn; false when nothing changed.
    bool fromTap(const TapJob& job, QImage& image) {
        bool changed = job.size != drawnSize_ || job.showBlanked != drawnBlanked_ ||
                       job.glow != drawnGlow_ || job.beamColour != builtColour_;
        if (job.beamColour != builtColour_) {
            builtColour_ = job.beamColour;
            build(job, current_);
        }
        if (job.channel->take(frame_, number_)) {
            number_ = frame_.number;
            build(job, next_);
            if (!same(next_, current_)) {
                // A new picture: the one before fades out from when it stopped being new.
                const int64_t ended = std::min(job.now, currentMs_ + frameMs_ + kFrameMs);
                for (Stroke s : current_) {
                    s.ms = ended;
                    fading_.push_back(s);
                }
                while (fading_.size() > kMaxStrokes) fading_.pop_front();
                current_.swap(next_);
                changed = true;
            }
            currentMs_ = job.now;
            // The frame plays for its own length (when its rate is known) before the next one
            // is due: until then it is lit as new.
            frameMs_ = frame_.rate > 0
                           ? static_cast<int64_t>(frame_.points.size()) * 1000 / frame_.rate
                           : 0;
        }
        while (!fading_.empty() && job.now - fading_.front().ms > kVisibleMs) {
            fading_.pop_front();
            changed = true;
        }
        if (!fading_.empty()) changed = true;
        // No new frame for as long as a stroke stays visible after the frame ended (and a tick
        // of the display's clock): the beam is off.
        const int64_t age = std::max<int64_t>(0, job.now - currentMs_ - frameMs_ - kFrameMs);
        if (!current_.empty() && age > kVisibleMs) {
            current_.clear();
            changed = true;
        }
        const int level = current_.empty() ? -1 : levelOf(age);
        if (level != drawnLevel_) changed = true;
        if (!changed) return false;
        drawnSize_ = job.size;
        drawnBlanked_ = job.showBlanked;
        drawnGlow_ = job.glow;
        drawnLevel_ = level;
        std::deque<Stroke> all(fading_.begin(), fading_.end());
        for (Stroke s : current_) {
            s.ms = job.now - age;
            all.push_back(s);
        }
        image = QImage(job.size, QImage::Format_RGB32);
        QPainter painter(&image);
        LaserDisplayWidget::draw(painter, all, job.now, job.size, job.showBlanked, job.glow);
        return true;
    }

    std::function<void()> finished_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Picture> job_;
    std::optional<TapJob> tapJob_;
    QImage result_;
    bool done_ = false, quit_ = false, animating_ = false;
    std::atomic<long> drawn_{0};
    // The source's frames: the drawing thread's own.
    TapFrame frame_;
    uint64_t number_ = 0;
    std::vector<Stroke> current_, next_;
    int64_t currentMs_ = 0, frameMs_ = 0;
    std::deque<Stroke> fading_;
    QSize drawnSize_;
    bool drawnBlanked_ = false, drawnGlow_ = false;
    QRgb builtColour_ = 0;
    int drawnLevel_ = -1;
    // Last: it starts once everything above is there.
    std::unique_ptr<PainterThread> thread_;
};

LaserDisplayWidget::LaserDisplayWidget(QWidget* parent, std::function<int64_t()> nowMs)
    : QWidget(parent), nowMs_(std::move(nowMs)) {
    if (!nowMs_) {
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        nowMs_ = [clock] { return static_cast<int64_t>(clock->elapsed()); };
    }
    setWindowTitle("Lumivex - virtual laser");
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
    frameTimer_.setInterval(kFrameMs);
    connect(&frameTimer_, &QTimer::timeout, this, [this] { frame(); });
}

LaserDisplayWidget::~LaserDisplayWidget() = default;

void LaserDisplayWidget::setBackgroundDrawing(bool on) {
    if (!on && source_) return;  // a source's frames are drawn on the thread alone
    if (!on) {
        drawer_.reset();
        drawn_ = QImage();
        return;
    }
    if (drawer_) return;
    // Called from the drawing thread: the widget takes the picture in its own thread. The drawer
    // is gone before the widget, so no call outlives it.
    drawer_ = std::make_unique<Drawer>([this] {
        QMetaObject::invokeMethod(
            this, [this] { takeDrawn(); }, Qt::QueuedConnection);
    });
}

void LaserDisplayWidget::setSource(TapChannel* channel) {
    source_ = channel;
    askedFor_ = 0;
    strokes_.clear();
    drawn_ = QImage();
    if (!channel) return;
    setBackgroundDrawing(true);
    // The screen's refresh rate (60 pictures a second where the screen does not say), but no
    // more than the display's own 30 pictures a second: a picture of a moving show costs the
    // drawing thread milliseconds, and the eye's persistence blurs the steps between them.
    const double hz = screen() && screen()->refreshRate() > 1 ? screen()->refreshRate() : 60.0;
    frameTimer_.setTimerType(Qt::PreciseTimer);
    frameTimer_.setInterval(std::max(kFrameMs, static_cast<int>(std::lround(1000.0 / hz))));
    dirty_ = true;
    startTicking();
}

void LaserDisplayWidget::startTicking() {
    if (ticking_) return;
    ticking_ = true;
    frameTimer_.start();
}

void LaserDisplayWidget::wake() {
    if (source_ && !ticking_ && source_->newest() != askedFor_) startTicking();
}

long LaserDisplayWidget::picturesDrawn() const { return drawer_ ? drawer_->drawn() : 0; }

void LaserDisplayWidget::tapFrame() {
    if (!drawer_->idle()) return;  // still drawing: the next tick asks again
    const uint64_t newest = source_->newest();
    if (newest == askedFor_ && !dirty_ && !drawer_->animating()) {
        // Nothing new and nothing fading: the clock rests until wake() sees a frame.
        frameTimer_.stop();
        ticking_ = false;
        return;
    }
    askedFor_ = newest;
    dirty_ = false;
    drawer_->drawTap(TapJob{source_, now(), size(), showBlanked_, glow_, beamColour_.rgb()});
}

void LaserDisplayWidget::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (!source_) return;
    dirty_ = true;
    startTicking();
}

void LaserDisplayWidget::takeDrawn() {
    if (drawer_ && drawer_->take(drawn_)) update();
}

void LaserDisplayWidget::beam(const BeamPoint& p, bool invertedInputs) {
    const TapPoint t = tapPoint(p, invertedInputs);
    point(t.x, t.y, (t.flags & TapPoint::kBeamColour) ? beamColour_ : QColor(t.r, t.g, t.b),
          t.lit());
}

void LaserDisplayWidget::usbFrame(const uint8_t* b, int32_t length) {
    for (int32_t i = 0; i + 8 <= length; i += 8) {
        const int x = (b[i] | (b[i + 1] << 8)) / 16;
        const int y = (b[i + 2] | (b[i + 3] << 8)) / 16;
        const QColor c(b[i + 4], b[i + 5], b[i + 6]);
        point(x, y, c, b[i + 4] || b[i + 5] || b[i + 6]);
    }
}

void LaserDisplayWidget::point(int x, int y, QColor colour, bool lit) {
    x = std::clamp(x, 0, kSize - 1);
    y = std::clamp(y, 0, kSize - 1);
    strokes_.push_back({static_cast<float>(lastX_), static_cast<float>(lastY_),
                        static_cast<float>(x), static_cast<float>(y), colour.rgb(), lit, now()});
    if (strokes_.size() > kMaxStrokes) strokes_.pop_front();
    lastX_ = x;
    lastY_ = y;
    if (!ticking_) {
        ticking_ = true;
        frameTimer_.start();
    }
}

void LaserDisplayWidget::holdTime(bool on) {
    if (on)
        held_ = nowMs_();
    else
        held_.reset();
}

void LaserDisplayWidget::setShowBlanked(bool on) {
    showBlanked_ = on;
    optionsChanged();
}

void LaserDisplayWidget::setGlow(bool on) {
    glow_ = on;
    optionsChanged();
}

void LaserDisplayWidget::setBeamColour(const QColor& c) {
    beamColour_ = c;
    optionsChanged();
}

void LaserDisplayWidget::optionsChanged() {
    update();
    if (!source_) return;
    dirty_ = true;
    startTicking();
}

void LaserDisplayWidget::prune(int64_t now) {
    while (!strokes_.empty() && now - strokes_.front().ms > kVisibleMs) strokes_.pop_front();
}

void LaserDisplayWidget::frame() {
    if (source_) {
        tapFrame();
        return;
    }
    prune(now());
    if (strokes_.empty()) {
        // Dark: one last picture clears what was shown, then nothing runs until the next point.
        frameTimer_.stop();
        ticking_ = false;
        if (shownLight_) update();
        return;
    }
    if (!drawer_) {
        update();
        return;
    }
    if (drawer_->idle()) drawer_->draw(Picture{strokes_, now(), size(), showBlanked_, glow_});
}

void LaserDisplayWidget::paintEvent(QPaintEvent*) {
    const int64_t now = this->now();
    prune(now);
    shownLight_ = !strokes_.empty();
    QPainter painter(this);
    if (source_) {
        // The last picture the drawing thread finished; black until the first one at this size.
        if (drawn_.size() == size())
            painter.drawImage(0, 0, drawn_);
        else
            painter.fillRect(rect(), Qt::black);
    } else if (drawer_ && !held_ && shownLight_) {
        // The last picture the drawing thread finished; black until the first one at this size.
        if (drawn_.size() == size())
            painter.drawImage(0, 0, drawn_);
        else
            painter.fillRect(rect(), Qt::black);
    } else {
        draw(painter, strokes_, now, size(), showBlanked_, glow_);
    }
    if (overlay_) {
        const double scale = std::min(width(), height()) / static_cast<double>(kSize);
        overlay_->paint(painter, toWidget({0, 0}), scale);
    }
}

QPointF LaserDisplayWidget::toWidget(QPointF grid) const {
    // As draw() lays out the converter's square: as large as the widget allows, centred, a grid
    // point in the middle of its cell.
    const double side = std::min(width(), height());
    const double scale = side / kSize;
    return {(width() - side) / 2 + scale / 2 + grid.x() * scale,
            (height() - side) / 2 + scale / 2 + grid.y() * scale};
}

QPointF LaserDisplayWidget::toGrid(QPointF widget) const {
    const double side = std::min(width(), height());
    const double scale = side / kSize;
    return {(widget.x() - (width() - side) / 2 - scale / 2) / scale,
            (widget.y() - (height() - side) / 2 - scale / 2) / scale};
}

void LaserDisplayWidget::editZone(const ZoneSettings& zone) {
    if (overlay_)
        overlay_->setZone(zone);
    else
        overlay_ = std::make_unique<ZoneOverlay>(zone);
    setMouseTracking(true);
    update();
}

void LaserDisplayWidget::endZoneEditing() {
    overlay_.reset();
    dragged_.reset();
    setMouseTracking(false);
    unsetCursor();
    update();
}

ZoneSettings LaserDisplayWidget::editedZone() const {
    return overlay_ ? overlay_->zone() : ZoneSettings{};
}

namespace {
// How near the mouse must come to a handle to take it, in pixels.
constexpr double kGrabPixels = 8.0;
}  // namespace

void LaserDisplayWidget::mousePressEvent(QMouseEvent* e) {
    if (!overlay_ || e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    const double scale = std::min(width(), height()) / static_cast<double>(kSize);
    dragged_ = overlay_->handleAt(toGrid(e->position()), kGrabPixels / std::max(scale, 0.01));
    if (dragged_) setCursor(Qt::ClosedHandCursor);
}

void LaserDisplayWidget::mouseMoveEvent(QMouseEvent* e) {
    if (!overlay_) {
        QWidget::mouseMoveEvent(e);
        return;
    }
    if (!dragged_) {
        // Hovering: the cursor says where a handle can be taken.
        const double scale = std::min(width(), height()) / static_cast<double>(kSize);
        const bool over =
            overlay_->handleAt(toGrid(e->position()), kGrabPixels / std::max(scale, 0.01))
                .has_value();
        if (over)
            setCursor(Qt::OpenHandCursor);
        else
            unsetCursor();
        return;
    }
    if (!(e->buttons() & Qt::LeftButton)) {
        dragged_.reset();
        unsetCursor();
        return;
    }
    if (overlay_->move(*dragged_, toGrid(e->position()))) {
        update();
        // The zone goes out as a copy: whoever is told may hand a new zone back at once.
        const ZoneSettings zone = overlay_->zone();
        if (onZoneDragged) onZoneDragged(zone);
    }
}

void LaserDisplayWidget::mouseReleaseEvent(QMouseEvent* e) {
    if (overlay_ && dragged_ && e->button() == Qt::LeftButton) {
        dragged_.reset();
        setCursor(Qt::OpenHandCursor);
        return;
    }
    QWidget::mouseReleaseEvent(e);
}

void LaserDisplayWidget::draw(QPainter& painter, const std::deque<Stroke>& strokes, int64_t now,
                              QSize size, bool showBlanked, bool glow) {
    const int width = size.width(), height = size.height();
    painter.fillRect(QRect(0, 0, width, height), Qt::black);
    if (strokes.empty()) return;

    // The converter's square, as large as the widget allows, centred.
    const double side = std::min(width, height);
    const double scale = side / kSize;
    const double left = (width - side) / 2 + scale / 2, top = (height - side) / 2 + scale / 2;
    auto at = [&](float x, float y) { return QPointF(left + x * scale, top + y * scale); };

    // Strokes of the same colour and brightness step are drawn as one list of lines, so a picture
    // of thousands of points costs a few dozen drawing calls.
    // A stroke's step of brightness depends on its age in whole milliseconds alone: one table.
    static const auto levelOfAge = [] {
        std::array<int, kVisibleMs + 1> t{};
        for (int age = 0; age <= kVisibleMs; ++age) t[static_cast<size_t>(age)] = levelOf(age);
        return t;
    }();
    StrokeGroups paths;
    for (const Stroke& s : strokes) {
        if (!s.lit && !showBlanked) continue;
        const int64_t age = std::clamp<int64_t>(now - s.ms, 0, kVisibleMs);
        const int level = levelOfAge[static_cast<size_t>(age)];
        QList<QLineF>& lines =
            paths[GroupKey{s.lit ? s.colour : qRgb(110, 110, 140), s.lit, level}];
        const QPointF to = at(s.x1, s.y1);
        const bool dot = s.x0 == s.x1 && s.y0 == s.y1;
        lines.append(QLineF(at(s.x0, s.y0), dot ? to + QPointF(0.01, 0.0) : to));
    }

    // Light adds up: overlapping strokes and the glow brighten, as on a wall. Square caps: round
    // caps on thousands of antialiased strokes make a paint many times slower, long enough on a
    // large window to hold up the output that feeds the display.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    painter.setBrush(Qt::NoBrush);
    const double core = std::max(1.3, side / 320.0);
    const auto pen = [](const QColor& c, double width) {
        return QPen(c, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    };
    if (glow)
        paintGlow(painter, paths, QRectF(left - scale / 2, top - scale / 2, side, side), core * 4);
    for (const auto& [key, path] : paths) {
        const double brightness = (key.level + 1.0) / kLevels;
        QColor c = QColor::fromRgb(key.colour);
        if (!key.lit) {
            c.setAlphaF(static_cast<float>(0.35 * brightness));
            painter.setPen(pen(c, 1.0));
            painter.drawLines(path);
            continue;
        }
        c.setAlphaF(static_cast<float>(brightness));
        painter.setPen(pen(c, core));
        painter.drawLines(path);
        // The hot centre of a bright beam looks whiter than its colour.
        if (brightness > 0.6) {
            QColor hot(255, 255, 255);
            hot.setAlphaF(static_cast<float>(0.35 * brightness));
            painter.setPen(pen(hot, core * 0.5));
            painter.drawLines(path);
        }
    }
}

void LaserDisplayWidget::paintGlow(QPainter& painter, const StrokeGroups& paths,
                                   const QRectF& square, double width) {
    // The strokes drawn broad on an image of a quarter of the square's size, spread by the smooth
    // scaling up: broad translucent strokes drawn at full size cost ten times more.
    const int size = std::max(kGlowMinPixels, static_cast<int>(square.width() / kGlowDivisor));
    QImage halo(size, size, QImage::Format_ARGB32_Premultiplied);
    halo.fill(Qt::transparent);
    {
        QPainter p(&halo);
        p.setRenderHint(QPainter::Antialiasing);
        p.setCompositionMode(QPainter::CompositionMode_Plus);
        const double shrink = size / square.width();
        p.scale(shrink, shrink);
        p.translate(-square.topLeft());
        for (const auto& [key, path] : paths) {
            if (!key.lit) continue;
            QColor c = QColor::fromRgb(key.colour);
            c.setAlphaF(static_cast<float>(0.25 * (key.level + 1.0) / kLevels));
            p.setPen(QPen(c, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            p.drawLines(path);
        }
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(square, halo);
    painter.restore();
}

void LaserDisplayWidget::contextMenuEvent(QContextMenuEvent* e) {
    QMenu menu(this);
    QMenu* colours = menu.addMenu("Beam colour");
    auto* group = new QActionGroup(colours);
    const std::pair<const char*, QColor> choices[] = {
        {"Red", QColor(255, 0, 0)},      {"Green", QColor(0, 255, 0)},
        {"Blue", QColor(0, 0, 255)},     {"Yellow", QColor(255, 255, 0)},
        {"Purple", QColor(255, 0, 255)}, {"Aqua", QColor(0, 255, 255)},
        {"White", QColor(255, 255, 255)}};
    for (const auto& [name, colour] : choices) {
        QAction* a = colours->addAction(name);
        a->setCheckable(true);
        a->setChecked(colour == beamColour_);
        group->addAction(a);
        const QColor chosen = colour;
        connect(a, &QAction::triggered, this, [this, chosen] { setBeamColour(chosen); });
    }
    QAction* blanked = menu.addAction("Show blanked moves");
    blanked->setCheckable(true);
    blanked->setChecked(showBlanked_);
    connect(blanked, &QAction::toggled, this, [this](bool on) { setShowBlanked(on); });
    QAction* glow = menu.addAction("Glow");
    glow->setCheckable(true);
    glow->setChecked(glow_);
    connect(glow, &QAction::toggled, this, [this](bool on) { setGlow(on); });
    menu.exec(e->globalPos());
}

}  // namespace lumivex
