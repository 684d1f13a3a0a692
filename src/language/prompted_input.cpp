// WAIT, ACCEPT, INPUT and KEYBOARD: a program talks to the user without a
// form. Keys come from the one input pipeline; text goes to the output.
#include "language/prompted_input.h"

#include <algorithm>
#include <cmath>

#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "language/dispatch.h"
#include "language/errors.h"
#include "language/clause_codes.h"
#include "language/interpreter.h"
#include "language/interpreter_verbs.h"
#include "language/keyboard_functions.h"
#include "language/module.h"
#include "language/variables.h"
#include "language/verbs.h"
#include "listings/output.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "startup/console.h"
#include "startup/resources.h"
#include "startup/settings.h"
#include "ui/screen_state.h"
#include "ui/window_keys.h"
#include "ui/windows.h"

namespace tarnic::interp {

using expr::Value;

namespace {

// The clauses of the prompted-input commands.
struct Prompt {
    // Tells a missing prompt from an empty string: WAIT falls back on its default text for the
    // first and shows nothing for the second.
    bool has_prompt = false;
    Value prompt;
    std::string to;
    bool window = false, nowait = false, clear = false, plain = false, has_timeout = false;
    Value timeout;
};

// Positions of WAIT's template.
enum WaitClause { kWaitTo, kWaitWindow, kWaitNoWait, kWaitClear, kWaitTimeout, kWaitPrompt };

// WAIT: the prompt is evaluated before the timeout.
Prompt read_wait(const uint8_t* line) {
    ClauseReader r(line);
    Prompt p;
    if (r.has(kWaitPrompt)) {
        p.has_prompt = true;
        p.prompt = evaluate_clause(r, kWaitPrompt);
    }
    if (r.has(kWaitTimeout)) {
        p.has_timeout = true;
        p.timeout = evaluate_clause(r, kWaitTimeout);
    }
    if (r.has(kWaitTo)) p.to = std::string(r.text(kWaitTo));
    p.window = r.has(kWaitWindow);
    p.nowait = r.has(kWaitNoWait);
    p.clear = r.has(kWaitClear);
    return p;
}

// ACCEPT and INPUT: [prompt] TO name.
Prompt read_prompt_to(const uint8_t* line) {
    ClauseReader r(line);
    Prompt p;
    p.to = std::string(r.text(0));
    if (r.expression(0)) {
        p.has_prompt = true;
        p.prompt = evaluate_clause(r, 0);
    }
    return p;
}

// KEYBOARD: [CLEAR] [text] [PLAIN].
Prompt read_keys(const uint8_t* line) {
    ClauseReader r(line);
    Prompt p;
    p.clear = r.has(0) && *r.clause(0) == clause::byte_of(clause::CLEAR);
    if (r.expression(0)) {
        p.has_prompt = true;
        p.prompt = evaluate_clause(r, 0);
    }
    p.plain = r.has(1);
    return p;
}

void store(const std::string& name, const Value& v) { vars::variables().assign(vars::names().intern(name), v); }

std::string prompt_text(const Prompt& p) {
    if (!p.has_prompt) return {};
    if (!p.prompt.is_string()) raise_error(err::DATA_TYPE_MISMATCH);
    return std::string(p.prompt.text());
}

// The wait window: a framed box in the dialog colours at the top right of
// the screen, holding the prompt word-wrapped to at most half the screen's
// width. A window of WAIT ... WINDOW NOWAIT stays until the next key is
// taken, the next WAIT, or WAIT CLEAR.
// Marks our window, so that a stale handle is never taken for it.
int g_wait_mark = 0;

ui::WindowHandle live_wait_window() {
    ui::WindowSystem* ws = console_windows();
    if (!screen_state().wait_window || ws != screen_state().wait_windows || !ws->alive(screen_state().wait_window) || screen_state().wait_window->type_data != &g_wait_mark) {
        screen_state().wait_window = nullptr;
        return nullptr;
    }
    return screen_state().wait_window;
}

void remove_wait_window() {
    platform::input().set_key_hook(nullptr);
    if (ui::WindowHandle w = live_wait_window()) {
        screen_state().wait_windows->release_window(w);
        console_flush();
    }
    screen_state().wait_window = nullptr;
    screen_state().wait_windows = nullptr;
}

void show_wait_window(ui::WindowSystem& ws, const std::string& text) {
    int cols = ws.cols(), rows = ws.rows();
    std::vector<std::string> lines = wait_window_lines(text, std::max(8, cols / 2 - 4), std::max(1, rows - 4));
    std::size_t longest = 1;
    for (const auto& l : lines) longest = std::max(longest, l.size());
    int width = int(longest) + 4;  // the frame and a blank on each side
    int height = int(lines.size()) + 2;
    int left = std::max(0, cols - width - 2);  // room for the shadow
    screen_state().wait_window = ws.create_dialog_window(1, left, height, width, false);
    screen_state().wait_window->type_data = &g_wait_mark;
    screen_state().wait_windows = &ws;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ws.set_cursor(screen_state().wait_window, int(i), 1);
        ws.put_string(screen_state().wait_window, lines[i]);
    }
    ws.show(screen_state().wait_window);
}

// Moves the wait window by (dr, dc), keeping it on the screen.
void move_wait_window(ui::WindowSystem& ws, int dr, int dc) {
    ui::WindowHandle w = live_wait_window();
    if (!w) return;
    // The step is cut to the room left on that side: a box at row 1 can rise by 1 at most, and one
    // at column 38 and 40 wide can go right by 80 - 78 = 2.
    dr = std::clamp(dr, -w->top, ws.rows() - (w->top + w->height));
    dc = std::clamp(dc, -w->left, ws.cols() - (w->left + w->width));
    ws.move_by(w, dr, dc);
    console_flush();
}

bool on_frame(ui::WindowHandle w, int row, int col) {
    ui::Rect o = w->outer(), i = w->interior();
    bool inside = row >= o.top && row < o.bottom && col >= o.left && col < o.right;
    bool interior = row >= i.top && row < i.bottom && col >= i.left && col < i.right;
    return inside && !interior;
}

// Ticks left before `deadline` (-1: no deadline), at least 0.
int64_t ticks_left(int64_t deadline) {
    if (deadline < 0) return -1;
    return std::max<int64_t>(0, deadline - int64_t(platform::ticks()));
}

// Waits while a mouse button is held; with `drag`, the wait window follows
// the mouse. Keys that come meanwhile stay in the type-ahead.
void while_button_held(ui::WindowSystem* ws, bool drag) {
    auto& in = platform::input();
    int row = in.mouse_state().row, col = in.mouse_state().col;
    std::vector<KeyCode> keys;
    while (in.mouse_state().buttons != 0 && !in.end_of_input()) {
        KeyCode k = in.wait_key(1);
        // Held back until the button is up: put back at once, the same key could be handed out
        // again by the next wait_key.
        if (k != kKeyNone && !is_mouse_key(k)) keys.push_back(k);
        const auto& m = in.mouse_state();
        if (drag && ws && (m.row != row || m.col != col)) {
            move_wait_window(*ws, m.row - row, m.col - col);
            row = m.row;
            col = m.col;
        }
    }
    in.stuff_keys(keys);
}

// The key that ends the wait; kKeyNone when the deadline passed (or the
// input ended). `ws` is set while a wait window is shown.
KeyCode wait_for_key(ui::WindowSystem* ws, int64_t timeout) {
    auto& in = platform::input();
    // One absolute deadline covers the whole wait, so moving or dragging the window does not
    // restart the time.
    int64_t deadline = timeout < 0 ? -1 : int64_t(platform::ticks()) + timeout;
    for (;;) {
        KeyCode key = in.wait_key(ticks_left(deadline));
        if (key == kKeyNone) return key;
        KeyCode bare = KeyCode(key & ~kPlainKey);
        ui::WindowHandle w = ws ? live_wait_window() : nullptr;
        if (w && ui::normalise_key(bare) == ui::kKeyMoveWindow) {
            // The arrows move the window until Enter, Esc or Ctrl+F7.
            for (;;) {
                KeyCode k = in.wait_key(ticks_left(deadline));
                if (k == kKeyNone) return k;
                KeyCode kb = KeyCode(k & ~kPlainKey);
                int dr = kb == kKeyUp ? -1 : kb == kKeyDown ? 1 : 0;
                int dc = kb == kKeyLeft ? -1 : kb == kKeyRight ? 1 : 0;
                if (dr || dc) {
                    move_wait_window(*ws, dr, dc);
                    continue;
                }
                // Enter, Esc and Ctrl+F7 end the move; other keys mean nothing.
                if (!ui::window_move_key(*ws, w, kb)) break;
            }
            continue;
        }
        if (is_mouse_key(bare)) {
            const platform::MouseEvent& m = in.last_mouse();
            // A press on the frame drags the window and the wait goes on. Any other press counts
            // as Enter (13), returned after the button is up; mouse keys met until then are
            // dropped.
            if (w && on_frame(w, m.row, m.col)) {
                while_button_held(ws, true);
                continue;
            }
            while_button_held(nullptr, false);
            return 13;
        }
        return key;
    }
}

void wait(const uint8_t* line) {
    Prompt p = read_wait(line);
    // A wait window left by WAIT ... NOWAIT goes before anything else.
    remove_wait_window();
    if (p.clear && !p.has_prompt && !p.window && p.to.empty() && !p.has_timeout) return;  // WAIT CLEAR
    std::string text = p.has_prompt ? prompt_text(p) : std::string(resident_text(37));
    bool show = !text.empty();
    int64_t timeout = -1;
    if (p.has_timeout) {
        if (!p.timeout.is_numeric()) raise_error(err::NOT_NUMERIC_EXPRESSION);
        timeout = platform::wait_ticks_of_seconds(p.timeout.as_double(), false);
    }
    // Plain mode has no screen: the prompt goes to the output as without
    // WINDOW.
    ui::WindowSystem* ws = console_plain() ? nullptr : console_windows();
    bool in_window = p.window && show && ws;
    if (in_window) {
        show_wait_window(*ws, text);
    } else if (show) {
        listings::output_new_line();
        listings::output_write(text);
    }
    console_flush();
    KeyCode key = 13;
    if (!(p.window && p.nowait)) {
        try {
            key = wait_for_key(in_window ? ws : nullptr, timeout);
        } catch (...) {
            remove_wait_window();
            throw;
        }
        remove_wait_window();
    } else if (in_window) {
        platform::input().set_key_hook([] { remove_wait_window(); });
    }
    KeyCode bare = KeyCode(key & ~kPlainKey);
    bool escape = bare == kKeyEsc && settings().escape;
    int code = bare;
    if (bare >= 0x13B && bare <= 0x144) code = (0x13B - bare) & 0xFF;
    std::string result;
    if (code >= 32 && code <= 255) result = std::string(1, char(code));
    if (show && !in_window && !p.window && !result.empty()) listings::output_write(result);
    console_flush();
    if (!p.to.empty()) store(p.to, Value::string(result));
    if (escape) interrupt();
}

void accept(const uint8_t* line) {
    Prompt p = read_prompt_to(line);
    std::string text = prompt_text(p);
    listings::output_new_line();
    if (!text.empty()) listings::output_write(text);
    console_flush();
    std::string answer;
    bool escaped = false;
    line_input(answer, 256, escaped);
    if (!answer.empty() && answer.back() == '\n') answer.pop_back();
    store(p.to, Value::string(escaped ? std::string() : answer));
    if (escaped) interrupt();
}

void input(const uint8_t* line) {
    Prompt p = read_prompt_to(line);
    std::string text = prompt_text(p);
    listings::output_new_line();
    for (;;) {
        if (!text.empty()) listings::output_write(text);
        console_flush();
        std::string answer;
        bool escaped = false;
        line_input(answer, 256, escaped);
        if (escaped) return interrupt();
        if (!answer.empty() && answer.back() == '\n') answer.pop_back();
        if (answer.find_first_not_of(" \t") == std::string::npos) {
            if (platform::input().end_of_input()) return;
            continue;
        }
        std::vector<uint8_t> code;
        Value v;
        int error = -expr::compile_text(answer, code);
        if (error <= 0) {
            error = with_error_frame([&] { v = expr::evaluator().evaluate(code); });
            if (!error && (v.type() == expr::Type::R || v.type() == expr::Type::M)) error = err::DATA_TYPE_MISMATCH;
        }
        if (error > 0) {
            listings::output_new_line();
            listings::output_write(error_message(error));
            listings::output_new_line();
            listings::output_write(answer);
            listings::output_new_line();
            if (platform::input().end_of_input()) return;
            continue;
        }
        if (v.type() == expr::Type::H) v.make_short();
        store(p.to, v);
        return;
    }
}

void keyboard(const uint8_t* line) {
    Prompt p = read_keys(line);
    if (p.clear) platform::input().clear_typeahead();
    if (!p.has_prompt) {
        if (p.clear) return;
        raise_error(err::SYNTAX_ERROR);
    }
    if (!p.prompt.is_string()) raise_error(err::DATA_TYPE_MISMATCH);
    platform::input().stuff_text(p.prompt.text(), p.plain);
}

}  // namespace

// Breaks at the last blank that leaves at most `width` characters, or inside a word when there is
// none. Empty paragraphs become blank lines, except at the end, and lines beyond `max_lines` are
// dropped. Empty text gives one empty line.
std::vector<std::string> wait_window_lines(const std::string& text, int width, int max_lines) {
    std::vector<std::string> out;
    std::size_t w = std::size_t(std::max(1, width));
    std::size_t pos = 0;
    while (pos <= text.size()) {
        // One paragraph, ended by CR, LF or CR LF.
        std::size_t end = text.find_first_of("\r\n", pos);
        std::string para = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        do {
            if (para.size() <= w) {
                out.push_back(para);
                break;
            }
            // The search starts at index w, since a blank just past a full line is a valid break:
            // with width 5, "hello world" is cut at index 5 into hello and world.
            std::size_t cut = para.rfind(' ', w);
            if (cut == std::string::npos || cut == 0) cut = w;  // a word too long for a line
            out.push_back(para.substr(0, cut));
            std::size_t next = para.find_first_not_of(' ', cut);
            para = next == std::string::npos ? std::string() : para.substr(next);
        } while (!para.empty());
        if (end == std::string::npos) break;
        pos = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    while (out.size() > 1 && out.back().empty()) out.pop_back();
    if (out.size() > std::size_t(max_lines)) out.resize(std::size_t(max_lines));
    return out;
}

// Whichever way the input ends, `buffer` ends in a newline, which the callers take off. At most
// size - 1 characters precede it, so `size` has to be at least 1. `escaped` is set only by Esc
// outside plain mode with the escape setting on; with the setting off, Esc just gives an empty
// line.
int line_input(std::string& buffer, std::size_t size, bool& escaped) {
    escaped = false;
    buffer.clear();
    auto& in = platform::input();
    if (console_plain()) {
        platform::LineResult r = in.read_line(size - 1);
        buffer = r.text;
        if (!buffer.empty()) listings::output_write(buffer);
        listings::output_new_line();
        buffer += '\n';
        return 13;
    }
    for (;;) {
        KeyCode k = in.wait_key();
        if (k == kKeyNone) break;  // the end of input
        if (k == 13) {
            listings::output_new_line();
            break;
        }
        if (k == kKeyEsc) {
            escaped = settings().escape;
            buffer.clear();
            break;
        }
        if (k == 0x19 || k == 0x2000 + 'Y') {  // Ctrl+Y
            buffer.clear();
            break;
        }
        if (k == 0x182) {
            buffer.clear();
            continue;
        }
        // Tested before the printable range below, because 0x7F is 127 and would otherwise be
        // stored as a character.
        if (k == 8 || k == 0x14B || k == 0x13 || k == 0x7F || k == 0x180 || k == 0x181) {
            if (!buffer.empty()) buffer.pop_back();
            continue;
        }
        if (k >= 32 && k <= 255 && buffer.size() < size - 1) {
            buffer += char(k);
            listings::output_write(std::string(1, char(k)));
            console_flush();
        }
        // control characters and other keys are ignored
    }
    buffer += '\n';
    return 13;
}

const Module& prompted_input_module() {
    static const Module m = [] {
        Module m;
        m.name = "prompted input";
        m.verbs = {{verb::WAIT, wait}, {verb::ACCEPT, accept}, {verb::INPUT, input}, {verb::KEYBOARD, keyboard}};
        m.functions = keyboard_functions();
        return m;
    }();
    return m;
}

}  // namespace tarnic::interp
