#pragma once
// A canvas for tests: keeps every drawing call as a short text, in order.
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace lumivex {

class RecordingCanvas : public Canvas {
public:
    void setPen(Rgb c, int w) override { add("pen " + rgb(c) + " " + std::to_string(w)); }
    void setPenColour(Rgb c) override { add("pen " + rgb(c)); }
    void setBrush(Rgb c) override { add("brush " + rgb(c)); }
    void moveTo(int x, int y) override {
        add("move " + std::to_string(x) + " " + std::to_string(y));
    }
    void lineTo(int x, int y) override {
        add("line " + std::to_string(x) + " " + std::to_string(y));
    }
    void fillRect(int x1, int y1, int x2, int y2) override {
        add("fill " + std::to_string(x1) + " " + std::to_string(y1) + " " + std::to_string(x2) +
            " " + std::to_string(y2));
    }
    void stretchDraw(const Bitmap& b, int x1, int y1, int x2, int y2) override {
        add("stretch " + std::to_string(b.width) + "x" + std::to_string(b.height) + " " +
            std::to_string(x1) + " " + std::to_string(y1) + " " + std::to_string(x2) + " " +
            std::to_string(y2));
    }
    static std::string rgb(Rgb c) {
        return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
    }
    std::vector<std::string> calls;

private:
    void add(std::string s) { calls.push_back(std::move(s)); }
};

}  // namespace lumivex
