// lumivex [--script FILE|-] [--trace FILE|-] [--simulate] [--device NAME] [--easylase LIB]
// [--verbose] [SHOW.mot]
#include <iostream>

#include "app/Program.h"
#include "platform/linux/BrokenPipes.h"

int main(int argc, char** argv) {
    lumivex::ignoreBrokenPipes();
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = lumivex::parseOptions(args, error);
    if (!options) {
        std::cerr << "lumivex: " << error << "\n" << lumivex::usageText();
        return 2;
    }
    if (options->help) {
        std::cout << lumivex::usageText();
        return 0;
    }
    return lumivex::runProgram(*options, argc, argv);
}
