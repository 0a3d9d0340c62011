#pragma once
// Qt's own messages on standard error. Qt and its plug-ins warn about what the machine lacks (no
// sound server, no runtime directory, a platform plug-in's missing features) on every start;
// those are details for --verbose. Without it only critical and fatal messages are written, a
// fatal one after the warnings that led to it, and messages in the program's own categories
// ("lumivex.*"). The program's own errors go to standard error directly and are not touched.
namespace lumivex {

// Installs the filter unless the operator asked for the details (platform/Verbosity.h). Call it
// before the application object is made: the platform plug-in speaks while it starts.
void installQtMessageFilter();

}  // namespace lumivex
