// The SET command (verb 71) and SET().
//
// One registry describes every SET keyword: how the line compiler reads
// its arguments, which settings() field it writes and with which range
// rules; the configuration reader shares the flag table and the rules
// that are the same for both.
//
// The compiled line is: 47h, the SET keyword code, the argument bytes, FE.
// Argument bytes (docs/compiled-lines.md):
//   20 ON, 1F OFF, 28 TO, 07 a comma,
//   F9 n  the keyword's own word number n (LEFT, ADDITIVE, FILE ...),
//   FB text  a name (file, format, mode) or the raw rest of the line,
//   FC ... FD  an expression.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "expr/value.h"
#include "startup/settings.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace tarnic {

struct ClauseParseContext;

// Clause kind 25: the SET arguments (parser and decoder for the registry).
int parse_set_arguments(ClauseParseContext& c);
std::size_t set_arguments_length(const uint8_t* p, const uint8_t* end);

// The settings() flag of a plain ON/OFF keyword (the keyword's full name),
// nullptr when the keyword is no plain flag.
bool Settings::*set_flag_member(std::string_view keyword);
// Shared rules.
int32_t blocksize_bytes(int32_t n);           // n of 1..16384; 32 or less: n * 512
void set_console_flags(bool on);              // both CONSOLE flags
void set_printer_flags(bool on);              // both PRINTER flags
// The SET DATE format of a name: the whole name or a prefix of at least 4
// letters, tried in table order; -1 for none. An empty name is AMERICAN.
int date_format_code(std::string_view name);

// What other parts of the system lend the SET command. A form whose hook
// is missing raises "Feature not available." (error 1).
struct SetHooks {
    // ALTERNATE TO, DEVICE TO FILE, PRINTER TO: open the file (the default
    // extension already added); false when it could not be opened.
    std::function<bool(const std::string& file, bool additive)> open_alternate;
    std::function<void()> close_alternate;
    std::function<bool(const std::string& file)> open_device_file;
    std::function<void()> close_device_file;
    std::function<void(const std::string& device, bool additive)> printer_to;
    // Immediate effects.
    std::function<void(bool)> cursor, status_bar, clock, mouse, view_window;
    std::function<void()> debug_off, trace_off, discard_escapes, redraw_scoreboard;
    // Whether a drive letter exists, and whether a directory does: the
    // host's drives and directories unless others are lent.
    std::function<bool(char)> drive_exists = [](char d) { return platform::drive_exists(d); };
    std::function<bool(const std::string&)> directory_exists = [](const std::string& p) {
        return platform::directory_exists(p);
    };
    // SET("FILTER"): the selected area's filter as text (none: empty).
    std::function<std::string()> filter_text;
};
SetHooks& set_hooks();

// The screen that SET changes besides the settings: the console's window
// system, which the console installs while it is open. Without one (no
// console) only the settings change, and the message row's limit is 24.
class SetScreen {
public:
    virtual ~SetScreen() = default;
    virtual int rows() const = 0;
    virtual int display_class() const = 0;
    virtual void set_status_bar(bool shown) = 0;
    virtual void set_blink(bool on) = 0;
    virtual void set_shadows(bool on) = 0;
    virtual void set_border(const std::string& keyword) = 0;
    virtual void set_display(const std::string& keyword) = 0;
    virtual void set_color_to(const std::optional<std::string>& list, bool compatible) = 0;
    virtual void set_color_of(const std::string& area, const std::string& pair) = 0;
    virtual void set_color_of_scheme(int n, const std::optional<int>& from_scheme,
                                     const std::optional<std::string>& list) = 0;
    // The ten colour pairs of the first scheme, as SET("COLOR") gives them.
    virtual std::string scheme_text() const = 0;
};
void set_screen(SetScreen* screen);

// The SET keywords whose forms belong to another subsystem (FILTER, INDEX,
// ORDER, RELATION, SKIP, FIELDS, CARRY TO, FORMAT, PROCEDURE, VIEW,
// LIBRARY, HELP, HELPFILTER, FUNCTION, MARK OF, RESOURCE, TEXTMERGE TO,
// ...): a table by keyword code. The SET command hands the owner the
// keyword code and the argument bytes as compiled; a form without an
// owner raises "Feature not available." (1).
using SetKeywordHandler = std::function<void(uint8_t code, const uint8_t* args)>;
// The table; a part of the language layer's state.
using SetKeywordOwners = std::array<SetKeywordHandler, 256>;
// False (nothing registered) when another owner holds the code.
bool register_set_keyword(uint8_t code, SetKeywordHandler handler);
void unregister_set_keyword(uint8_t code);
// The owner of `code`, nullptr when none.
const SetKeywordHandler* set_keyword_owner(uint8_t code);

// Derived flags recomputed after every SET.
bool line_hook_needed();
bool escape_polling();

// The verb handler (the line starts with its verb byte).
void set_command(const uint8_t* line);
// SET(keyword [, 1]).
expr::Value set_function(std::string_view keyword_text, bool alternate);

struct Module;
// The SET verb.
const Module& set_module();

}  // namespace tarnic
