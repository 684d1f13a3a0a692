// The command line of the process.
#pragma once
#include <string>
#include <vector>

namespace tarnic {

struct CommandLine {
    std::string config_name;   // -C<name>; empty when not given
    bool config_given = false;
    bool no_ems = false;       // -E
    bool no_f11f12 = false;    // -K
    bool no_signon = false;    // -T
    bool help = false;         // --help: the usage is shown, nothing runs
    bool version = false;      // --version: the version is shown, nothing runs
    std::string tail;          // words not beginning with "-", joined by blanks
};

// Only the letter after "-" counts, in either case; other dash letters are
// ignored. The words "--help" and "--version" (in either case; a second
// dash is no switch letter) ask for the usage and the version; other words
// of two dashes are ignored. A word that would bring the tail to 256 characters or more is
// left out (a later, shorter word may still fit).
CommandLine parse_command_line(const std::vector<std::string>& args);

// The start-up command: "DO tail\n" when there is a tail, else the
// configuration's COMMAND, else empty.
std::string startup_command(const CommandLine& line, const std::string& config_command);

}  // namespace tarnic
