// A build without the Qt front end runs headless.
#include "app/Frontend.h"

namespace lumivex {

std::unique_ptr<Frontend> makeFrontend(int&, char**, SystemClock&) { return nullptr; }

}  // namespace lumivex
