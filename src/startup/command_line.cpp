/*
 * Sorts the arguments into double-dash words, single-letter switches and plain words; the plain
 * words build the tail that startup_command later puts after DO, ahead of the configuration's own
 * command.
 */
#include "startup/command_line.h"

#include <cctype>

#include "platform/bytes.h"

namespace tarnic {

CommandLine parse_command_line(const std::vector<std::string>& args) {
    CommandLine out;
    for (const std::string& arg : args) {
        // A bare "--" is too short for this branch and falls to the switches, where '-' matches no
        // case.
        if (arg.size() > 2 && arg[0] == '-' && arg[1] == '-') {
            std::string word = platform::upper_ascii(std::string_view(arg).substr(2));
            if (word == "HELP") out.help = true;
            if (word == "VERSION") out.version = true;
            continue;
        }
        if (!arg.empty() && arg[0] == '-') {
            if (arg.size() < 2) continue;
            switch (platform::upper_ascii(arg[1])) {
            case 'C':
                out.config_name = arg.substr(2);
                out.config_given = true;
                break;
            case 'E': out.no_ems = true; break;
            case 'K': out.no_f11f12 = true; break;
            case 'T': out.no_signon = true; break;
            default: break;
            }
            continue;
        }
        // Counts the joining blank: a tail of 250 takes a word of 4 (255) but not of 5 (256).
        std::size_t grown = out.tail.size() + (out.tail.empty() ? 0 : 1) + arg.size();
        if (grown >= 256) continue;
        if (!out.tail.empty()) out.tail += ' ';
        out.tail += arg;
    }
    return out;
}

std::string startup_command(const CommandLine& line, const std::string& config_command) {
    if (!line.tail.empty()) return "DO " + line.tail + "\n";
    return config_command;
}

}  // namespace tarnic
