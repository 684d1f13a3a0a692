#include <string>
#include <vector>

#include "startup/startup.h"
#include "startup/system_state.h"

int main(int argc, char** argv) {
    static tarnic::SystemState state;
    std::vector<std::string> args(argv + 1, argv + argc);
    tarnic::run_system(args);
}
