// lumivex [--script FILE|-] [--trace FILE|-] [--simulate] [--device NAME] [--easylase LIB] [SHOW.mot]
#include <iostream>

#include "app/Program.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = lumivex::parseOptions(args, error);
    if (!options) {
        std::cerr << "lumivex: " << error << "\n"
                  << "usage: lumivex [--script FILE|-] [--trace FILE|-] [--simulate] [--device virtual|ppdev|direct]"
                     " [--easylase LIBRARY] [SHOW.mot]\n";
        return 2;
    }
    return lumivex::runProgram(*options, argc, argv);
}
