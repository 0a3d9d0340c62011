// Fuzz target: any bytes as a script for the script console. The parser must accept it or
// refuse it with a ScriptError naming a line, never crash or hang; what it accepts are
// commands in the order of their lines, each with a verb.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "app/ScriptRunner.h"
#include "form/TForm1.h"

using namespace lumivex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const TForm1* form = new TForm1();
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    try {
        const auto commands = ScriptRunner::parse(in, *form);
        int line = 0;
        for (const auto& c : commands) {
            if (c.line <= line || c.verb.empty() || c.verb[0] == '#') std::abort();
            line = c.line;
        }
    } catch (const ScriptError& e) {
        if (std::string(e.what()).rfind("script line ", 0) != 0) std::abort();
    }
    return 0;
}
