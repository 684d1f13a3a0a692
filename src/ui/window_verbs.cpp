/*
 * Carries out the window commands and functions of the language on a WindowSystem. A command
 * handler receives a coded line, has form_of check it, turns its clauses into names, numbers and
 * options with the small helpers ending in _at, and passes them on in one call. Both commands and
 * functions find their target through command_windows, which prefers a window system set in the
 * screen state and otherwise takes the console's. window_module gathers the handlers and
 * functions, and install_window_commands must register it before they can be used. The last
 * functions read border text and apply the settings to the console's windows.
 */
#include "ui/window_verbs.h"
#include "ui/screen_state.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "expr/evaluator.h"
#include "expr/functions.h"
#include "language/clause_codes.h"
#include "language/clauses.h"
#include "language/dispatch.h"
#include "language/errors.h"
#include "language/memo_fields.h"
#include "language/module.h"
#include "language/operators.h"
#include "listings/output.h"
#include "language/verbs.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "startup/console.h"
#include "startup/settings.h"

namespace tarnic::ui {

namespace {



// Evaluates the expression that starts at p. Its length is not stored but measured from the code,
// within the longest clause allowed; a length of 0 means no complete expression was found and
// raises an error before the evaluator runs.
expr::Value evaluate_at(const uint8_t* p) {
    std::size_t n = expression_code_length(p, p + 1 + kMaxClauseBytes);
    if (n == 0) raise_error(err::EXPRESSION_EVALUATOR_FAULT);
    std::size_t pos = 0;
    return expr::evaluator().evaluate(p, n, pos);
}

// Evaluates and insists on a number; any other type is a data type mismatch, without conversion.
double number_at(const uint8_t* p) {
    expr::Value v = evaluate_at(p);
    if (!v.is_numeric()) raise_error(err::DATA_TYPE_MISMATCH);
    return v.as_double();
}

std::string string_at(const uint8_t* p) {
    expr::Value v = evaluate_at(p);
    if (!v.is_string()) raise_error(err::DATA_TYPE_MISMATCH);
    // The text is copied because v ends with this function.
    return std::string(v.text());
}

// A name: text, or the expression of (expr), which must give a string.
std::string name_at(const uint8_t* p, const uint8_t** next = nullptr) {
    if (p[0] == kTextLeader) {
        std::string_view t = read_text(p);
        // Besides the text itself, a coded name takes three bytes, so a name of 6 characters ends
        // at p + 9.
        if (next) *next = p + 3 + t.size();
        return std::string(t);
    }
    // A length of 0 would leave next at p, but string_at then raises an error on the same
    // expression, so the loop in names_at cannot stand still.
    if (next) *next = p + expression_code_length(p, p + 1 + kMaxClauseBytes);
    return string_at(p);
}

// Reads a list of names, each plain text or an expression, in the order written. A missing clause
// gives an empty list; what that means is left to the command.
std::vector<std::string> names_at(const ClauseReader& r, std::size_t pos) {
    std::vector<std::string> names;
    if (!r.has(pos)) return names;
    const uint8_t* p = r.clause(pos);
    const uint8_t* e = p + r.length(pos);
    while (p < e) {
        names.push_back(name_at(p, &p));
        // name_at has already moved p past the name, so only the separating comma is left to skip.
        if (p < e && *p == static_cast<uint8_t>(kOpComma)) ++p;
    }
    return names;
}

// IN [WINDOW] name or IN SCREEN.
std::optional<std::string> in_at(const ClauseReader& r, std::size_t pos) {
    if (!r.has(pos)) return std::nullopt;
    const uint8_t* b = r.body(pos);
    // SCREEN is passed on as a name, which keeps it apart from a missing clause, returned as
    // nullopt.
    if (b[0] == clause::byte_of(clause::SCREEN)) return std::string("SCREEN");
    return name_at(b);
}

// Top is the result both for a missing clause and for any code other than BOTTOM and SAME.
Place place_at(const ClauseReader& r, std::size_t pos) {
    if (!r.has(pos)) return Place::Top;
    uint8_t b = r.clause(pos)[0];
    if (b == clause::byte_of(clause::BOTTOM)) return Place::Bottom;
    return b == clause::byte_of(clause::SAME) ? Place::Same : Place::Top;
}

// Reads two numbers, such as row and column. Fewer than two expressions is an error; further ones
// are ignored. The first is evaluated before the second.
std::pair<double, double> pair_at(const ClauseReader& r, std::size_t pos) {
    std::vector<const uint8_t*> e = r.expressions(pos);
    if (e.size() < 2) raise_error(err::EXPRESSION_EVALUATOR_FAULT);
    double a = number_at(e[0]);
    return {a, number_at(e[1])};
}

// The object clause of a line; raises "Feature not available." for the
// forms that keep their text.
FormReader form_of(const uint8_t* line) {
    ClauseReader r(line);
    FormReader f(r, 0);
    // The memory variables' forms belong to the program module.
    if (!f.built() || f.object() == kObjectMemvar) raise_error(err::FEATURE_NOT_AVAILABLE);
    return f;
}

// TO MEMO field / FROM MEMO field: the field's name, else nothing.
std::optional<std::string> memo_field_at(const ClauseReader& r, std::size_t pos) {
    // The clause is read without asking whether it is there, so callers must use a position that
    // their form fills.
    const uint8_t* b = r.body(pos);
    // The first byte decides between memo field and file; nullopt sends SAVE and RESTORE on to
    // file_name_at.
    if (b[0] != clause::byte_of(clause::MEMORY)) return std::nullopt;
    return name_at(b + 1);
}

std::string file_name_at(const ClauseReader& r, std::size_t pos) {
    return platform::add_default_extension(name_at(r.body(pos)), "WIN");
}

// ----- the handlers ---------------------------------------------------------

void define_handler(const uint8_t* line) {
    FormReader f = form_of(line);
    const ClauseReader& r = f.clauses();
    DefineWindowArgs a;
    a.name = name_at(f.name());
    std::tie(a.r1, a.c1) = pair_at(r, form::kDefFrom);
    std::tie(a.r2, a.c2) = pair_at(r, form::kDefTo);
    if (r.has(form::kDefColor)) {
        const uint8_t* b = r.body(form::kDefColor);
        if (b[0] == clause::byte_of(clause::SCHEME)) {
            double n = number_at(b + 1);
            // The range is tested on the double, before the conversion, so a huge number cannot
            // overflow the int. Numbers out of range, such as 0.5, become 0 and fractions are cut
            // off.
            a.color_scheme = n < 1 || n > kSchemeCount ? 0 : static_cast<int>(n);
        } else if (b[0] == kTextLeader) {
            a.color_list = std::string(read_text(b));
        } else {
            std::string list = string_at(b);
            // Only a list that comes from an expression is cut to 79 characters; one written as
            // text is taken whole.
            if (list.size() > 79) list.resize(79);
            a.color_list = list;
        }
    }
    // An option counts only when its clause is present and begins with the expected code; a clause
    // with another code leaves the option false.
    auto flag = [&](std::size_t pos, uint8_t yes) { return r.has(pos) && r.clause(pos)[0] == yes; };
    a.grow = flag(form::kDefGrow, clause::byte_of(clause::GROW));
    a.float_ = flag(form::kDefFloat, clause::byte_of(clause::FLOAT));
    a.close = flag(form::kDefClose, clause::byte_of(clause::CLOSE));
    a.zoom = flag(form::kDefZoom, clause::byte_of(clause::ZOOM));
    a.shadow = flag(form::kDefShadow, clause::byte_of(clause::SHADOWS));
    // Here presence alone is enough; the code in the clause is not looked at.
    a.minimize = r.has(form::kDefMinimize);
    if (r.has(form::kDefTitle)) a.title = string_at(r.expression(form::kDefTitle));
    if (r.has(form::kDefFill)) a.fill = string_at(r.expression(form::kDefFill));
    if (r.has(form::kDefFooter)) a.footer = string_at(r.expression(form::kDefFooter));
    a.in = in_at(r, form::kDefIn);
    if (r.has(form::kDefBorder)) {
        // The first byte is either a border keyword or already the start of an expression list,
        // which the default branch reads.
        switch (r.clause(form::kDefBorder)[0]) {
            case clause::byte_of(clause::SINGLE): a.border_keyword = "SINGLE"; break;
            case clause::byte_of(clause::DOUBLE): a.border_keyword = "DOUBLE"; break;
            case clause::byte_of(clause::PANEL): a.border_keyword = "PANEL"; break;
            case clause::byte_of(clause::NONE): a.border_keyword = "NONE"; break;
            case clause::byte_of(clause::SYSTEM): a.border_keyword = "SYSTEM"; break;
            default: {
                std::vector<BorderItem> items;
                for (const uint8_t* e : r.expressions(form::kDefBorder)) {
                    expr::Value v = evaluate_at(e);
                    BorderItem it;
                    if (v.is_numeric()) {
                        it.is_number = true;
                        it.number = v.as_double();
                    } else if (v.is_string()) {
                        it.text = std::string(v.text());
                    } else {
                        // An item that is neither number nor string is a syntax error here, unlike
                        // the type mismatch raised by number_at and string_at.
                        raise_error(err::SYNTAX_ERROR);
                    }
                    items.push_back(it);
                }
                a.border_list = border_from_list(items);
            }
        }
    }
    command_windows().define_window(a);
}

void activate_handler(const uint8_t* line) {
    FormReader f = form_of(line);
    WindowSystem& ws = command_windows();
    // ACTIVATE SCREEN takes no names or places, so it is settled before any list clause is read.
    if (f.object() == kObjectScreen) {
        ws.activate_screen();
        return;
    }
    const ClauseReader& r = f.clauses();
    // Missing clauses arrive as an empty list, false, nullopt and Place::Top. SHOW and HIDE read
    // the same form positions, so a change to that form affects all three commands.
    ws.activate_window(names_at(r, form::kListNames), r.has(form::kListAll), in_at(r, form::kListIn),
                       place_at(r, form::kListPlace), r.has(form::kListFlag));
}

void deactivate_handler(const uint8_t* line) {
    FormReader f = form_of(line);
    const ClauseReader& r = f.clauses();
    // This command has its own clause positions, with only names and ALL.
    command_windows().deactivate_window(names_at(r, form::kDeactNames), r.has(form::kDeactAll));
}

void show_handler(const uint8_t* line) {
    FormReader f = form_of(line);
    const ClauseReader& r = f.clauses();
    command_windows().show_window(names_at(r, form::kListNames), r.has(form::kListAll), in_at(r, form::kListIn),
                                  place_at(r, form::kListPlace), r.has(form::kListFlag));
}

void hide_handler(const uint8_t* line) {
    FormReader f = form_of(line);
    const ClauseReader& r = f.clauses();
    command_windows().hide_window(names_at(r, form::kListNames), r.has(form::kListAll), in_at(r, form::kListIn),
                                  place_at(r, form::kListPlace), r.has(form::kListFlag));
}

void release_handler(const uint8_t* line) {
    FormReader f = form_of(line);
    // There is no separate ALL here: a line without names reaches release_windows as an empty
    // list.
    command_windows().release_windows(names_at(f.clauses(), form::kRelNames));
}

void clear_handler(const uint8_t* line) {
    // Called only for its check, which raises an error for a form that cannot be run; the reader
    // it returns is not needed.
    form_of(line);
    command_windows().clear_windows();
}

void move_handler(const uint8_t* line) {
    FormReader f = form_of(line);
    const ClauseReader& r = f.clauses();
    WindowSystem& ws = command_windows();
    std::string name = name_at(f.name());
    if (r.has(form::kMoveCenter)) {
        // Centred in the parent's interior, or on the screen.
        WindowHandle w = ws.lookup_window(name);
        // The parent's interior is used because the window's position is counted inside it. With
        // 25 rows and a window 10 high, (25 - 10) / 2 gives row 7, the odd row being left below. A
        // window larger than the area gets a negative position.
        int height = w->parent ? w->parent->iheight : ws.rows();
        int width = w->parent ? w->parent->iwidth : ws.cols();
        // The false makes the position absolute instead of a distance from the present one.
        ws.move_window(name, false, (height - w->height) / 2, (width - w->width) / 2);
        return;
    }
    // BY moves by a distance and TO moves to a position; BY is looked for first and TO is taken
    // otherwise.
    bool by = r.has(form::kMoveBy);
    auto [dr, dc] = pair_at(r, by ? form::kMoveBy : form::kMoveTo);
    ws.move_window(name, by, dr, dc);
}

void size_handler(const uint8_t* line) {
    FormReader f = form_of(line);
    const ClauseReader& r = f.clauses();
    bool by = r.has(form::kSizeBy);
    // Both sizes are evaluated before the name, so an error in them is raised before the name's
    // expression runs. MOVE evaluates the name first.
    auto [rows, cols] = pair_at(r, by ? form::kSizeBy : form::kSizeTo);
    command_windows().size_window(name_at(f.name()), by, rows, cols);
}

void zoom_handler(const uint8_t* line) {
    FormReader f = form_of(line);
    const ClauseReader& r = f.clauses();
    WindowSystem& ws = command_windows();
    std::string name = name_at(f.name());
    uint8_t m = r.clause(form::kZoomMode)[0];
    // Any code other than MIN and MAX is treated as NORM.
    WindowSystem::ZoomMode mode = m == clause::byte_of(clause::MIN)   ? WindowSystem::ZoomMode::Min
                                  : m == clause::byte_of(clause::MAX) ? WindowSystem::ZoomMode::Max
                                                  : WindowSystem::ZoomMode::Norm;
    // Stays empty when no origin, TO or SIZE is given, so that zoom_window can tell "no rectangle"
    // from a rectangle at 0,0.
    std::optional<WindowSystem::ZoomRect> at;
    if (r.has(form::kZoomOrigin) || r.has(form::kZoomTo) || r.has(form::kZoomSize)) {
        WindowSystem::ZoomRect z;
        if (r.has(form::kZoomOrigin)) {
            std::tie(z.r1, z.c1) = pair_at(r, form::kZoomOrigin);
        } else {
            // TO or SIZE alone keep the window's top left corner.
            ws.lookup_window(name);
            z.r1 = ws.wlrow(name);
            z.c1 = ws.wlcol(name);
        }
        // TO takes precedence over SIZE, so at most one of the two is set; with an origin alone
        // neither is.
        if (r.has(form::kZoomTo)) z.to = pair_at(r, form::kZoomTo);
        else if (r.has(form::kZoomSize)) z.size = pair_at(r, form::kZoomSize);
        at = z;
    }
    ws.zoom_window(name, mode, at);
}

// Sends one of four things on its way: the screen to the window system's own store, the screen to
// a variable, windows to a memo field, or windows to a file.
void save_handler(const uint8_t* line) {
    FormReader f = form_of(line);
    const ClauseReader& r = f.clauses();
    WindowSystem& ws = command_windows();
    if (f.object() == kObjectScreen) {
        if (!r.has(form::kImageVariable)) {
            ws.save_screen();
            return;
        }
        ScreenImageVariableHooks& h = screen_image_variable_hooks();
        // Variables belong to another part of the program, which supplies this hook. Without it
        // the command stops before the screen is captured.
        if (!h.store) raise_error(err::FEATURE_NOT_AVAILABLE);
        h.store(std::string(r.text(form::kImageVariable)), ws.capture_screen_image());
        return;
    }
    if (std::optional<std::string> field = memo_field_at(r, form::kFileTarget)) {
        const MemoFieldHooks& h = memo_field_hooks();
        if (!h.store) raise_error(err::FEATURE_NOT_AVAILABLE);
        WindowSystem::SaveResult saved = ws.save_window_bytes(names_at(r, form::kFileNames), r.has(form::kFileAll));
        // The bytes are stored before the error is raised, as save_window_file does, so windows
        // that do exist are kept even when another name was wrong.
        h.store(*field, std::string_view(reinterpret_cast<const char*>(saved.bytes.data()), saved.bytes.size()));
        if (saved.error) raise_error(saved.error);
        return;
    }
    ws.save_window_file(names_at(r, form::kFileNames), r.has(form::kFileAll), file_name_at(r, form::kFileTarget));
}

// The counterpart of save_handler, with the same four cases in the same order. The fetch hooks are
// tested separately from the store hooks, so each direction needs its own.
void restore_handler(const uint8_t* line) {
    FormReader f = form_of(line);
    const ClauseReader& r = f.clauses();
    WindowSystem& ws = command_windows();
    if (f.object() == kObjectScreen) {
        if (!r.has(form::kImageVariable)) {
            ws.restore_screen();
            return;
        }
        ScreenImageVariableHooks& h = screen_image_variable_hooks();
        if (!h.fetch) raise_error(err::FEATURE_NOT_AVAILABLE);
        ws.restore_screen_image(h.fetch(std::string(r.text(form::kImageVariable))));
        return;
    }
    if (std::optional<std::string> field = memo_field_at(r, form::kFileTarget)) {
        const MemoFieldHooks& h = memo_field_hooks();
        if (!h.fetch) raise_error(err::FEATURE_NOT_AVAILABLE);
        const std::string bytes = h.fetch(*field);
        // A memo field holds the same bytes as a window file, so it goes through the same reading
        // and checking.
        ws.restore_window_bytes(names_at(r, form::kFileNames), r.has(form::kFileAll),
                                std::vector<uint8_t>(bytes.begin(), bytes.end()));
        return;
    }
    ws.restore_window_file(names_at(r, form::kFileNames), r.has(form::kFileAll), file_name_at(r, form::kFileTarget));
}

// ----- the functions --------------------------------------------------------

std::optional<std::string> optional_name(expr::CallArgs& a) {
    // The missing argument is kept apart from an empty string, because require_window and the
    // WindowSystem methods receive the optional itself.
    if (a.count() == 0) return std::nullopt;
    return std::string(a.string_arg(0));
}

// A window named by a function must exist.
void require_window(const std::optional<std::string>& name) {
    // A missing or blank name passes without a lookup and is left to the function that asked. For
    // any other name only the lookup's error matters; the handle is dropped.
    if (name && name->find_first_not_of(' ') != std::string::npos) command_windows().lookup_window(*name);
}

void set_number(expr::CallArgs& a, int n) { a.result() = expr::Value::integer(n); }
void set_logical(expr::CallArgs& a, bool b) { a.result() = expr::Value::logical(b); }

// The output window whose cursor ROW() and COL() report; none in plain
// mode, where output goes to standard output and not to the window.
Window* output_window() {
    if (console_plain()) return nullptr;
    // There may be no console window system at all, in which case ROW() and COL() use their
    // fallbacks.
    WindowSystem* ws = console_windows();
    return ws ? ws->output_window() : nullptr;
}

expr::FunctionList window_functions() {
    expr::FunctionList fns;
    using expr::CallArgs;
    fns.add("ROW", [](CallArgs& a) {
        Window* w = output_window();
        // Without an output window the row is 0; no row is asked from the console stream.
        a.result().set_integer(w ? w->cur_row : 0, 10);
    });
    fns.add("COL", [](CallArgs& a) {
        Window* w = output_window();
        listings::OutputSink* console = listings::output_sink(listings::Stream::Console);
        // In plain mode the column comes from the console stream, and is 0 when there is no stream
        // either.
        a.result().set_integer(w ? w->cur_col : console ? console->column() : 0, 10);
    });
    // The pattern for the functions with an optional window name: read it, stop if it names an
    // unknown window, then pass the optional on so that the method can choose the window when none
    // was named.
    fns.add("WROWS", [](CallArgs& a) {
        auto n = optional_name(a);
        require_window(n);
        set_number(a, command_windows().wrows(n));
    });
    fns.add("WCOLS", [](CallArgs& a) {
        auto n = optional_name(a);
        require_window(n);
        set_number(a, command_windows().wcols(n));
    });
    fns.add("WLROW", [](CallArgs& a) {
        auto n = optional_name(a);
        require_window(n);
        set_number(a, command_windows().wlrow(n));
    });
    fns.add("WLCOL", [](CallArgs& a) {
        auto n = optional_name(a);
        require_window(n);
        set_number(a, command_windows().wlcol(n));
    });
    fns.add("WEXIST", [](CallArgs& a) {
        // The name is not checked with require_window, since asking about a window that does not
        // exist is a proper use of this function.
        set_logical(a, command_windows().wexist(std::string(a.string_arg(0))));
    });
    fns.add("WVISIBLE", [](CallArgs& a) {
        // Also leaves out require_window, so an unknown name goes to wvisible instead of being
        // raised here.
        set_logical(a, command_windows().wvisible(std::string(a.string_arg(0))));
    });
    // With a name: whether that window is the one asked for; without: the
    // name of that window (empty for the screen).
    auto name_or_test = [](std::string (WindowSystem::*get)() const,
                           bool (WindowSystem::*test)(const std::string&) const) {
        // The two method pointers are captured by value because the returned function is called
        // long after name_or_test has ended. The window system is looked up at each call, so a
        // later set_command_windows takes effect.
        return [get, test](CallArgs& a) {
            WindowSystem& ws = command_windows();
            if (a.count() == 0) a.set_string((ws.*get)());
            else set_logical(a, (ws.*test)(std::string(a.string_arg(0))));
        };
    };
    // The same method name is given twice on purpose: the parameter types of name_or_test pick the
    // overload without arguments first and the one taking a name second.
    fns.add("WONTOP", name_or_test(&WindowSystem::wontop, &WindowSystem::wontop));
    fns.add("WOUTPUT", name_or_test(&WindowSystem::woutput, &WindowSystem::woutput));
    fns.add("WLAST", name_or_test(&WindowSystem::wlast, &WindowSystem::wlast));
    fns.add("WPARENT", [](CallArgs& a) {
        auto n = optional_name(a);
        require_window(n);
        a.set_string(command_windows().wparent(n));
    });
    // WCHILD(): the number of children of the output window (of the
    // screen: the top-level user windows); WCHILD(n): the name of its n-th
    // child from the bottom of the stack, 0 first; WCHILD(name) and
    // WCHILD(name, n) the same for that window.
    fns.add("WCHILD", [](CallArgs& a) {
        WindowSystem& ws = command_windows();
        std::optional<std::string> name;
        // Means that no number was given. The range passed to int_arg starts at 0, so a program
        // cannot supply -1 itself.
        int index = -1;
        for (int i = 0; i < a.count(); ++i) {
            // Arguments are told apart by type, not by position, so WCHILD(2, "MAIN") does the
            // same as WCHILD("MAIN", 2).
            if (a[i].is_string()) name = std::string(a.string_arg(i));
            else index = a.int_arg(i, 0, 0x7FFFFFFF, err::ILLEGAL_VALUE);
        }
        if (name) require_window(name);
        else if (ws.output_window() != ws.screen_window()) name = ws.output_window()->name;
        // A blank name is treated as no name at all, which asks for the screen's top-level
        // windows. This comes after the default above, so a blank does not fall back to the output
        // window.
        if (name && name->find_first_not_of(' ') == std::string::npos) name.reset();
        // The result changes type with the arguments: a number when counting, a string when a
        // child was asked for by index.
        if (index < 0) set_number(a, ws.wchild_count(name));
        else a.set_string(ws.wchild(name, index));
    });
    fns.add("WTITLE", [](CallArgs& a) {
        auto n = optional_name(a);
        require_window(n);
        a.set_string(command_windows().wtitle(n));
    });
    fns.add("WBORDER", [](CallArgs& a) {
        auto n = optional_name(a);
        require_window(n);
        set_logical(a, command_windows().wborder(n));
    });
    fns.add("SROWS", [](CallArgs& a) { set_number(a, command_windows().srows()); });
    fns.add("SCOLS", [](CallArgs& a) { set_number(a, command_windows().scols()); });
    fns.add("ISCOLOR", [](CallArgs& a) { set_logical(a, command_windows().iscolor()); });
    return fns;
}

}  // namespace

// Looked up anew at each call and not to be cached by callers. It either returns a window system
// or raises an error, so the handlers use the result without a test.
WindowSystem& command_windows() {
    if (WindowSystem* ws = screen_state().command_windows) return *ws;
    WindowSystem* ws = console_windows();
    if (!ws) raise_error(err::FEATURE_NOT_AVAILABLE);
    return *ws;
}

// A null pointer brings back the console's window system. Only the pointer is kept, so the object
// must stay alive for as long as it is set here.
void set_command_windows(WindowSystem* ws) { screen_state().command_windows = ws; }

// Returns a reference to the shared screen state, so hooks assigned through it are the ones SAVE
// SCREEN and RESTORE SCREEN see.
ScreenImageVariableHooks& screen_image_variable_hooks() { return screen_state().screen_image_variables; }

const Module& window_module() {
    // Built on the first call and shared from then on; the language runs the initialiser only
    // once. A new window verb needs an entry in this table to be reached.
    static const Module m = [] {
        Module m;
        m.name = "windows";
        m.verbs = {
            {verb::DEFINE, define_handler},     {verb::ACTIVATE, activate_handler},
            {verb::DEACTIVATE, deactivate_handler}, {verb::SHOW, show_handler},
            {verb::HIDE, hide_handler},         {verb::RELEASE, release_handler},
            {verb::CLEAR, clear_handler},       {verb::MOVE, move_handler},
            {verb::SIZE, size_handler},         {verb::ZOOM, zoom_handler},
            {verb::SAVE, save_handler},         {verb::RESTORE, restore_handler},
        };
        m.functions = window_functions();
        return m;
    }();
    return m;
}

void install_window_commands() { install_module(window_module()); }

// Turns configuration text into a border: a keyword in any case, or a list such as 205, '*'. Any
// item that fits neither form raises a syntax error.
BorderString border_from_text(const WindowSystem& ws, const std::string& text) {
    std::string word = platform::trim(platform::upper_ascii(text));
    for (const char* k : {"SINGLE", "DOUBLE", "PANEL", "NONE", "SYSTEM"})
        if (word == k) return ws.border_keyword(word);
    // A list: numbers or one-character strings, separated by commas.
    std::vector<BorderItem> items;
    std::size_t p = 0;
    // The test is <= so that an empty last item is still seen: "1," leaves p at the end of the
    // text, and the empty item is refused. An empty text is refused in the same way.
    while (p <= text.size()) {
        std::size_t comma = p;
        char quote = 0;
        // A comma inside quotes does not end the item, so ',' can itself be a border character.
        while (comma < text.size() && (quote || text[comma] != ',')) {
            char ch = text[comma];
            if (quote && ch == quote) quote = 0;
            else if (!quote && (ch == '"' || ch == '\'')) quote = ch;
            ++comma;
        }
        std::string item = text.substr(p, comma - p);
        // Only blanks outside the quotes go, so ' ' keeps its blank.
        item = platform::trim(item);
        BorderItem it;
        // Quote, one character and the same quote again make exactly 3; longer or empty strings
        // are not accepted.
        if (item.size() == 3 && (item[0] == '"' || item[0] == '\'') && item[2] == item[0]) {
            it.text = item.substr(1, 1);
        } else if (!item.empty() && std::all_of(item.begin(), item.end(),
                                                [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)); })) {
            it.is_number = true;
            it.number = std::stod(item);
        } else {
            raise_error(err::SYNTAX_ERROR);
        }
        items.push_back(it);
        if (comma >= text.size()) break;
        p = comma + 1;
    }
    return border_from_list(items);
}

// Brings the settings to the console's window system, not to one set through set_command_windows,
// and does nothing when there is none.
void apply_window_configuration() {
    WindowSystem* ws = console_windows();
    if (!ws) return;
    const Settings& s = settings();
    ws->set_shadows(s.shadows);
    ws->set_blink(s.blink);
    // Each setting runs in its own call, so one that raises a language error is dropped while
    // those after it are still applied.
    auto quietly = [](auto&& step) {
        try {
            step();
        } catch (const TarnicError&) {
            // A faulty configuration value changes nothing more.
        }
    };
    // The text is parsed inside the step, so a syntax error from border_from_text is caught too
    // and the former default border remains.
    if (!s.border.empty()) quietly([&] { ws->set_default_border(border_from_text(*ws, s.border)); });
    for (const auto& [area, list] : s.color_lines) {
        // The bindings are captured through named references because C++17 does not let a lambda
        // capture structured bindings directly.
        quietly([&, &area = area, &list = list] {
            // An empty area sets the general colours, "SCHEME 3" sets scheme 3 from the number
            // after the 7 characters of the prefix, and any other text is taken as the name of an
            // area.
            if (area.empty()) ws->set_color_to(list);
            else if (area.rfind("SCHEME ", 0) == 0) ws->set_color_of_scheme(std::stoi(area.substr(7)), std::nullopt, list);
            else ws->set_color_of(area, list);
        });
    }
    // The screen and the windows already on it take the new colours.
    for (WindowHandle w : ws->window_list())
        if (w->scheme_no != -1) w->text_attr = ws->pair_attr(w, 1);
    // Drawn once, after the attributes are renewed. Windows whose scheme_no is -1 were passed over
    // by the loop and keep their text attribute.
    ws->redraw_all();
}

}  // namespace tarnic::ui
