#include "language/clauses.h"

#include <algorithm>
#include <cstring>

#include "expr/compiler.h"
#include "language/compiler.h"
#include "language/keywords.h"
#include "language/operators.h"
#include "language/set_command.h"

namespace tarnic {

void ByteSink::text(std::string_view t) {
    put(kTextLeader);
    put16(static_cast<uint16_t>(t.size()));
    append(reinterpret_cast<const uint8_t*>(t.data()), t.size());
}

std::string_view read_text(const uint8_t* p) {
    if (p == nullptr || p[0] != kTextLeader) return {};
    std::size_t n = platform::get16(p + 1);
    return std::string_view(reinterpret_cast<const char*>(p + 3), n);
}

// ---------------------------------------------------------------------------
// Expression compiler link.

namespace {
int compile_with_expression_compiler(Scanner& scanner, ByteSink& out, unsigned flags) {
    return expr::compile_expression(scanner, out.bytes(), flags);
}
ExpressionCompiler g_expression_compiler = compile_with_expression_compiler;
}

void set_expression_compiler(ExpressionCompiler fn) { g_expression_compiler = fn; }
ExpressionCompiler expression_compiler() { return g_expression_compiler; }

int compile_expression(Scanner& scanner, ByteSink& out, unsigned flags) {
    if (g_expression_compiler == nullptr) return -1;
    return g_expression_compiler(scanner, out, flags);
}

std::size_t expression_code_length(const uint8_t* p, const uint8_t* end) {
    if (p == nullptr || p >= end || p[0] != kExprStart) return 0;
    const uint8_t* q = p + 1;
    while (q < end) {
        uint8_t op = *q;
        std::size_t n = 1;
        switch (op) {
            case 0xFD: return static_cast<std::size_t>(q + 1 - p);
            case 0x00: n = 4; break;              // 00 F7 index
            case 0xE9: n = 6; break;              // width, 32-bit integer
            case 0xEA: case 0xEC: case 0xED: n = 2; break;
            case 0xEE: n = 9; break;              // 8-byte double
            case 0xEF: n = 3; break;              // work area, field
            case 0xF0: case 0xF1: case 0xF2: case 0xF3: n = 3; break;
            case 0xF4: n = 6; break;              // alias index, F7, index
            case 0xF5: n = 5; break;              // area, F7, index
            case 0xF6: case 0xF7: n = 3; break;
            case 0xF8: n = 3; break;              // width, byte
            case 0xF9: n = 4; break;              // width, 16-bit
            case 0xFA: n = 11; break;             // width, decimals, double
            case 0xFB:
                if (q + 3 > end) return 0;
                n = 3 + platform::get16(q + 1);
                break;
            case 0xFC: return 0;  // no nested starts
            default: n = 1; break;
        }
        q += n;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Templates.

Template make_template(std::initializer_list<uint16_t> kinds) {
    Template t{};
    std::size_t i = 0;
    for (uint16_t k : kinds) {
        if (k >= 255) {
            t.at(i++) = 0xFF;
            t.at(i++) = static_cast<uint8_t>(k - 254);
        } else {
            t.at(i++) = static_cast<uint8_t>(k);
        }
    }
    return t;
}

std::vector<uint16_t> template_kinds(const Template& t) {
    std::vector<uint16_t> kinds;
    for (std::size_t i = 0; i < t.size() && t[i] != 0; ++i) {
        if (t[i] == 0xFF && i + 1 < t.size()) {
            kinds.push_back(static_cast<uint16_t>(t[i + 1] + 254));
            ++i;
        } else {
            kinds.push_back(t[i]);
        }
    }
    return kinds;
}

// ---------------------------------------------------------------------------
// Parsers. Keyword clauses are called after their keyword byte has been
// written and the keyword consumed; positional ones on the current token.

namespace {

uint8_t low(uint32_t code) { return static_cast<uint8_t>(code & 0xFF); }

// Clause-keyword codes used by the parsers.
enum : uint32_t {
    kwALL = 3, kwREST = 36, kwNEXT = 30, kwRECORD = 35, kwFOR = 19, kwWHILE = 43, kwTO = 40,
    kwOPTIMIZE = 47, kwNOOPTIMIZE = 48, kwTOP = 41, kwBOTTOM = 54, kwIN = 22, kwWITH = 1502,
    kwSTEP = 980, kwCASE = 1737, kwPRINTER = 33, kwFILES = 18, kwSTRUCTURE = 985,
    kwSTATUS = 1240, kwMEMORY = 27, kwHISTORY = 2250, kwLIKE = 24, kwFIELDS = 17,
    kwMASTER = 3785, kwPAGE = 2507, kwRUNTIME = 2254, kwENCRYPT = 3017, kwNODEBUG = 465,
    kwOFF = 31, kwADDITIVE = 1, kwFUNCTION = 973, kwPICTURE = 1487, kwAT = 5, kwSTYLE = 1245,
    // Window commands.
    kwWINDOWS = 44, kwSCREEN = 38, kwSAME = 732, kwNOSHOW = 475, kwSAVE = 37, kwFROM = 21, kwBY = 56,
    kwCENTER = 714, kwCOLOR = 13, kwSCHEME = 729, kwGROW = 718, kwNOGROW = 469, kwFLOAT = 1228,
    kwNOFLOAT = 467, kwCLOSE = 715, kwNOCLOSE = 464, kwZOOM = 482, kwNOZOOM = 478, kwSHADOWS = 1244,
    kwNOSHADOW = 730, kwTITLES = 39, kwFILL = 992, kwFOOTER = 2765, kwMINIMIZE = 3274, kwSINGLE = 479,
    kwDOUBLE = 15, kwPANEL = 733, kwNONE = 728, kwSYSTEM = 481, kwMIN = 1996, kwMAX = 1483,
    kwNORMAL = 483, kwSIZE = 480, kwMEMO = 27,
};

bool word_is(const Token& t, uint32_t code) { return t.kind == kTokWord && t.code == code; }

int expr_required(ClauseParseContext& c, int missing) {
    int n = compile_expression(c.scanner, c.out);
    if (n == 0) return -missing;
    return n;
}

int p_flag(ClauseParseContext&) { return 0; }

int p_kw_expr(ClauseParseContext& c) { return expr_required(c, 227); }

int p_never(ClauseParseContext&) { return 0; }

int p_expression(ClauseParseContext& c) { return compile_expression(c.scanner, c.out); }

int p_optimize(ClauseParseContext& c) {
    const Token& t = c.scanner.look();
    if (!word_is(t, kwOPTIMIZE) && !word_is(t, kwNOOPTIMIZE)) return 0;
    c.out.put(low(t.code));
    c.scanner.consume();
    return 1;
}

int p_scope(ClauseParseContext& c) {
    const Token& t = c.scanner.look();
    if (word_is(t, kwALL) || word_is(t, kwREST)) {
        c.out.put(low(t.code));
        c.scanner.consume();
        return 1;
    }
    if (word_is(t, kwNEXT) || word_is(t, kwRECORD)) {
        c.out.put(low(t.code));
        c.scanner.consume();
        int n = expr_required(c, 200);
        return n < 0 ? n : n + 1;
    }
    return 0;
}

int expression_list(ClauseParseContext& c, bool required) {
    int total = compile_expression(c.scanner, c.out);
    if (total <= 0) return total == 0 && required ? -227 : total;
    for (;;) {
        const Token& t = c.scanner.look();
        if (!t.is_op(",") && !t.is_op(";")) break;
        c.out.put(low(t.code));
        c.scanner.consume();
        int n = compile_expression(c.scanner, c.out);
        if (n == 0) return -227;
        if (n < 0) return n;
        total += n + 1;
    }
    return total;
}

int p_expr_list(ClauseParseContext& c) { return expression_list(c, false); }
int p_with(ClauseParseContext& c) { return expression_list(c, true); }

// ? and ?? items: expression [FUNCTION e] [PICTURE e] [AT e] [STYLE e],
// separated by commas.
int p_items(ClauseParseContext& c) {
    std::size_t start = c.out.size();
    for (bool first = true;; first = false) {
        int n = compile_expression(c.scanner, c.out);
        if (n < 0) return n;
        if (n == 0) return first ? 0 : -227;
        unsigned seen = 0;
        for (;;) {
            const Token& t = c.scanner.look();
            static constexpr uint32_t kSub[] = {kwFUNCTION, kwPICTURE, kwAT, kwSTYLE};
            int which = -1;
            for (int i = 0; i < 4; ++i)
                if (word_is(t, kSub[i])) which = i;
            if (which < 0) break;
            if (seen & (1u << which)) return -219;
            seen |= 1u << which;
            c.out.put(low(t.code));
            c.scanner.consume();
            int m = compile_expression(c.scanner, c.out);
            if (m == 0) return -227;
            if (m < 0) return m;
        }
        if (!c.scanner.look().is_op(",")) break;
        c.out.put(low(kOpComma));
        c.scanner.consume();
    }
    return static_cast<int>(c.out.size() - start);
}

int p_go_target(ClauseParseContext& c) {
    const Token& t = c.scanner.look();
    if (word_is(t, kwTOP) || word_is(t, kwBOTTOM)) {
        c.out.put(low(t.code));
        c.scanner.consume();
        return 1;
    }
    return compile_expression(c.scanner, c.out);
}

// A file name: a name as written (quoted or not), or a parenthesised
// expression that gives it.
int name_or_expression(ClauseParseContext& c) {
    Scanner& s = c.scanner;
    const Token& t = s.look();
    if (t.kind == kTokEnd) return 0;
    if (t.is_op("(")) return compile_expression(s, c.out);
    s.unget();
    uint8_t k = s.scan_name();
    if (k == kTokInvalid) return -220;
    if (k != kTokString) return 0;
    std::size_t before = c.out.size();
    c.out.text(s.token().view());
    s.consume();
    return static_cast<int>(c.out.size() - before);
}

int p_file_name(ClauseParseContext& c) { return name_or_expression(c); }

int p_name_required(ClauseParseContext& c) {
    int n = name_or_expression(c);
    return n == 0 ? -200 : n;
}

int p_do_head(ClauseParseContext& c) {
    const Token& t = c.scanner.look();
    if (word_is(t, kwWHILE)) {
        c.out.put(low(kwWHILE));
        c.scanner.consume();
        int n = expr_required(c, 227);
        return n < 0 ? n : n + 1;
    }
    if (word_is(t, kwCASE)) {
        c.out.put(low(kwCASE));
        c.scanner.consume();
        return 1;
    }
    return name_or_expression(c);
}

int p_for_head(ClauseParseContext& c) {
    Scanner& s = c.scanner;
    const Token& t = s.look();
    if (t.kind != kTokWord) return 0;
    std::size_t before = c.out.size();
    c.out.text(t.view());
    s.consume();
    if (!s.look().is_op("=")) return -200;
    s.consume();
    int n = expr_required(c, 227);
    if (n < 0) return n;
    if (!word_is(s.look(), kwTO)) return -200;
    c.out.put(low(kwTO));
    s.consume();
    n = expr_required(c, 227);
    if (n < 0) return n;
    return static_cast<int>(c.out.size() - before);
}

int p_to_target(ClauseParseContext& c) {
    Scanner& s = c.scanner;
    const Token& t = s.look();
    if (word_is(t, kwPRINTER)) {
        c.out.put(low(kwPRINTER));
        s.consume();
        return 1;
    }
    if (word_is(t, kwFILES)) {
        c.out.put(low(kwFILES));
        s.consume();
        int n = name_or_expression(c);
        if (n <= 0) return n == 0 ? -200 : n;
        return n + 1;
    }
    return kClauseDeclined;
}

int p_list_subject(ClauseParseContext& c) {
    Scanner& s = c.scanner;
    const Token& t = s.look();
    if (word_is(t, kwSTRUCTURE) || word_is(t, kwSTATUS) || word_is(t, kwHISTORY)) {
        c.out.put(low(t.code));
        s.consume();
        return 1;
    }
    if (word_is(t, kwFILES) || word_is(t, kwMEMORY)) {
        std::size_t before = c.out.size();
        c.out.put(low(t.code));
        s.consume();
        if (word_is(s.look(), kwLIKE)) {
            c.out.put(low(kwLIKE));
            s.consume();
            int n = name_or_expression(c);
            if (n <= 0) return n == 0 ? -200 : n;
        }
        return static_cast<int>(c.out.size() - before);
    }
    return 0;
}

int p_field_list(ClauseParseContext& c) {
    if (word_is(c.scanner.look(), kwFIELDS)) {
        c.out.put(low(kwFIELDS));
        c.scanner.consume();
        int n = expression_list(c, true);
        return n < 0 ? n : n + 1;
    }
    return expression_list(c, false);
}

int p_return_to(ClauseParseContext& c) {
    Scanner& s = c.scanner;
    if (word_is(s.look(), kwMASTER)) {
        c.out.put(low(kwMASTER));
        s.consume();
        return 1;
    }
    if (s.look().kind != kTokWord) return -200;
    c.out.text(s.look().view());
    s.consume();
    return static_cast<int>(3 + s.token().length);
}

// TO followed by names separated by commas, kept as one text "A,B,C".
int p_to_names(ClauseParseContext& c) {
    Scanner& s = c.scanner;
    std::string names;
    for (;;) {
        const Token& t = s.look();
        if (t.kind != kTokWord) return names.empty() ? kClauseDeclined : -200;
        names += t.view();
        s.consume();
        if (!s.look().is_op(",")) break;
        names += ',';
        s.consume();
    }
    c.out.text(names);
    return static_cast<int>(3 + names.size());
}

int p_to_names_plain(ClauseParseContext& c) {
    int n = p_to_names(c);
    return n == kClauseDeclined ? -200 : n;
}

int p_set_word(ClauseParseContext& c) {
    const Token& t = c.scanner.look();
    if (t.kind != kTokWord) return 0;
    CodeAndFlags k = lookup_set_keyword(t.view());
    if (k.code == 0 || (k.flags & 0x200) == 0) return -219;
    c.out.put(static_cast<uint8_t>(k.code));
    c.scanner.consume();
    int n = parse_set_arguments(c);
    return n < 0 ? n : n + 1;
}


// ---------------------------------------------------------------------------
// Window commands.

int p_object(ClauseParseContext& c);

// One of a few words: its low byte.
int one_word_of(ClauseParseContext& c, std::initializer_list<uint32_t> words) {
    const Token& t = c.scanner.look();
    for (uint32_t w : words)
        if (word_is(t, w)) {
            c.out.put(low(w));
            c.scanner.consume();
            return 1;
        }
    return 0;
}

int p_place(ClauseParseContext& c) { return one_word_of(c, {kwTOP, kwBOTTOM, kwSAME}); }
int p_grow(ClauseParseContext& c) { return one_word_of(c, {kwGROW, kwNOGROW}); }
int p_float(ClauseParseContext& c) { return one_word_of(c, {kwFLOAT, kwNOFLOAT}); }
int p_close(ClauseParseContext& c) { return one_word_of(c, {kwCLOSE, kwNOCLOSE}); }
int p_zoom_flag(ClauseParseContext& c) { return one_word_of(c, {kwZOOM, kwNOZOOM}); }
int p_shadow(ClauseParseContext& c) { return one_word_of(c, {kwSHADOWS, kwNOSHADOW}); }
int p_zoom_mode(ClauseParseContext& c) { return one_word_of(c, {kwMIN, kwMAX, kwNORMAL}); }

// name { , name }: each a text or the expression of (expr).
int p_window_names(ClauseParseContext& c) {
    std::size_t before = c.out.size();
    int n = name_or_expression(c);
    if (n <= 0) return n;
    while (c.scanner.look().is_op(",")) {
        c.out.put(low(kOpComma));
        c.scanner.consume();
        n = name_or_expression(c);
        if (n <= 0) return n == 0 ? -200 : n;
    }
    return static_cast<int>(c.out.size() - before);
}

// IN [WINDOW] name, or IN SCREEN.
int p_in_window(ClauseParseContext& c) {
    if (word_is(c.scanner.look(), kwWINDOWS)) c.scanner.consume();
    if (word_is(c.scanner.look(), kwSCREEN)) {
        c.out.put(low(kwSCREEN));
        c.scanner.consume();
        return 1;
    }
    return p_name_required(c);
}

// expr , expr (after the keyword).
int p_pair(ClauseParseContext& c) {
    int a = expr_required(c, 227);
    if (a < 0) return a;
    if (!c.scanner.look().is_op(",")) return -200;
    c.out.put(low(kOpComma));
    c.scanner.consume();
    int b = expr_required(c, 227);
    return b < 0 ? b : a + 1 + b;
}

// AT or FROM, then a pair.
int p_zoom_origin(ClauseParseContext& c) {
    if (one_word_of(c, {kwAT, kwFROM}) == 0) return 0;
    int n = p_pair(c);
    return n < 0 ? n : n + 1;
}

// COLOR SCHEME n, COLOR pair list as written, or COLOR (expr) / "list".
int p_color(ClauseParseContext& c) {
    Scanner& s = c.scanner;
    const Token& t = s.look();
    if (word_is(t, kwSCHEME)) {
        c.out.put(low(kwSCHEME));
        s.consume();
        int n = expr_required(c, 227);
        return n < 0 ? n : n + 1;
    }
    if (t.kind == kTokString || t.is_op("(")) return expr_required(c, 227);
    if (t.kind == kTokEnd) return -227;
    // The pair list as written: colour letters, digits, + * / - and commas;
    // blanks may follow a comma.
    std::string_view line = s.line();
    std::size_t from = t.start, p = from;
    bool after_comma = false;
    while (p < line.size()) {
        char ch = line[p];
        if (ch == ' ' || ch == '\t') {
            if (!after_comma) break;
        } else if (ch == ',') {
            after_comma = true;
        } else if (std::isalnum(static_cast<unsigned char>(ch)) || ch == '+' || ch == '*' || ch == '/' ||
                   ch == '-') {
            after_comma = false;
        } else {
            break;
        }
        ++p;
    }
    std::string_view list = line.substr(from, p - from);
    while (!list.empty() && (list.back() == ' ' || list.back() == '\t')) list.remove_suffix(1);
    if (list.empty()) return -200;
    c.out.text(list);
    s.set_position(from + list.size());
    return static_cast<int>(3 + list.size());
}

// SINGLE, DOUBLE, PANEL, NONE, SYSTEM or a border list.
int p_border(ClauseParseContext& c) {
    if (one_word_of(c, {kwSINGLE, kwDOUBLE, kwPANEL, kwNONE, kwSYSTEM})) return 1;
    // A keyword here is a clause given twice, not a variable of the list.
    const Token& t = c.scanner.look();
    if (t.kind == kTokWord && t.code != 0) return 0;
    return expression_list(c, false);
}

// TO file / TO MEMO field, FROM file / FROM MEMO field.
int p_window_file(ClauseParseContext& c) {
    int memo = 0;
    if (word_is(c.scanner.look(), kwMEMO)) {
        c.out.put(low(kwMEMO));
        c.scanner.consume();
        memo = 1;
    }
    int n = p_name_required(c);
    return n < 0 ? n : n + memo;
}

// TO variable, FROM variable: one name.
int p_image_variable(ClauseParseContext& c) {
    const Token& t = c.scanner.look();
    if (t.kind != kTokWord) return -200;
    c.out.text(t.view());
    c.scanner.consume();
    return static_cast<int>(3 + c.scanner.token().length);
}

int p_kept_text(ClauseParseContext& c) {
    Scanner& s = c.scanner;
    s.look();
    std::string_view rest = s.rest_from_token();
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
    if (rest.empty()) return 0;
    c.out.text(rest);
    s.set_position(s.line().size());
    return static_cast<int>(3 + rest.size());
}

// The rest of the line after the verb and one separating blank, verbatim.
int p_rest_text(ClauseParseContext& c) {
    Scanner& s = c.scanner;
    std::string_view line = s.line().substr(0, std::min(s.line().size(), s.line().find('\n')));
    std::size_t from = std::min(c.verb_end, line.size());
    if (from < line.size() && (line[from] == ' ' || line[from] == '\t')) ++from;
    std::string_view rest = line.substr(from);
    c.out.text(rest);
    s.set_position(line.size());
    return static_cast<int>(3 + rest.size());
}

// ---------------------------------------------------------------------------
// Decoders: the whole length of a compiled clause starting at p.

std::size_t text_len(const uint8_t* p, const uint8_t* end) {
    if (p + 3 > end || p[0] != kTextLeader) return 0;
    std::size_t n = 3 + platform::get16(p + 1);
    return p + n <= end ? n : 0;
}
std::size_t name_or_expr_len(const uint8_t* p, const uint8_t* end) {
    if (p >= end) return 0;
    return p[0] == kTextLeader ? text_len(p, end) : expression_code_length(p, end);
}
std::size_t plus_one(std::size_t n) { return n ? n + 1 : 0; }

std::size_t d_one(const uint8_t*, const uint8_t*) { return 1; }
std::size_t d_kw_expr(const uint8_t* p, const uint8_t* e) { return plus_one(expression_code_length(p + 1, e)); }
std::size_t d_expr(const uint8_t* p, const uint8_t* e) { return expression_code_length(p, e); }
std::size_t d_none(const uint8_t*, const uint8_t*) { return 0; }
std::size_t d_scope(const uint8_t* p, const uint8_t* e) {
    return p[0] == 0x03 || p[0] == 0x24 ? 1 : d_kw_expr(p, e);
}
std::size_t expr_list_len(const uint8_t* p, const uint8_t* e) {
    std::size_t n = expression_code_length(p, e);
    while (n && p + n < e && (p[n] == low(kOpComma) || p[n] == low(kOpSemicolon))) {
        std::size_t m = expression_code_length(p + n + 1, e);
        if (!m) return 0;
        n += 1 + m;
    }
    return n;
}
std::size_t d_expr_list(const uint8_t* p, const uint8_t* e) { return expr_list_len(p, e); }
std::size_t d_with(const uint8_t* p, const uint8_t* e) { return plus_one(expr_list_len(p + 1, e)); }
std::size_t d_items(const uint8_t* p, const uint8_t* e) {
    std::size_t n = 0;
    for (;;) {
        std::size_t m = expression_code_length(p + n, e);
        if (!m) return 0;
        n += m;
        while (p + n < e && (p[n] == low(kwFUNCTION) || p[n] == low(kwPICTURE) || p[n] == low(kwAT) ||
                             p[n] == low(kwSTYLE))) {
            m = expression_code_length(p + n + 1, e);
            if (!m) return 0;
            n += 1 + m;
        }
        if (p + n < e && p[n] == low(kOpComma)) {
            ++n;
            continue;
        }
        return n;
    }
}
constexpr uint8_t FC_BYTE = kExprStart;
std::size_t d_text(const uint8_t* p, const uint8_t* e) { return text_len(p, e); }
std::size_t d_name_or_expr(const uint8_t* p, const uint8_t* e) { return name_or_expr_len(p, e); }
std::size_t d_go_target(const uint8_t* p, const uint8_t* e) {
    return p[0] == low(kwTOP) || p[0] == low(kwBOTTOM) ? 1 : expression_code_length(p, e);
}
std::size_t d_do_head(const uint8_t* p, const uint8_t* e) {
    if (p[0] == low(kwWHILE)) return d_kw_expr(p, e);
    if (p[0] == low(kwCASE)) return 1;
    return name_or_expr_len(p, e);
}
std::size_t d_kw_name(const uint8_t* p, const uint8_t* e) { return plus_one(name_or_expr_len(p + 1, e)); }
std::size_t d_for_head(const uint8_t* p, const uint8_t* e) {
    std::size_t n = text_len(p, e);
    if (!n) return 0;
    std::size_t m = expression_code_length(p + n, e);
    if (!m || p + n + m >= e || p[n + m] != low(kwTO)) return 0;
    n += m + 1;
    m = expression_code_length(p + n, e);
    return m ? n + m : 0;
}
std::size_t d_to_target(const uint8_t* p, const uint8_t* e) {
    if (p + 1 >= e) return 0;
    if (p[1] == low(kwPRINTER)) return 2;
    if (p[1] == low(kwFILES)) {
        std::size_t m = name_or_expr_len(p + 2, e);
        return m ? m + 2 : 0;
    }
    return 0;
}
std::size_t d_list_subject(const uint8_t* p, const uint8_t* e) {
    if (p[0] != low(kwFILES) && p[0] != low(kwMEMORY)) return 1;
    if (p + 1 < e && p[1] == low(kwLIKE)) {
        std::size_t m = name_or_expr_len(p + 2, e);
        return m ? m + 2 : 0;
    }
    return 1;
}
std::size_t d_field_list(const uint8_t* p, const uint8_t* e) {
    return p[0] == low(kwFIELDS) ? plus_one(expr_list_len(p + 1, e)) : expr_list_len(p, e);
}
std::size_t d_return_to(const uint8_t* p, const uint8_t* e) {
    if (p + 1 >= e) return 0;
    return p[1] == low(kwMASTER) ? 2 : plus_one(text_len(p + 1, e));
}
std::size_t d_kw_text(const uint8_t* p, const uint8_t* e) { return plus_one(text_len(p + 1, e)); }
std::size_t d_assignment(const uint8_t* p, const uint8_t* e) {
    std::size_t n = expression_code_length(p, e);
    std::size_t m = n ? expression_code_length(p + n, e) : 0;
    return m ? n + m : 0;
}
std::size_t d_set_word(const uint8_t* p, const uint8_t* e) {
    if (p + 1 > e) return 0;
    if (p + 1 == e || p[1] == kEndOfLine) return 1;
    std::size_t n = set_arguments_length(p + 1, e);
    return n ? n + 1 : 0;
}


// Window commands.
std::size_t d_window_names(const uint8_t* p, const uint8_t* e) {
    std::size_t n = name_or_expr_len(p, e);
    while (n && p + n < e && p[n] == low(kOpComma)) {
        std::size_t m = name_or_expr_len(p + n + 1, e);
        if (!m) return 0;
        n += 1 + m;
    }
    return n;
}
std::size_t d_in_window(const uint8_t* p, const uint8_t* e) {
    if (p + 1 >= e) return 0;
    return p[1] == low(kwSCREEN) ? 2 : d_kw_name(p, e);
}
std::size_t pair_len(const uint8_t* p, const uint8_t* e) {
    std::size_t a = expression_code_length(p, e);
    if (!a || p + a >= e || p[a] != low(kOpComma)) return 0;
    std::size_t b = expression_code_length(p + a + 1, e);
    return b ? a + 1 + b : 0;
}
std::size_t d_kw_pair(const uint8_t* p, const uint8_t* e) { return plus_one(pair_len(p + 1, e)); }
std::size_t d_color(const uint8_t* p, const uint8_t* e) {
    if (p + 1 >= e) return 0;
    if (p[1] == low(kwSCHEME)) return plus_one(d_kw_expr(p + 1, e));
    return plus_one(name_or_expr_len(p + 1, e));
}
std::size_t d_border(const uint8_t* p, const uint8_t* e) { return p[0] == FC_BYTE ? expr_list_len(p, e) : 1; }
std::size_t d_window_file(const uint8_t* p, const uint8_t* e) {
    if (p + 1 >= e) return 0;
    if (p[1] == low(kwMEMO)) return plus_one(d_kw_name(p + 1, e));
    return d_kw_name(p, e);
}

template <uint16_t Kind>
std::size_t d_object(const uint8_t* p, const uint8_t* e) {
    if (p >= e) return 0;
    if (p[0] == kTextLeader) return text_len(p, e);
    const CommandForm* f = command_form(Kind, p[0]);
    if (!f) return 0;
    std::size_t n = 1;
    if (f->named) {
        std::size_t m = name_or_expr_len(p + 1, e);
        if (!m) return 0;
        n += m;
    }
    return n + clause_list_length(f->kinds, p + n, e);
}

constexpr std::array<uint8_t, 6> L(std::initializer_list<uint8_t> b) {
    std::array<uint8_t, 6> a{};
    std::size_t i = 0;
    for (uint8_t x : b) a[i++] = x;
    return a;
}
constexpr std::array<uint8_t, 6> kNoLeaders{};
constexpr uint8_t FB = kTextLeader, FC = kExprStart;

// The clause registry: one entry per clause kind in use. Keyword kinds
// take their leader from the keyword's low byte.
const ClauseInfo kRegistry[] = {
    {kClauseOptimize, 0, p_optimize, d_one, L({0x2F, 0x30}), false, "optimisation flag"},
    {kClauseScope, 0, p_scope, d_scope, L({0x03, 0x24, 0x1E, 0x23}), false, "scope"},
    {kClauseFor, kwFOR, p_kw_expr, d_kw_expr, kNoLeaders, false, "FOR condition"},
    {kClauseWhile, kwWHILE, p_kw_expr, d_kw_expr, kNoLeaders, false, "WHILE condition"},
    {kClauseToNames, kwTO, p_to_names, d_kw_text, kNoLeaders, false, "TO variables"},
    {kClauseExprList, 0, p_expr_list, d_expr_list, L({FC}), false, "expression list"},
    {kClauseNever, 0, p_never, d_none, kNoLeaders, false, "end position"},
    {kClauseExpression, 0, p_expression, d_expr, L({FC}), false, "expression"},
    {kClauseItems, 0, p_items, d_items, L({FC}), false, "output items"},
    {kClauseGoTarget, 0, p_go_target, d_go_target, L({0x29, 0x36, FC}), false, "record"},
    {kClauseFileName, 0, p_file_name, d_name_or_expr, L({FB, FC}), false, "file name"},
    {kClauseDoHead, 0, p_do_head, d_do_head, L({0x2B, 0xC9, FB, FC}), false, "DO head"},
    {kClauseIn, kwIN, p_name_required, d_kw_name, kNoLeaders, false, "IN file"},
    {kClauseWith, kwWITH, p_with, d_with, kNoLeaders, false, "WITH arguments"},
    {kClauseForHead, 0, p_for_head, d_for_head, L({FB}), false, "loop head"},
    {kClauseStep, kwSTEP, p_kw_expr, d_kw_expr, kNoLeaders, false, "STEP"},
    {kClauseToTarget, kwTO, p_to_target, d_to_target, kNoLeaders, false, "TO PRINTER or FILE"},
    {kClauseListSubject, 0, p_list_subject, d_list_subject, L({0xD9, 0xD8, 0x1B, 0xCA, 0x12}), false,
     "listing subject"},
    {kClauseFieldList, 0, p_field_list, d_field_list, L({0x11, FC}), false, "field list"},
    {kClauseReturnTo, kwTO, p_return_to, d_return_to, kNoLeaders, false, "TO MASTER or procedure"},
    {kClauseToNamesPlain, kwTO, p_to_names_plain, d_kw_text, kNoLeaders, false, "TO variables"},
    {kClauseSetWord, 0, p_set_word, d_set_word, kNoLeaders, false, "SET keyword and arguments"},
    {kClauseRecordFlag, kwRECORD, p_flag, d_one, kNoLeaders, false, "RECORD"},
    {kClauseInArea, kwIN, p_kw_expr, d_kw_expr, kNoLeaders, false, "IN work area"},
    {kClauseFlagPage, kwPAGE, p_flag, d_one, kNoLeaders, false, "PAGE"},
    {kClauseFlagRuntime, kwRUNTIME, p_flag, d_one, kNoLeaders, false, "RUNTIME"},
    {kClauseFlagEncrypt, kwENCRYPT, p_flag, d_one, kNoLeaders, false, "ENCRYPT"},
    {kClauseFlagNodebug, kwNODEBUG, p_flag, d_one, kNoLeaders, false, "NODEBUG"},
    {kClauseFlagOff, kwOFF, p_flag, d_one, kNoLeaders, false, "OFF"},
    {kClauseFlagAdditive, kwADDITIVE, p_flag, d_one, kNoLeaders, false, "ADDITIVE"},
    {kClauseFlagAll, kwALL, p_flag, d_one, kNoLeaders, false, "ALL"},
    {kClauseAssignment, 0, p_never, d_assignment, L({FC}), false, "assignment"},
    // Window commands.
    {kClauseDefineObject, 0, p_object, d_object<kClauseDefineObject>, L({0x2C, 0x26, FB}), false, "DEFINE object"},
    {kClauseActivateObject, 0, p_object, d_object<kClauseActivateObject>, L({0x2C, 0x26, FB}), false,
     "ACTIVATE object"},
    {kClauseDeactivateObject, 0, p_object, d_object<kClauseDeactivateObject>, L({0x2C, 0x26, FB}), false,
     "DEACTIVATE object"},
    {kClauseShowObject, 0, p_object, d_object<kClauseShowObject>, L({0x2C, 0x26, FB}), false, "SHOW object"},
    {kClauseHideObject, 0, p_object, d_object<kClauseHideObject>, L({0x2C, 0x26, FB}), false, "HIDE object"},
    {kClauseReleaseObject, 0, p_object, d_object<kClauseReleaseObject>, L({0x2C, 0x26, FB}), false,
     "RELEASE object"},
    {kClauseClearObject, 0, p_object, d_object<kClauseClearObject>, L({0x2C, 0x26, FB}), false, "CLEAR object"},
    {kClauseMoveObject, 0, p_object, d_object<kClauseMoveObject>, L({0x2C, 0x26, FB}), false, "MOVE object"},
    {kClauseSizeObject, 0, p_object, d_object<kClauseSizeObject>, L({0x2C, 0x26, FB}), false, "SIZE object"},
    {kClauseZoomObject, 0, p_object, d_object<kClauseZoomObject>, L({0x2C, 0x26, FB}), false, "ZOOM object"},
    {kClauseSaveObject, 0, p_object, d_object<kClauseSaveObject>, L({0x2C, 0x26, FB}), false, "SAVE object"},
    {kClauseRestoreObject, 0, p_object, d_object<kClauseRestoreObject>, L({0x2C, 0x26, FB}), false,
     "RESTORE object"},
    {kClauseWindowNames, 0, p_window_names, d_window_names, L({FB, FC}), false, "window names"},
    {kClauseInWindow, kwIN, p_in_window, d_in_window, kNoLeaders, false, "IN window"},
    {kClausePlace, 0, p_place, d_one, L({low(kwTOP), low(kwBOTTOM), low(kwSAME)}), false, "TOP, BOTTOM or SAME"},
    {kClauseNoShow, kwNOSHOW, p_flag, d_one, kNoLeaders, false, "NOSHOW"},
    {kClauseSaveFlag, kwSAVE, p_flag, d_one, kNoLeaders, false, "SAVE"},
    {kClauseFromPair, kwFROM, p_pair, d_kw_pair, kNoLeaders, false, "FROM row, column"},
    {kClauseToPair, kwTO, p_pair, d_kw_pair, kNoLeaders, false, "TO row, column"},
    {kClauseByPair, kwBY, p_pair, d_kw_pair, kNoLeaders, false, "BY rows, columns"},
    {kClauseCenter, kwCENTER, p_flag, d_one, kNoLeaders, false, "CENTER"},
    {kClauseColor, kwCOLOR, p_color, d_color, kNoLeaders, false, "COLOR"},
    {kClauseGrow, 0, p_grow, d_one, L({low(kwGROW), low(kwNOGROW)}), false, "GROW or NOGROW"},
    {kClauseFloat, 0, p_float, d_one, L({low(kwFLOAT), low(kwNOFLOAT)}), false, "FLOAT or NOFLOAT"},
    {kClauseClose, 0, p_close, d_one, L({low(kwCLOSE), low(kwNOCLOSE)}), false, "CLOSE or NOCLOSE"},
    {kClauseZoomFlag, 0, p_zoom_flag, d_one, L({low(kwZOOM), low(kwNOZOOM)}), false, "ZOOM or NOZOOM"},
    {kClauseShadow, 0, p_shadow, d_one, L({low(kwSHADOWS), low(kwNOSHADOW)}), false, "SHADOW or NOSHADOW"},
    {kClauseTitle, kwTITLES, p_kw_expr, d_kw_expr, kNoLeaders, false, "TITLE"},
    {kClauseFill, kwFILL, p_kw_expr, d_kw_expr, kNoLeaders, false, "FILL"},
    {kClauseFooter, kwFOOTER, p_kw_expr, d_kw_expr, kNoLeaders, false, "FOOTER"},
    {kClauseMinimize, kwMINIMIZE, p_flag, d_one, kNoLeaders, false, "MINIMIZE"},
    {kClauseBorder, 0, p_border, d_border,
     L({low(kwSINGLE), low(kwDOUBLE), low(kwPANEL), low(kwNONE), low(kwSYSTEM), FC}), false, "border"},
    {kClauseZoomMode, 0, p_zoom_mode, d_one, L({low(kwMIN), low(kwMAX), low(kwNORMAL)}), false,
     "MIN, MAX or NORM"},
    {kClauseZoomOrigin, 0, p_zoom_origin, d_kw_pair, L({low(kwAT), low(kwFROM)}), false, "AT or FROM"},
    {kClauseSizePair, kwSIZE, p_pair, d_kw_pair, kNoLeaders, false, "SIZE rows, columns"},
    {kClauseToWindowFile, kwTO, p_window_file, d_window_file, kNoLeaders, false, "TO file or MEMO"},
    {kClauseFromWindowFile, kwFROM, p_window_file, d_window_file, kNoLeaders, false, "FROM file or MEMO"},
    {kClauseToImage, kwTO, p_image_variable, d_kw_text, kNoLeaders, false, "TO variable"},
    {kClauseFromImage, kwFROM, p_image_variable, d_kw_text, kNoLeaders, false, "FROM variable"},
    {kClauseKeptText, 0, p_kept_text, d_text, L({FB}), false, "clause text"},
    {kClauseRestText, 0, p_rest_text, d_text, L({FB}), true, "rest of the line"},
};

std::array<ClauseInfo, kClauseKindCount> build_registry() {
    std::array<ClauseInfo, kClauseKindCount> all{};
    for (ClauseInfo info : kRegistry) {
        if (info.keyword) info.leaders = L({low(info.keyword)});
        all.at(info.number) = info;
    }
    return all;
}

const std::array<ClauseInfo, kClauseKindCount>& registry() {
    static const std::array<ClauseInfo, kClauseKindCount> r = build_registry();
    return r;
}

}  // namespace

const ClauseInfo* clause_info(uint16_t kind) {
    if (kind >= kClauseKindCount) return nullptr;
    const ClauseInfo& i = registry()[kind];
    return i.parser ? &i : nullptr;
}

// ---------------------------------------------------------------------------
// Verb templates.

namespace {

// Required masks of the verbs' full templates.
uint8_t full_mask(uint8_t verb) {
    switch (verb) {
        case 35: return 2;     // GO, GOTO
        case 79: return 4;     // TYPE
        case 125: return 32;   // CALCULATE
        case 87: case 38: case 61: case 74: case 78: return 3;  // IMPORT INDEX RENAME STORE TOTAL
        case 73: return 12;    // SORT
        case 41: return 7;     // JOIN
        case 134: case 67: case 121: case 4: case 141: case 142: case 5: case 116: case 10:
        case 12: case 15: case 131: case 17: case 117: case 115: case 24: case 86: case 144:
        case 132: case 120: case 130: case 135: case 37: case 39: case 92: case 44: case 93:
        case 47: case 49: case 52: case 53: case 54: case 55: case 60: case 62: case 68:
        case 96: case 69: case 128: case 129:
            return 1;
        default: return 0;
    }
}

using K = ClauseKind;

std::array<VerbTemplate, kVerbCodes> build_templates() {
    std::array<VerbTemplate, kVerbCodes> t{};
    auto set = [&](uint8_t verb, std::initializer_list<uint16_t> kinds) {
        t[verb].clauses = make_template(kinds);
        t[verb].required = full_mask(verb);
    };
    // Verbs whose commands are not built yet keep their clause text; their
    // handlers raise "Feature not available.". A verb that needs clauses
    // still needs some text.
    for (unsigned v = 2; v < kVerbCodes; ++v) {
        t[v].clauses = make_template({K::kClauseKeptText});
        t[v].required = full_mask(static_cast<uint8_t>(v)) ? 1 : 0;
    }
    for (uint8_t v : {7, 11, 16, 27, 28, 29, 30, 31, 33, 46, 50, 56, 65, 76, 77, 88, 89, 91, 119, 127})
        t[v] = VerbTemplate{};
    t[kVerbNote] = VerbTemplate{};
    t[kVerbMacroLine].clauses = make_template({K::kClauseRestText});
    set(kVerbPrint, {K::kClauseItems});
    set(kVerbPrintSame, {K::kClauseItems});
    set(kVerbPrintRaw, {K::kClauseExpression});
    const std::initializer_list<uint16_t> aggregate = {
        K::kClauseOptimize, K::kClauseScope, K::kClauseFor, K::kClauseWhile,
        K::kClauseToNames, K::kClauseExprList, K::kClauseNever};
    set(8, aggregate);    // AVERAGE
    set(75, aggregate);   // SUM
    set(125, aggregate);  // CALCULATE
    set(18, {K::kClauseOptimize, K::kClauseScope, K::kClauseFor, K::kClauseWhile, K::kClauseToNames});
    const std::initializer_list<uint16_t> records = {K::kClauseOptimize, K::kClauseScope, K::kClauseFor,
                                                     K::kClauseWhile};
    set(45, records);   // LOCATE
    set(126, records);  // SCAN
    const std::initializer_list<uint16_t> listing = {
        K::kClauseListSubject, K::kClauseOptimize, K::kClauseScope, K::kClauseFor,
        K::kClauseWhile, K::kClauseFlagOff, K::kClauseToTarget, K::kClauseFieldList};
    set(23, listing);  // DISPLAY
    set(43, listing);  // LIST
    set(131, {K::kClauseFileName, K::kClauseFlagRuntime, K::kClauseFlagEncrypt, K::kClauseFlagNodebug});
    set(132, {K::kClauseForHead, K::kClauseStep});
    set(133, {K::kClauseExpression});  // ENDFOR, NEXT [variable]
    set(26, {K::kClauseFlagPage});     // EJECT
    set(37, {K::kClauseExpression});   // IF
    set(12, {K::kClauseExpression});   // CASE
    set(24, {K::kClauseDoHead, K::kClauseIn, K::kClauseWith});
    set(kVerbGoto, {K::kClauseRecordFlag, K::kClauseGoTarget, K::kClauseInArea});
    set(72, {K::kClauseExpression, K::kClauseInArea});  // SKIP
    set(74, {K::kClauseExpression, K::kClauseToNamesPlain});  // STORE
    set(134, {K::kClauseExpression});  // =
    set(kVerbAssign, {K::kClauseAssignment});  // target = value
    set(66, {K::kClauseReturnTo, K::kClauseExpression});  // RETURN
    set(71, {K::kClauseSetWord});  // SET keyword and its arguments
    // The verbs shared by the window commands and others: one object clause.
    set(115, {K::kClauseDefineObject});      // DEFINE
    set(116, {K::kClauseActivateObject});    // ACTIVATE
    set(117, {K::kClauseDeactivateObject});  // DEACTIVATE
    set(128, {K::kClauseShowObject});        // SHOW
    set(135, {K::kClauseHideObject});        // HIDE
    set(60, {K::kClauseReleaseObject});      // RELEASE
    set(14, {K::kClauseClearObject});        // CLEAR
    set(122, {K::kClauseMoveObject});        // MOVE
    set(137, {K::kClauseSizeObject});        // SIZE
    set(140, {K::kClauseZoomObject});        // ZOOM
    set(68, {K::kClauseSaveObject});         // SAVE
    set(64, {K::kClauseRestoreObject});      // RESTORE
    set(kVerbTextLine, {K::kClauseRestText});
    set(kVerbTextSame, {K::kClauseRestText});
    return t;
}

const std::array<VerbTemplate, kVerbCodes>& templates() {
    static const std::array<VerbTemplate, kVerbCodes> t = build_templates();
    return t;
}

}  // namespace

const VerbTemplate& verb_template(uint8_t verb) {
    static const VerbTemplate empty{};
    return verb < kVerbCodes ? templates()[verb] : empty;
}

// ---------------------------------------------------------------------------
// ClauseReader.

ClauseReader::ClauseReader(const uint8_t* line, std::size_t max_length) : line_(line) {
    const uint8_t* end = line + max_length;
    kinds_ = template_kinds(verb_template(line[0]).clauses);
    const uint8_t* p = read(line + 1, end);
    while (p < end && *p != kEndOfLine) ++p;  // not expected: a malformed line
    length_ = static_cast<std::size_t>(p - line) + 1;
}

ClauseReader::ClauseReader(const std::vector<uint16_t>& kinds, const uint8_t* p, const uint8_t* end)
    : line_(p), kinds_(kinds) {
    const uint8_t* q = read(p, end);
    length_ = static_cast<std::size_t>(q - p);
}

const uint8_t* ClauseReader::read(const uint8_t* p, const uint8_t* end) {
    starts_.assign(kinds_.size(), nullptr);
    lengths_.assign(kinds_.size(), 0);
    for (std::size_t i = 0; i < kinds_.size() && p < end && *p != kEndOfLine; ++i) {
        const ClauseInfo* info = clause_info(kinds_[i]);
        if (!info) continue;
        bool any = info->leaders == kNoLeaders;
        bool lead = any;
        for (uint8_t b : info->leaders)
            if (b && b == *p) lead = true;
        if (!lead) continue;
        std::size_t n = info->decoder(p, end);
        if (n == 0) continue;
        starts_[i] = p;
        lengths_[i] = n;
        p += n;
    }
    return p;
}

std::size_t clause_list_length(const std::vector<uint16_t>& kinds, const uint8_t* p, const uint8_t* end) {
    return ClauseReader(kinds, p, end).line_length();
}

const uint8_t* ClauseReader::body(std::size_t position) const {
    const uint8_t* p = clause(position);
    if (!p) return nullptr;
    const ClauseInfo* info = clause_info(kinds_[position]);
    return info && info->keyword ? p + 1 : p;
}

const uint8_t* ClauseReader::expression(std::size_t position) const {
    const uint8_t* p = clause(position);
    if (!p) return nullptr;
    const uint8_t* e = p + length(position);
    for (const uint8_t* q = p; q < e; ++q) {
        if (*q == kExprStart) return q;
        if (*q == kTextLeader) q += 2 + platform::get16(q + 1);
    }
    return nullptr;
}

std::string_view ClauseReader::text(std::size_t position) const {
    const uint8_t* b = body(position);
    if (!b) return {};
    if (*b != kTextLeader && b + 1 < clause(position) + length(position) && b[1] == kTextLeader) ++b;
    return read_text(b);
}

std::vector<const uint8_t*> ClauseReader::expressions(std::size_t position) const {
    std::vector<const uint8_t*> out;
    const uint8_t* p = expression(position);
    if (!p) return out;
    const uint8_t* e = clause(position) + length(position);
    while (p && p < e) {
        out.push_back(p);
        std::size_t n = expression_code_length(p, e);
        if (!n) break;
        p += n;
        while (p < e && *p != kExprStart) ++p;  // separators and sub-clause keywords
    }
    return out;
}

}  // namespace tarnic

// ---------------------------------------------------------------------------
// Command forms.

namespace tarnic {

const std::vector<CommandForm>& command_forms() {
    using K = ClauseKind;
    static const std::vector<CommandForm> forms = {
        {K::kClauseDefineObject, kObjectWindow, true,
         {K::kClauseFromPair, K::kClauseToPair, K::kClauseColor, K::kClauseGrow, K::kClauseFloat,
          K::kClauseClose, K::kClauseZoomFlag, K::kClauseShadow, K::kClauseTitle, K::kClauseInWindow,
          K::kClauseFill, K::kClauseFooter, K::kClauseMinimize, K::kClauseBorder},
         0x3, 0},
        {K::kClauseActivateObject, kObjectWindow, false,
         {K::kClauseFlagAll, K::kClauseInWindow, K::kClausePlace, K::kClauseNoShow, K::kClauseWindowNames}, 0,
         0x11},
        {K::kClauseActivateObject, kObjectScreen, false, {}, 0, 0},
        {K::kClauseDeactivateObject, kObjectWindow, false, {K::kClauseFlagAll, K::kClauseWindowNames}, 0, 0x3},
        {K::kClauseShowObject, kObjectWindow, false,
         {K::kClauseFlagAll, K::kClauseInWindow, K::kClausePlace, K::kClauseSaveFlag, K::kClauseWindowNames}, 0,
         0x11},
        {K::kClauseHideObject, kObjectWindow, false,
         {K::kClauseFlagAll, K::kClauseInWindow, K::kClausePlace, K::kClauseSaveFlag, K::kClauseWindowNames}, 0,
         0},
        {K::kClauseReleaseObject, kObjectWindow, false, {K::kClauseWindowNames}, 0, 0},
        {K::kClauseClearObject, kObjectWindow, false, {}, 0, 0},
        {K::kClauseMoveObject, kObjectWindow, true, {K::kClauseToPair, K::kClauseByPair, K::kClauseCenter}, 0,
         0x7},
        {K::kClauseSizeObject, kObjectWindow, true, {K::kClauseToPair, K::kClauseByPair}, 0, 0x3},
        {K::kClauseZoomObject, kObjectWindow, true,
         {K::kClauseZoomMode, K::kClauseZoomOrigin, K::kClauseToPair, K::kClauseSizePair}, 0x1, 0},
        {K::kClauseSaveObject, kObjectWindow, false,
         {K::kClauseFlagAll, K::kClauseToWindowFile, K::kClauseWindowNames}, 0x2, 0x5},
        {K::kClauseSaveObject, kObjectScreen, false, {K::kClauseToImage}, 0, 0},
        {K::kClauseRestoreObject, kObjectWindow, false,
         {K::kClauseFlagAll, K::kClauseFromWindowFile, K::kClauseWindowNames}, 0x2, 0x5},
        {K::kClauseRestoreObject, kObjectScreen, false, {K::kClauseFromImage}, 0, 0},
    };
    return forms;
}

const CommandForm* command_form(uint16_t object_kind, uint8_t object) {
    for (const CommandForm& f : command_forms())
        if (f.object_kind == object_kind && f.object == object) return &f;
    return nullptr;
}

namespace {

// The object clause: a built form (object byte, name, clause list), or
// the clause text kept for the forms still to be built.
int p_object(ClauseParseContext& c) {
    Scanner& s = c.scanner;
    const Token& t = s.look();
    const CommandForm* f = nullptr;
    if (word_is(t, kwWINDOWS)) f = command_form(c.info.number, kObjectWindow);
    else if (word_is(t, kwSCREEN)) f = command_form(c.info.number, kObjectScreen);
    if (!f) return p_kept_text(c);
    std::size_t before = c.out.size();
    c.out.put(f->object);
    s.consume();
    if (f->named) {
        int n = name_or_expression(c);
        if (n == 0) return -221;
        if (n < 0) return n;
    }
    std::size_t list_start = c.out.size();
    int r = parse_clause_list(s, c.out, f->kinds, f->required, c.state);
    if (r < 0) return r;
    if (f->one_of) {
        const uint8_t* p = c.out.bytes().data() + list_start;
        ClauseReader read(f->kinds, p, c.out.bytes().data() + c.out.size());
        bool any = false;
        for (std::size_t i = 0; i < f->kinds.size(); ++i)
            if ((f->one_of >> i & 1) && read.has(i)) any = true;
        if (!any) return -221;
    }
    return static_cast<int>(c.out.size() - before);
}

}  // namespace

FormReader::FormReader(const ClauseReader& r, std::size_t position) : clauses_({}, nullptr, nullptr) {
    if (!r.has(position)) return;
    const uint8_t* p = r.clause(position);
    const uint8_t* e = p + r.length(position);
    if (p[0] == kTextLeader) return;
    const CommandForm* f = command_form(r.kind(position), p[0]);
    if (!f) return;
    object_ = p[0];
    const uint8_t* q = p + 1;
    if (f->named) {
        name_ = q;
        q += name_or_expr_len(q, e);
    }
    clauses_ = ClauseReader(f->kinds, q, e);
    form_ = f;
}

}  // namespace tarnic
