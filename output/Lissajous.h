#pragma once
// The Lissajous generator: a sine on X against a cosine on Y with their own frequencies and
// amplitudes, drawn on the canvas and written to the converter point by point, running as a
// loop for as long as "Enable " stays checked: on the show's thread on a real run, in its
// handler otherwise.
#include "editor/CanvasPainter.h"
#include "form/OutputState.h"
#include "form/TForm1.h"
#include "output/Converters.h"
#include "output/OutputEngine.h"
#include "params/Param.h"
#include "platform/Platform.h"

namespace lumivex {

class Lissajous {
public:
    // The loop reads its sliders and switches from their parameters at every point
    // (lissajous.*, output.pointRate, output.invertBlank).
    Lissajous(TForm1& form, const ParamSet& params, OutputState& state, OutputEngine& engine,
              Converters& converters, CanvasPainter& painter, EventPump& events)
        : form_(form),
          enabled_(params.at("lissajous.enabled")),
          frequencyX_(params.at("lissajous.frequencyX")),
          frequencyY_(params.at("lissajous.frequencyY")),
          amplitudeX_(params.at("lissajous.amplitudeX")),
          amplitudeY_(params.at("lissajous.amplitudeY")),
          delay_(params.at("lissajous.delay")),
          pointRate_(params.at("output.pointRate")),
          invertBlank_(params.at("output.invertBlank")),
          state_(state),
          engine_(engine),
          converters_(converters),
          painter_(painter),
          events_(events) {}

    // "Enable " clicked: checking it runs the generator until it is unchecked.
    void cb12Click();
    void sb10Change() { showPosition(form_.Panel11, form_.sb10); }
    void sb11Change() { showPosition(form_.Panel12, form_.sb11); }
    void sb12Change() { showPosition(form_.Panel15, form_.sb12); }
    void sb13Change() { showPosition(form_.Panel16, form_.sb13); }

    bool running() const { return running_; }

private:
    // The figure's run, with the return to the picture being edited.
    void play();
    void run();
    // The events between two points (on the show's thread, also what was handed to it).
    void poll();
    TForm1& form_;
    const Param& enabled_;
    const Param& frequencyX_;
    const Param& frequencyY_;
    const Param& amplitudeX_;
    const Param& amplitudeY_;
    const Param& delay_;
    const Param& pointRate_;
    const Param& invertBlank_;
    OutputState& state_;
    OutputEngine& engine_;
    Converters& converters_;
    CanvasPainter& painter_;
    EventPump& events_;
    bool running_ = false;
    // Raised by "Invert Blank" after each point; it outlives a run, so the first point of the
    // next run is written with the value the last run left.
    int blankBit_ = 0;
};

}  // namespace lumivex
