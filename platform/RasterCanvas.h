#pragma once
// A canvas that draws into an RGB pixel buffer with plain integer geometry. The editor canvas
// and snapshots use it in every mode, so what a test sees is what the window shows.
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace lumivex {

class RasterCanvas : public Canvas {
public:
    RasterCanvas(int width, int height, Rgb background = colours::kFace);

    void setPen(Rgb colour, int width) override {
        pen_ = colour;
        penWidth_ = width < 1 ? 1 : width;
    }
    void setPenColour(Rgb colour) override { pen_ = colour; }
    void setBrush(Rgb colour) override { brush_ = colour; }
    void moveTo(int x, int y) override {
        x_ = x;
        y_ = y;
    }
    void lineTo(int x, int y) override;
    void fillRect(int x1, int y1, int x2, int y2) override;
    void stretchDraw(const Bitmap& bitmap, int x1, int y1, int x2, int y2) override;

    int width() const { return w_; }
    int height() const { return h_; }
    Rgb pixel(int x, int y) const { return px_[static_cast<size_t>(y * w_ + x)]; }
    const std::vector<Rgb>& pixels() const { return px_; }
    Rgb pen() const { return pen_; }
    int penWidth() const { return penWidth_; }
    int penX() const { return x_; }
    int penY() const { return y_; }
    // Counts every drawing call, so a view knows when to repaint.
    unsigned long long revision() const { return revision_; }

private:
    void plot(int x, int y);
    int w_, h_;
    std::vector<Rgb> px_;
    Rgb pen_{0, 0, 0};
    Rgb brush_{255, 255, 255};
    int penWidth_ = 1;
    int x_ = 0, y_ = 0;
    unsigned long long revision_ = 0;
};

// Encodes RGB pixels as a PNG file's bytes (no compression, always readable).
std::string encodePng(int width, int height, const std::vector<Rgb>& pixels);

}  // namespace lumivex
