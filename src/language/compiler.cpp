/*
 * Compiles one source line into a verb byte, clause bytes and an end byte, appended to the
 * caller's sink. compile_line() picks the route: text line, comment, verb with clauses, bare
 * number or assignment. A verb's clauses go to parse_clause_list(), which accepts them in any
 * order on the line and writes them in template order. The steps share one Scanner, which is set
 * back when a look ahead or a trial parse comes to nothing. Errors travel as negative numbers, and
 * compile_line() then cuts the sink back to its old length.
 */
#include "language/compiler.h"

#include <vector>

#include "language/errors.h"
#include "language/keywords.h"

namespace tarnic {

namespace {

// Finds the extent of an assignment target starting at `p`: a name,
// optionally an alias (name. or name->) and a name, and optionally one
// bracketed or parenthesised group of subscripts. Returns the end, or
// npos when no target starts there.
std::size_t target_extent(std::string_view s, std::size_t p) {
    auto is_word = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    };
    auto skip_blanks = [&](std::size_t q) {
        while (q < s.size() && (s[q] == ' ' || s[q] == '\t')) ++q;
        return q;
    };
    auto word_end = [&](std::size_t q) {
        if (q >= s.size() || !(is_word(s[q]) && !(s[q] >= '0' && s[q] <= '9'))) return std::string_view::npos;
        while (q < s.size() && is_word(s[q])) ++q;
        return q;
    };
    std::size_t q = word_end(skip_blanks(p));
    if (q == std::string_view::npos) return q;
    std::size_t r = skip_blanks(q);
    if (r + 1 < s.size() && s[r] == '-' && s[r + 1] == '>') {
        q = word_end(skip_blanks(r + 2));
    } else if (r < s.size() && s[r] == '.' && r + 1 < s.size() && is_word(s[r + 1])) {
        q = word_end(r + 1);
    }
    if (q == std::string_view::npos) return q;
    r = skip_blanks(q);
    if (r < s.size() && (s[r] == '(' || s[r] == '[')) {
        // Brackets of both kinds share one count, and those inside a quoted string are skipped: in
        // A(")") the first ) is text and the extent is 6.
        int depth = 0;
        char quote = 0;
        for (std::size_t i = r; i < s.size(); ++i) {
            char c = s[i];
            if (quote) {
                if (c == quote) quote = 0;
                continue;
            }
            if (c == '"' || c == '\'') quote = c;
            else if (c == '(' || c == '[') ++depth;
            else if ((c == ')' || c == ']') && --depth == 0) return i + 1;
        }
        return std::string_view::npos;
    }
    return q;
}

// Compiles target and value as two expressions after the ASSIGN byte. Returns 0, not a length, on
// success; on failure the bytes already written stay in `out`, and the caller must cut them off.
int compile_assignment(Scanner& s, ByteSink& out) {
    std::size_t start = s.token().kind == kTokConsumed ? s.position() : s.token().start;
    std::size_t end = target_extent(s.line(), start);
    if (end == std::string_view::npos) return -err::SYNTAX_ERROR;
    // The target gets a scanner that stops at its end, so compile_expression() cannot run on into
    // the = and the value. Offsets are those of the full line: for A(1) = 2 the prefix is A(1),
    // and the main scanner goes on from position 4.
    Scanner target(s.line().substr(0, end), start);
    out.put(verb::ASSIGN);
    int n = compile_expression(target, out);
    if (n < 0) return -err::SYNTAX_ERROR;
    if (n == 0 || target.look().kind != kTokEnd) return -err::UNRECOGNIZED_VERB;
    s.set_position(end);
    if (!s.look().is_op("=")) return -err::UNRECOGNIZED_VERB;
    s.consume();
    n = compile_expression(s, out);
    if (n <= 0) return -err::SYNTAX_ERROR;
    if (s.look().kind != kTokEnd) return -err::SYNTAX_ERROR;
    return 0;
}

}  // namespace

int parse_clauses(Scanner& s, ByteSink& out, const VerbTemplate& tmpl, CompileState& state,
                  bool stop_at_unknown) {
    return parse_clause_list(s, out, template_kinds(tmpl.clauses), tmpl.required, state, stop_at_unknown);
}

// Works by trial: each pass offers the current token to the unfilled positions in order, and the
// first that accepts it keeps the bytes in its own buffer. Nothing reaches `out` until all checks
// have passed, so a failure leaves it unchanged.
int parse_clause_list(Scanner& s, ByteSink& out, const std::vector<uint16_t>& kinds, uint32_t required,
                      CompileState& state, bool stop_at_unknown) {
    std::vector<ByteSink> held(kinds.size());
    std::vector<bool> filled(kinds.size(), false);
    std::size_t verb_end = s.token().kind == kTokConsumed ? s.position() : s.token().start;

    // Returns 1 when position i took the clause, 0 when it did not and the scanner is back where
    // it was, or a negative error.
    auto try_position = [&](std::size_t i) -> int {
        const ClauseInfo* info = clause_info(kinds[i]);
        if (!info) return 0;
        const Token& t = s.look();
        std::size_t restart = t.kind == kTokConsumed ? s.position() : t.start;
        ByteSink bytes;
        ClauseParseContext ctx{s, bytes, *info, state, verb_end};
        int r;
        if (info->keyword) {
            if (t.kind != kTokWord || t.code != info->keyword) return 0;
            bytes.put(static_cast<uint8_t>(info->keyword & 0xFF));
            s.consume();
            r = info->parser(ctx);
            // A keyword alone can be a whole clause, so its parser's 0 becomes 1 and counts as
            // filled; kClauseDeclined is negative and stays as it is.
            if (r >= 0) r += 1;
        } else {
            r = info->parser(ctx);
        }
        if (r == kClauseDeclined || r == 0) {
            s.set_position(restart);
            return 0;
        }
        if (r < 0) return r;
        held[i] = std::move(bytes);
        filled[i] = true;
        return 1;
    };

    for (;;) {
        const Token& t = s.look();
        if (t.kind == kTokEnd) break;
        if (t.kind == kTokInvalid) return -err::INVALID_CHARACTER;
        int got = 0;
        for (std::size_t i = 0; i < kinds.size() && got == 0; ++i) {
            // A filled position is not offered again, so a repeated clause fits only if another
            // position takes it. This also bounds the loop, as each pass must fill a position or
            // leave.
            if (filled[i]) continue;
            got = try_position(i);
            if (got < 0) return got;
        }
        if (got == 0) {
            if (stop_at_unknown) break;
            return -err::UNRECOGNIZED_PHRASE;
        }
    }
    // Positions that are filled even when the line has ended.
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const ClauseInfo* info = clause_info(kinds[i]);
        if (!filled[i] && info && info->fills_at_end && s.look().kind == kTokEnd) {
            ClauseParseContext ctx{s, held[i], *info, state, verb_end};
            int r = info->parser(ctx);
            if (r < 0) return r;
            filled[i] = r > 0;
        }
    }
    std::size_t total = 0;
    for (const ByteSink& b : held) total += b.size();
    if (total > kMaxClauseBytes) return -err::LINE_CODE_TOO_LONG;
    // The mask has 32 bits, so later positions cannot be required. With `required` 5, binary 101,
    // positions 0 and 2 must be filled.
    for (std::size_t i = 0; i < kinds.size() && i < 32; ++i)
        if ((required >> i & 1) && !filled[i]) return -err::REQUIRED_CLAUSE_MISSING;
    for (const ByteSink& b : held) out.append(b.bytes());
    return static_cast<int>(total);
}

int compile_line(std::string_view source, ByteSink& out, CompileState& state) {
    std::size_t nl = source.find('\n');
    if (nl != std::string_view::npos) source = source.substr(0, nl);
    if (source.size() >= kMaxSourceLine) return -err::LINE_TOO_LONG;
    std::size_t begin = out.size();
    Scanner s(source);
    // A string longer than a value of its kind can hold fails the line for
    // its length, whatever error the token it became led to.
    auto fail = [&](int error) {
        out.truncate(begin);
        return s.met_overlong_text() ? -err::LINE_TOO_LONG : error;
    };

    if (state.text_mode) {
        const Token& t = s.look();
        if (t.kind == kTokWord && t.view() == "ENDTEXT") {
            state.text_mode = false;
            out.put(verb::ENDTEXT);
        } else {
            out.put(verb::BACKSLASH);
            out.text(source);
        }
        out.put(kEndOfLine);
        return static_cast<int>(out.size() - begin);
    }

    const Token& t = s.look();
    if (t.kind == kTokEnd) {
        out.put(verb::NOTE);
        out.put(kEndOfLine);
        return 2;
    }
    if (t.kind == kTokWord || t.kind == kTokOperator) {
        if (t.kind == kTokOperator && t.text[0] == '*') {
            out.put(verb::NOTE);
            out.put(kEndOfLine);
            return 2;
        }
        uint8_t verb = lookup_verb(t.view());
        // Tested before the look for =, so a line that starts with this verb is a comment even
        // when = comes next.
        if (verb == verb::NOTE) {
            out.put(verb::NOTE);
            out.put(kEndOfLine);
            return 2;
        }
        if (verb != 0 && verb != verb::ASSIGN) {
            std::size_t verb_start = t.start;
            std::size_t verb_after = t.position;
            bool verb_is_word = t.kind == kTokWord;
            s.consume();
            // A verb's name can also be a variable: TEXT = 5 is an assignment, so the scanner goes
            // back to the first word. A verb written as an operator is not treated so.
            if (verb_is_word && s.look().is_op("=")) {
                s.set_position(verb_start);
                int r = compile_assignment(s, out);
                if (r < 0) return fail(r);
                out.put(kEndOfLine);
                return static_cast<int>(out.size() - begin);
            }
            s.set_position(verb_after);
            // Set before the clauses are parsed, so their parsers see it, and taken back below on
            // failure, or the next lines would be swallowed as text.
            if (verb == verb::TEXT) state.text_mode = true;
            out.put(verb);
            int r = parse_clauses(s, out, verb_template(verb), state);
            if (r < 0) {
                if (verb == verb::TEXT) state.text_mode = false;
                return fail(r);
            }
            out.put(kEndOfLine);
            return static_cast<int>(out.size() - begin);
        }
    }
    if (t.kind == kTokLiteral && t.code != kLiteralDate) {
        // A bare record number: GOTO n.
        Scanner number(source.substr(0, t.position), t.start);
        out.put(verb::GOTO);
        // This scanner ends with the literal, so 12 + 1 is not compiled as a sum: the + left over
        // gives a syntax error.
        int n = compile_expression(number, out);
        if (n <= 0) return fail(n < 0 ? n : -err::SYNTAX_ERROR);
        s.consume();
        if (s.look().kind != kTokEnd) return fail(-err::SYNTAX_ERROR);
        out.put(kEndOfLine);
        return static_cast<int>(out.size() - begin);
    }
    if (t.kind == kTokInvalid) return fail(-err::INVALID_CHARACTER);
    // All else is taken as an assignment, which is how a misspelled command fails: in FOO BAR no =
    // follows the target FOO, giving an unrecognized verb.
    int r = compile_assignment(s, out);
    if (r < 0) return fail(r);
    out.put(kEndOfLine);
    return static_cast<int>(out.size() - begin);
}

void compile_line_or_raise(std::string_view source, ByteSink& out, CompileState& state) {
    int r = compile_line(source, out, state);
    if (r < 0) raise_error(-r);
}

}  // namespace tarnic
