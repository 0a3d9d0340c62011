#include "output/Lissajous.h"

#include <cmath>

#include "output/BeamTap.h"  // beam tap
#include "platform/Numbers.h"
#include "platform/ScopeExit.h"

namespace lumivex {

namespace {
// The figure's points the displays take at once (beam tap): a twentieth of a second at 20,000
// points a second, so that at the screen's rate no piece is passed over.
constexpr std::size_t kFigurePiece = 1000;
}  // namespace

void Lissajous::cb12Click() {
    // Unchecking ends the running loop after its current point; checking again while that
    // loop still runs starts no second one.
    if (!form_.cb12.checked() || running_) return;
    running_ = true;
    // On a real run the figure is made on the show's thread, so that no box or busy window
    // holds it; there it runs nested in a show's pass, as this handler would have.
    if (!engine_.playOnShowThread([this] { play(); })) play();
}

void Lissajous::play() {
    const ScopeExit lower{[this] { running_ = false; }};
    // A show's run loop suspended beneath the generator is not the top of the stack: a Start
    // pressed while the generator runs plays the show at once in a loop of its own.
    const bool showBeneath = engine_.loopActive();
    {
        OutputEngine::LoopScope suspended(engine_, false);
        run();
    }
    // The operator returns to the picture being edited, not to an empty grid. A show whose run
    // loop goes on beneath draws its own preview, and its point index must stay as it is.
    if (!showBeneath) {
        state_.pointIndex = 0;
        painter_.DrawPicture();  // leaves the editor point count at the picture's count
    }
}

void Lissajous::poll() {
    events_.pollOperator();
    // On the show's thread: a Start pressed meanwhile plays the show nested here.
    engine_.serveShowThread();
}

void Lissajous::run() {
    engine_.Button2Click();
    painter_.DrawGrid();
    state_.running = 1;
    long double phaseX = 0, phaseY = 0;
    bool pathStarted = false;
    do {
        const long double stepX = frequencyX_.value() / 50.0L;
        const long double stepY = frequencyY_.value() / 50.0L;
        const int x = static_cast<int>(roundHalfEven(
                          static_cast<double>(std::sin(phaseX / 57.3L) * amplitudeX_.value()))) +
                      125;
        const int y = static_cast<int>(roundHalfEven(
                          static_cast<double>(std::cos(phaseY / 57.3L) * amplitudeY_.value()))) +
                      125;
        state_.x = x;
        state_.y = y;
        painter_.FigurePoint(x, y, !pathStarted);
        // Events first, so that unchecking "Enable " ends the loop whatever the converter writes.
        poll();
        converters_.current().figurePoint(x, y, blankBit_);
        // Beam tap: the figure has no passes; the displays take it in pieces.
        if (BeamTap* tap = BeamTap::current(); tap && tap->beam().making() >= kFigurePiece)
            tap->beam().publish();
        pathStarted = true;
        blankBit_ = invertBlank_.value() != 0 ? 1 : 0;
        const long n = static_cast<long>(pointRate_.value()) * delay_.value();
        for (long i = 0; i < n; ++i) poll();
        phaseX += stepX;
        phaseY += stepY;
        if (phaseX >= 360) {
            phaseX = 0;
            pathStarted = false;
            painter_.ClearCanvas();
        }
        if (phaseY >= 360) phaseY = 0;
    } while (enabled_.value() != 0 && !engine_.ending());
    painter_.DrawGrid();
    converters_.current().park();
}

}  // namespace lumivex
