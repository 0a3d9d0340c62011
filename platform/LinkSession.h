#pragma once
// A shared tempo and beat session on the local network (a Link session). The session runs
// its own threads; the window thread joins, leaves and reads the session's state as it is at
// the moment of reading, so the beat it reads belongs to "now" on whatever clock the window
// uses.
namespace lumivex {

class LinkSession {
public:
    struct State {
        double bpm = 0;   // the session's tempo
        double beat = 0;  // the session's beat now, on the grid of the quantum read with
        int peers = 0;    // the other programs in the session
    };
    virtual ~LinkSession() = default;
    // Joins the session; alone, the session starts at this tempo.
    virtual void join(double bpm) = 0;
    virtual void leave() = 0;
    // The session as it is now, its beats counted so that a bar of quantum beats starts at
    // each multiple of the quantum.
    virtual State capture(double quantum) = 0;
};

}  // namespace lumivex
