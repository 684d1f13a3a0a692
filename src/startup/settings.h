// The settings of the system: every value that SET can change lives here,
// with its built-in default. The configuration file changes the defaults
// before the first command runs; SET changes them at run time and SET()
// reports them.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tarnic {

enum class DateFormat : uint8_t {
    American, Ansi, British, Italian, French, German, Japan, Usa, Mdy, Dmy, Ymd
};

struct Settings {
    // ON/OFF settings that default to ON
    bool bell = true, blink = false /* on for colour adapters at start */, clear = true,
         console = true, debug = true, development = true, ems = true, ems64 = true,
         escape = true, f11f12 = true, fullpath = true, headings = true, help = true,
         intensity = true, logerrors = true, menus = true, mouse = true, notify = true,
         optimize = true, outshow = true, resource = true, safety = true, shadows = true,
         space = true, sticky = true, sysmenus = true, talk = true;
    // ON/OFF settings that default to OFF
    bool ansi = false, autosave = false, brstatus = false, carry = false, century = false,
         clock = false, compatible = false, confirm = false, deleted = false,
         delimiters = false, echo = false, exact = false, near_ = false, printer = false,
         scoreboard = false, status = false, step = false, textmerge = false,
         unique = false;
    // Further ON/OFF settings of SET.
    bool cursor = true, fixed = false, titles = true, history = true, dohistory = false,
         catalog = false, alternate = false, fields = false, view = false, carry_all = false;
    bool sysmenus_automatic = false;      // SET SYSMENU AUTOMATIC (counts as ON)
    bool textmerge_show = true;
    int32_t history_lines = 20;           // SET HISTORY TO n
    int32_t bell_divisor = 2330;          // 1193000 / frequency
    std::string catalog_name;
    std::string topic;
    std::string message_text;
    int32_t message_row = -1;             // -1: the last line of the screen
    int32_t message_align = 0;            // 0 LEFT, 1 CENTER, 2 RIGHT
    std::string printer_device = "PRN:";
    std::string device_file;              // SET DEVICE TO FILE name
    std::string memo_window;              // SET WINDOW OF MEMO TO
    std::string start_drive;              // the drive current at start-up
    std::vector<std::string> libraries;
    bool udfparms_reference = false;  // UDFPARMS: VALUE (false) or REFERENCE
    // CONSOLE and PRINTER: the one in force (commands' clauses change it for
    // their duration); the user's settings are the fields above.
    bool console_in_force = true, printer_in_force = false;

    int32_t blocksize = 64;
    int32_t bell_frequency = 512, bell_duration = 2;
    bool currency_left = true;
    std::string currency_symbol = "$";
    DateFormat date = DateFormat::American;
    int32_t decimals = 2;
    std::string delimiter_left = ":", delimiter_right = ":";
    bool device_printer = false;  // DEVICE: SCREEN (false) or PRINTER
    int32_t hours = 12;
    int32_t margin = 0;
    char mark = 0;  // date separator; 0 means the format's own
    int32_t memowidth = 50;
    int32_t mvcount = 256;
    int32_t mouse_sensitivity = 5;
    int32_t odometer = 100;
    char point = '.';
    std::string prompt = ". ";
    char separator = ',';
    std::string textmerge_left = "<<", textmerge_right = ">>";
    int32_t time = 6000;
    int32_t typeahead = 20;
    std::string ext_indexes = "IDX", ext_label = "LBX", ext_macros = "FKY", ext_report = "FRX";
    std::string help_file = "wenhelp.DBF";
    std::string resource_path;  // empty: "WENUSER" in the current directory
    std::string temp_drive;     // temporary-files drive, such as "C:"
    std::string default_drive;
    std::string path;           // search path
    int32_t clock_row = -1, clock_col = -1;
    int32_t ems_limit = 65535;
    std::string border;         // box-drawing style of windows
    std::string color_set;      // COLOR SET name to load at start
    std::string alternate_file;
    std::string mackey;
    std::string tabs;
    std::string tedit;
    std::string display_mode;   // requested DISPLAY mode, empty for none
    std::string command;        // COMMAND of the configuration file
    // Work directories: each empty or ending in a backslash.
    std::string progwork, editwork, sortwork, overlay;
    bool overlay_overwrite = false;
    int32_t mvarsiz = 0;
    // Function-key texts (SET FUNCTION and key-label lines), by key code.
    std::map<uint16_t, std::string> function_keys;
    // COLOR lines of the configuration, applied when the colour schemes
    // are set up: (area, pairs); the area is empty for COLOR = pairs,
    // "SCHEME n" for a scheme.
    std::vector<std::pair<std::string, std::string>> color_lines;
};

// The settings record of the current system state (a part of the base
// layer's state, startup/base_state.h, reached here without a second load).
namespace detail {
extern Settings* g_settings;
}
inline Settings& settings() { return *detail::g_settings; }
// Back to the built-in defaults (tests).
void reset_settings();

}  // namespace tarnic
