// WAIT, ACCEPT, INPUT and KEYBOARD: a program talks to the user without a
// form. Keys come from the one input pipeline; text goes to the output.
#include <cmath>

#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "language/dispatch.h"
#include "language/errors.h"
#include "language/interpreter.h"
#include "language/variables.h"
#include "listings/output.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "startup/console.h"
#include "startup/resources.h"
#include "startup/settings.h"

namespace tarnic::interp {

using expr::Value;

namespace {

enum : uint8_t { vAccept = 5, vInput = 39, vWait = 82, vKeyboard = 92 };

bool keyword(const Token& t, std::string_view kw) {
    if (t.kind != kTokWord) return false;
    std::string_view w = t.view();
    if (w == kw) return true;
    return w.size() >= 4 && w.size() < kw.size() && kw.substr(0, w.size()) == w;
}

std::string kept(const uint8_t* line) {
    ClauseReader r(line);
    for (std::size_t i = 0; i < r.positions(); ++i)
        if (r.kind(i) == kClauseKeptText && r.has(i)) return std::string(r.text(i));
    return {};
}

// The clauses of the prompted-input commands, read from their text.
struct Prompt {
    bool has_prompt = false;
    Value prompt;
    std::string to;
    bool window = false, nowait = false, clear = false, plain = false, has_timeout = false;
    Value timeout;
};

Value evaluate_code(const std::vector<uint8_t>& code) { return expr::evaluator().evaluate(code); }

Prompt parse(std::string_view text, bool wait_clauses) {
    Prompt p;
    Scanner sc(text);
    auto is_clause = [&](const Token& t) {
        return keyword(t, "TO") || (wait_clauses && (keyword(t, "WINDOW") || keyword(t, "NOWAIT") ||
                                                      keyword(t, "CLEAR") || keyword(t, "TIMEOUT") ||
                                                      keyword(t, "PLAIN")));
    };
    if (sc.look().kind != kTokEnd && !is_clause(sc.look())) {
        std::vector<uint8_t> code;
        int n = expr::compile_expression(sc, code);
        if (n < 0) raise_error(-n);
        if (n > 0) {
            p.has_prompt = true;
            p.prompt = evaluate_code(code);
        }
    }
    while (sc.look().kind != kTokEnd) {
        const Token& t = sc.look();
        if (keyword(t, "TO")) {
            sc.consume();
            const Token& name = sc.look();
            if (name.kind != kTokWord) raise_error(200);
            p.to = std::string(name.view());
            sc.consume();
        } else if (wait_clauses && keyword(t, "WINDOW")) {
            p.window = true;
            sc.consume();
        } else if (wait_clauses && keyword(t, "NOWAIT")) {
            p.nowait = true;
            sc.consume();
        } else if (wait_clauses && keyword(t, "CLEAR")) {
            p.clear = true;
            sc.consume();
        } else if (wait_clauses && keyword(t, "PLAIN")) {
            p.plain = true;
            sc.consume();
        } else if (wait_clauses && keyword(t, "TIMEOUT")) {
            sc.consume();
            std::vector<uint8_t> code;
            int n = expr::compile_expression(sc, code);
            if (n < 0) raise_error(-n);
            if (n == 0) raise_error(200);
            p.has_timeout = true;
            p.timeout = evaluate_code(code);
        } else {
            raise_error(200);
        }
    }
    return p;
}

void store(const std::string& name, const Value& v) { vars::variables().assign(vars::names().intern(name), v); }

std::string prompt_text(const Prompt& p) {
    if (!p.has_prompt) return {};
    if (!p.prompt.is_string()) raise_error(302);
    return std::string(p.prompt.text());
}

void wait(const uint8_t* line) {
    Prompt p = parse(kept(line), true);
    std::string text = p.has_prompt ? prompt_text(p) : std::string(resident_text(37));
    bool show = !text.empty();
    int64_t timeout = -1;
    if (p.has_timeout) {
        if (!p.timeout.is_numeric()) raise_error(128);
        timeout = int64_t(std::llround(p.timeout.as_double() * 18.2064819336));
        if (timeout < 0) timeout = 0;
    }
    if (show) {
        listings::output_new_line();
        listings::output_write(text);
    }
    console_flush();
    KeyCode key = 13;
    auto& in = platform::input();
    if (!(p.window && p.nowait)) {
        for (;;) {
            key = in.wait_key(timeout);
            if (key == kKeyNone) break;
            if (p.window && key == 0x164) continue;  // Ctrl+F7 moves the wait window
            break;
        }
    }
    bool escape = key == kKeyEsc && settings().escape;
    int code = key;
    if (key >= 0x13B && key <= 0x144) code = (0x13B - key) & 0xFF;
    std::string result;
    if (code >= 32 && code <= 255) result = std::string(1, char(code));
    if (show && !p.window && !result.empty()) listings::output_write(result);
    console_flush();
    if (!p.to.empty()) store(p.to, Value::string(result));
    if (escape) interrupt();
}

void accept(const uint8_t* line) {
    Prompt p = parse(kept(line), false);
    if (p.to.empty()) raise_error(200);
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
    Prompt p = parse(kept(line), false);
    if (p.to.empty()) raise_error(200);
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
            if (!error && (v.type() == expr::Type::R || v.type() == expr::Type::M)) error = 302;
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
    Prompt p = parse(kept(line), true);
    if (p.clear) platform::input().clear_typeahead();
    if (!p.has_prompt) {
        if (p.clear) return;
        raise_error(200);
    }
    if (!p.prompt.is_string()) raise_error(302);
    platform::input().stuff_text(p.prompt.text(), p.plain);
}

}  // namespace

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

void install_prompted_input() {
    register_verb_handler(vWait, wait);
    register_verb_handler(vAccept, accept);
    register_verb_handler(vInput, input);
    register_verb_handler(vKeyboard, keyboard);
}

}  // namespace tarnic::interp
