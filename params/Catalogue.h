#pragma once
// The program's named parameters: one for every control of the main window that the show's
// effects, the outputs and the remotes read, under a dotted name by what it does, with the
// control's name as its alias and the control's own range and start value. The names are part
// of the remote-control interface (/lumivex/param/NAME, the script console's "param"): a name,
// once given, stays. docs/parameters.md lists them (a test keeps the two alike).
#include <string>
#include <vector>

#include "params/Param.h"

namespace lumivex {

struct ParamEntry {
    const char* name;
    const char* alias;  // the control it mirrors
    int min, max, def;
    bool persist;      // kept in the settings file 3.1.dat
    const char* what;  // what it does, for the table of parameters
};

// Every parameter of the program, in the window's order.
const std::vector<ParamEntry>& lumivexParamCatalogue();

// Adds every parameter of the catalogue to the set.
void addLumivexParams(ParamSet& params);
// A set that holds the catalogue.
ParamSet lumivexParams();

}  // namespace lumivex
