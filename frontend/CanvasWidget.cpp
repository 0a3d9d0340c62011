#include "frontend/CanvasWidget.h"

#include <sys/resource.h>

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "editor/CanvasPainter.h"
#include "frontend/PainterThread.h"
#include "output/BeamTap.h"
#include "platform/RasterCanvas.h"

namespace lumivex {

namespace {
// A point of the preview that set the pen's colour (the others keep it).
constexpr std::uint8_t kColourSet = 4;
// The drawing thread gives way to the output, as the laser display's does.
constexpr int kDrawingNice = 19;

std::int16_t clampCoordinate(int v) {
    return static_cast<std::int16_t>(std::clamp(v, -32768, 32767));
}

QImage toImage(const RasterCanvas& c, QImage image) {
    if (image.width() != c.width() || image.height() != c.height())
        image = QImage(c.width(), c.height(), QImage::Format_RGB32);
    const Rgb* p = c.pixels().data();
    for (int y = 0; y < c.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < c.width(); ++x, ++p) line[x] = qRgb(p->r, p->g, p->b);
    }
    return image;
}
}  // namespace

// The preview's sink (on the window thread, where the painter runs) and its drawing thread.
class CanvasWidget::Preview : public PreviewSink {
public:
    Preview(TapChannel& channel, RasterCanvas& canvas, std::function<void()> finished)
        : channel_(channel),
          canvas_(canvas),
          finished_(std::move(finished)),
          thread_(std::make_unique<PainterThread>([this] { loop(); })) {}
    ~Preview() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        wake_.notify_one();
        thread_.reset();  // waits for the loop to return
    }

    // The painter's side.
    void clear() override {
        channel_.discard();
        held_ = true;
        changed_ = true;
        // The pen as the clear found it on the canvas (the preview changes only its colour).
        start_ = {canvas_.pen(),  canvas_.penWidth(), canvas_.penX(),
                  canvas_.penY(), canvas_.width(),    canvas_.height()};
        pen_ = start_.colour;
    }
    void point(std::optional<Rgb> colour, int x, int y, bool first) override {
        std::uint8_t flags = first ? 0 : TapPoint::kLit;
        if (colour) {
            pen_ = *colour;
            flags |= kColourSet;
        }
        channel_.add({clampCoordinate(x), clampCoordinate(y), static_cast<std::uint8_t>(pen_.r),
                      static_cast<std::uint8_t>(pen_.g), static_cast<std::uint8_t>(pen_.b), flags});
        changed_ = true;
    }
    void settle(Canvas& canvas) override {
        canvas.setBrush(colours::kFace);
        canvas.fillRect(0, 0, 258, 258);
        for (const TapPoint& p : channel_.makingPoints()) {
            if (p.flags & kColourSet) canvas.setPenColour(Rgb{p.r, p.g, p.b});
            if (p.lit())
                canvas.lineTo(p.x, p.y);
            else
                canvas.moveTo(p.x, p.y);
        }
        channel_.discard();
        held_ = false;
        changed_ = true;
    }
    // Whether the canvas is covered by the preview now.
    bool held() const { return held_; }

    // The widget's refresh: hands what came since the last one to the drawing thread, unless
    // it is still drawing (the next refresh does).
    void refresh() {
        if (!changed_ || !held_) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (job_) return;
            channel_.publishCopy();
            job_ = start_;
        }
        changed_ = false;
        wake_.notify_one();
    }
    bool take(QImage& image) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!done_) return false;
        image = std::move(result_);
        done_ = false;
        return true;
    }
    long drawn() const { return drawn_.load(std::memory_order_relaxed); }

private:
    struct Start {
        Rgb colour;
        int width, x, y;
        int canvasWidth, canvasHeight;
    };
    void loop() {
        setpriority(PRIO_PROCESS, 0, kDrawingNice);
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return quit_ || job_; });
            if (quit_) return;
            const Start start = *job_;
            lock.unlock();
            // The canvas's own rules: the same pixels as the points drawn into it one by one.
            channel_.take(frame_, 0);
            RasterCanvas picture(start.canvasWidth, start.canvasHeight);
            picture.setPen(start.colour, start.width);
            picture.moveTo(start.x, start.y);
            for (const TapPoint& p : frame_.points) {
                if (p.flags & kColourSet) picture.setPenColour(Rgb{p.r, p.g, p.b});
                if (p.lit())
                    picture.lineTo(p.x, p.y);
                else
                    picture.moveTo(p.x, p.y);
            }
            QImage image = toImage(picture, QImage());
            lock.lock();
            result_ = std::move(image);
            done_ = true;
            job_.reset();
            drawn_.fetch_add(1, std::memory_order_relaxed);
            lock.unlock();
            finished_();
            lock.lock();
        }
    }

    TapChannel& channel_;
    RasterCanvas& canvas_;  // read on the window thread only
    std::function<void()> finished_;
    // The window thread's.
    bool held_ = false, changed_ = false;
    Start start_{};
    Rgb pen_{};
    // Between the threads, under mutex_.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Start> job_;
    QImage result_;
    bool done_ = false, quit_ = false;
    std::atomic<long> drawn_{0};
    TapFrame frame_;  // the drawing thread's
    // Last: it starts once everything above is there.
    std::unique_ptr<PainterThread> thread_;
};

CanvasWidget::CanvasWidget(RasterCanvas& canvas, QWidget* parent)
    : QWidget(parent), canvas_(canvas) {
    setFixedSize(canvas.width(), canvas.height());
    // Without tracking, Qt reports moves only while a button is held.
    setMouseTracking(true);
}

CanvasWidget::~CanvasWidget() = default;

void CanvasWidget::setPreview(TapChannel* channel) {
    preview_.reset();
    previewImage_ = QImage();
    if (!channel) return;
    // Called from the drawing thread: the widget takes the picture in its own thread. The
    // preview's thread ends before the widget does.
    preview_ = std::make_unique<Preview>(*channel, canvas_, [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (preview_ && preview_->take(previewImage_)) update();
            },
            Qt::QueuedConnection);
    });
}

PreviewSink* CanvasWidget::previewSink() { return preview_.get(); }

long CanvasWidget::previewPicturesDrawn() const { return preview_ ? preview_->drawn() : 0; }

void CanvasWidget::refresh() {
    if (preview_) preview_->refresh();
    if (canvas_.revision() != shown_) update();
}

void CanvasWidget::paintEvent(QPaintEvent*) {
    if (preview_ && preview_->held() && !previewImage_.isNull()) {
        QPainter(this).drawImage(0, 0, previewImage_);
        return;
    }
    shown_ = canvas_.revision();
    image_ = toImage(canvas_, std::move(image_));
    QPainter(this).drawImage(0, 0, image_);
}

void CanvasWidget::mousePressEvent(QMouseEvent* e) {
    const int button = e->button() == Qt::LeftButton ? 1 : e->button() == Qt::RightButton ? 2 : 0;
    if (mouseDown)
        mouseDown(static_cast<int>(e->position().x()), static_cast<int>(e->position().y()), button);
}

void CanvasWidget::mouseMoveEvent(QMouseEvent* e) {
    if (mouseMove)
        mouseMove(static_cast<int>(e->position().x()), static_cast<int>(e->position().y()));
}

}  // namespace lumivex
