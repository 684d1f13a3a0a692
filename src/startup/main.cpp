/*
 * Hands the arguments, less the program name, to run_system, which does not return.
 */
#include <string>
#include <vector>

#include "startup/startup.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    tarnic::run_system(args);
}
