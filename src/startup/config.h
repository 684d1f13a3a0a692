// The configuration file: KEY = value lines that set the defaults of the
// settings before the first command runs.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace tarnic {

struct ConfigContext {
    bool no_f11f12 = false;   // -K was given: F11F12 lines are ignored
    int adapter_class = 3;    // 0 MDA, 1 CGA, 2 EGA, 3 VGA
    // Finds a SET keyword by the four-letter rule; returns its full text,
    // or empty when the word is no SET keyword.
    std::function<std::string(std::string_view word)> find_keyword;
    // Drive letters that exist (for DEFAULT and TMPFILES).
    std::function<bool(char drive)> drive_exists;
    // Makes a directory current (DEFAULT); false when it does not exist.
    std::function<bool(const std::string& dir)> change_directory;
    // Whether a file exists (HELP), searched as named and along PATH.
    std::function<std::string(const std::string& name)> find_file;
};

// Processes one line (without its line end). Malformed lines are ignored.
void apply_config_line(std::string_view line, const ConfigContext& context);

// Reads a whole configuration file text: lines of at most 256 characters,
// longer lines taken in pieces of 256.
void apply_config_text(std::string_view text, const ConfigContext& context);

// The configuration file's name from TARNICCFG, -C and the search path:
// empty or ending in "\" gets "config.tq"; a directory gets "\config.tq";
// a name without extension gets ".TQ". `is_directory` and `find` (which
// looks a file up as named, then along the search path, and returns the
// host path or empty) come from the host layer.
std::string resolve_config_name(std::string name,
                                const std::function<bool(const std::string&)>& is_directory,
                                const std::function<std::string(const std::string&)>& find);

}  // namespace tarnic
