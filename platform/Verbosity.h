#pragma once
// Whether the operator asked for the details of the libraries beneath the program (--verbose):
// the MIDI service's and the toolkit's own messages. Without it those stay quiet, and the
// program says in one line of its own when something it needs is not there.
namespace lumivex {

bool verbose();
void setVerbose(bool on);

}  // namespace lumivex
