/*
 * Compiles the clauses that follow a command's verb into bytes and reads those bytes back. A
 * registry pairs the parser of a clause kind, which takes tokens from the scanner and writes to a
 * ByteSink, with a decoder that measures the same bytes, so a change to one needs the matching
 * change to the other. A verb's template lists kinds by position, and ClauseReader walks a
 * compiled line in that order, using leader bytes and decoders to find which positions are filled.
 * Object clauses nest a second list, described by a command form. The templates in force and the
 * expression compiler are held in language_state().
 */
#include "language/clauses.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "expr/compiler.h"
#include "expr/opcodes.h"
#include "language/clause_codes.h"
#include "language/compiler.h"
#include "language/error_numbers.h"
#include "language/keywords.h"
#include "language/language_state.h"
#include "language/operators.h"
#include "language/set_command.h"

namespace tarnic {

// A text in compiled code is the leader byte, a 16-bit length and the raw characters with no
// terminator, so it takes 3 bytes more than its characters: "ABC" takes 6. text_len, read_text and
// the parsers that return 3 plus a size rely on this layout.
void ByteSink::text(std::string_view t) {
    put(kTextLeader);
    put16(static_cast<uint16_t>(t.size()));
    append(reinterpret_cast<const uint8_t*>(t.data()), t.size());
}

// Gives a view into the code itself, not a copy, so the code must outlive the result. Null and a
// byte that is not the text leader give an empty view. There is no end pointer here: the caller
// must hand over a text that lies whole in its buffer, as one measured by text_len does.
std::string_view read_text(const uint8_t* p) {
    if (p == nullptr || p[0] != kTextLeader) return {};
    std::size_t n = platform::get16(p + 1);
    return std::string_view(reinterpret_cast<const char*>(p + 3), n);
}

// ---------------------------------------------------------------------------
// Expression compiler link.

int compile_with_expression_compiler(Scanner& scanner, ByteSink& out, unsigned flags) {
    // The compiler gets the sink's own bytes, so the expression lands straight after what the
    // clause has written so far and no copying is needed.
    return expr::compile_expression(scanner, out.bytes(), flags);
}

// The expression compiler is reached through a pointer in the language state, so this module calls
// whichever function was installed last.
void set_expression_compiler(ExpressionCompiler fn) { language_state().expression_compiler = fn; }
ExpressionCompiler expression_compiler() { return language_state().expression_compiler; }

// Result convention for the parsers below: a positive count of bytes written, 0 when no expression
// stands at the current token, negative on an error. With no compiler installed the result is -1,
// which callers pass on like another error.
int compile_expression(Scanner& scanner, ByteSink& out, unsigned flags) {
    ExpressionCompiler compiler = language_state().expression_compiler;
    if (compiler == nullptr) return -1;
    return compiler(scanner, out, flags);
}

// Measures one expression by stepping from opcode to opcode, from kExprStart to kXEnd with both
// counted. A lone name is the start byte, the name opcode with its 2-byte index and the end byte:
// q goes from 1 to 4 and the result is 5. The result is 0 when p is not at a start byte, when a
// second start byte turns up, or when no end byte comes before end.
std::size_t expression_code_length(const uint8_t* p, const uint8_t* end) {
    if (p == nullptr || p >= end || p[0] != kExprStart) return 0;
    const uint8_t* q = p + 1;
    while (q < end) {
        uint8_t op = *q;
        // n counts the opcode byte plus its operands. Operands must be stepped over whole, since a
        // byte inside a number or a string may have the same value as kXEnd.
        std::size_t n = 1;
        switch (op) {
            case expr::kXEnd: return static_cast<std::size_t>(q + 1 - p);
            case expr::kXUdfVariable: n = 4; break;  // 00 F7 index
            case expr::kXInt32: n = 6; break;  // width, 32-bit integer
            case expr::kXExtended: case expr::kXSystemInteger: case expr::kXSystemVariable: n = 2; break;
            case expr::kXDate: n = 9; break;  // 8-byte double
            case expr::kXFieldNumber: n = 3; break;  // work area, field
            case expr::kXAndSkip: case expr::kXOrSkip: case expr::kXIifSkip: case expr::kXSkip: n = 3; break;
            case expr::kXAliasField: n = 6; break;  // alias index, F7, index
            case expr::kXAreaName: n = 5; break;  // area, F7, index
            case expr::kXCall: case expr::kXName: n = 3; break;
            case expr::kXUInt8: n = 3; break;  // width, byte
            case expr::kXInt16: n = 4; break;  // width, 16-bit
            case expr::kXReal: n = 11; break;  // width, decimals, double
            case expr::kXString:
                // The two length bytes must lie before end before they are read. A string of 5
                // characters then takes 3 + 5 = 8 bytes.
                if (q + 3 > end) return 0;
                n = 3 + platform::get16(q + 1);
                break;
            case expr::kXBegin: return 0;  // no nested starts
            // An opcode not listed above counts as a single byte. A new opcode that carries
            // operands needs its own case, or its operands would be read as opcodes.
            default: n = 1; break;
        }
        // A damaged length can carry q past end; the loop then stops and the function gives 0.
        q += n;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Templates.

Template make_template(std::initializer_list<uint16_t> kinds) {
    // Packs clause kinds into a template, whose unused tail stays zero and so marks the end of the
    // list. template_kinds is the inverse and must follow the same packing.
    Template t{};
    std::size_t i = 0;
    for (uint16_t k : kinds) {
        // Kinds from 255 up take two bytes, 0xFF and the kind less 254. Subtracting 254 rather
        // than 255 keeps the second byte from being 0, the end mark: 255 becomes FF 01, and 300
        // becomes FF 2E.
        if (k >= 255) {
            t.at(i++) = 0xFF;
            t.at(i++) = static_cast<uint8_t>(k - 254);
        } else {
            t.at(i++) = static_cast<uint8_t>(k);
        }
    }
    return t;
}

// Unpacks a template into one entry per position, stopping at the first zero or at the end of the
// array. The index of a kind in the result is the position number that ClauseReader and the
// required masks use.
std::vector<uint16_t> template_kinds(const Template& t) {
    std::vector<uint16_t> kinds;
    for (std::size_t i = 0; i < t.size() && t[i] != 0; ++i) {
        // Undoes the two-byte form: FF 2E gives 46 + 254 = 300. The extra ++i steps over the
        // second byte so that it is not taken as a kind of its own.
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

// Compiled lines hold just the low byte of a keyword's code. Two keywords that can stand at the
// same point of a clause must therefore differ in that byte, or the decoders could not tell them
// apart.
constexpr uint8_t low(uint32_t code) { return static_cast<uint8_t>(code & 0xFF); }

// Both the kind and the code must match, so a quoted string spelled like a keyword does not count
// as that keyword.
bool word_is(const Token& t, uint32_t code) { return t.kind == kTokWord && t.code == code; }

// For places where the grammar demands an expression: an absent one, 0, becomes the negated error
// number the caller chose. Errors from the compiler itself are already negative and pass through
// unchanged.
int expr_required(ClauseParseContext& c, int missing) {
    int n = compile_expression(c.scanner, c.out);
    if (n == 0) return -missing;
    return n;
}

// Writes nothing: the keyword byte already in the code is the whole clause, and d_one measures it
// as 1.
int p_flag(ClauseParseContext&) { return 0; }

int p_kw_expr(ClauseParseContext& c) { return expr_required(c, err::MISSING_EXPRESSION); }

// Takes no token and writes nothing. It also stands in the registry for the assignment kind, whose
// decoder expects two expressions that do not come from this parser.
int p_never(ClauseParseContext&) { return 0; }

int p_expression(ClauseParseContext& c) { return compile_expression(c.scanner, c.out); }

// The byte written is the keyword's own, so one position records both that the option was given
// and which of the two words it was.
int p_optimize(ClauseParseContext& c) {
    const Token& t = c.scanner.look();
    if (!word_is(t, clause::OPTIMIZE) && !word_is(t, clause::NOOPTIMIZE)) return 0;
    c.out.put(low(t.code));
    c.scanner.consume();
    return 1;
}

// ALL and REST stand alone in one byte, while NEXT and RECORD are followed by an expression, so
// the clause is 1 or 1 + n bytes long. d_scope tells the two shapes apart by that first byte.
int p_scope(ClauseParseContext& c) {
    const Token& t = c.scanner.look();
    if (word_is(t, clause::ALL) || word_is(t, clause::REST)) {
        c.out.put(low(t.code));
        c.scanner.consume();
        return 1;
    }
    if (word_is(t, clause::NEXT) || word_is(t, clause::RECORD)) {
        c.out.put(low(t.code));
        c.scanner.consume();
        // NEXT or RECORD without an expression is reported as a syntax error, not as a missing
        // expression.
        int n = expr_required(c, err::SYNTAX_ERROR);
        return n < 0 ? n : n + 1;
    }
    return 0;
}

// Writes expressions with the separator byte between them and returns the bytes of both:
// expressions of 5, 5 and 7 bytes give 5 + 6 + 8 = 19. With required false, an empty list gives 0,
// which means the clause is absent; after a separator an expression is needed in either case.
int expression_list(ClauseParseContext& c, bool required) {
    int total = compile_expression(c.scanner, c.out);
    if (total <= 0) return total == 0 && required ? -err::MISSING_EXPRESSION : total;
    for (;;) {
        const Token& t = c.scanner.look();
        // Both separators are accepted and the byte written records which one it was.
        // expr_list_len accepts the same two, so a new separator has to be added in both places.
        if (!t.is_op(",") && !t.is_op(";")) break;
        c.out.put(low(t.code));
        c.scanner.consume();
        int n = compile_expression(c.scanner, c.out);
        if (n == 0) return -err::MISSING_EXPRESSION;
        if (n < 0) return n;
        total += n + 1;
    }
    return total;
}

// The two differ in what an empty list means: for a bare list the clause is simply not there, but
// after WITH it is an error.
int p_expr_list(ClauseParseContext& c) { return expression_list(c, false); }
int p_with(ClauseParseContext& c) { return expression_list(c, true); }

// ? and ?? items: expression [FUNCTION e] [PICTURE e] [AT e] [STYLE e],
// separated by commas.
int p_items(ClauseParseContext& c) {
    // The result is taken from the growth of the sink, which covers the expressions, the keyword
    // bytes and the commas without a running sum.
    std::size_t start = c.out.size();
    for (bool first = true;; first = false) {
        int n = compile_expression(c.scanner, c.out);
        if (n < 0) return n;
        // Nothing at the very start means the clause is absent, but nothing after a comma is an
        // error.
        if (n == 0) return first ? 0 : -err::MISSING_EXPRESSION;
        // One bit per entry of kSub, set when that option has been read for the current item.
        // PICTURE has index 1 and sets bit value 2, so a second PICTURE finds the bit set and
        // fails. The options may come in any order, and the mask starts again at 0 for the next
        // item.
        unsigned seen = 0;
        for (;;) {
            const Token& t = c.scanner.look();
            static constexpr uint32_t kSub[] = {clause::FUNCTION, clause::PICTURE, clause::AT, clause::STYLE};
            int which = -1;
            for (int i = 0; i < 4; ++i)
                if (word_is(t, kSub[i])) which = i;
            if (which < 0) break;
            if (seen & (1u << which)) return -err::UNRECOGNIZED_PHRASE;
            seen |= 1u << which;
            c.out.put(low(t.code));
            c.scanner.consume();
            int m = compile_expression(c.scanner, c.out);
            if (m == 0) return -err::MISSING_EXPRESSION;
            if (m < 0) return m;
        }
        // The comma is the one byte that makes d_items go on to another item, so it is written
        // before the next expression is tried.
        if (!c.scanner.look().is_op(",")) break;
        c.out.put(low(kOpComma));
        c.scanner.consume();
    }
    return static_cast<int>(c.out.size() - start);
}

// TOP and BOTTOM are tried before the expression compiler, which would otherwise be offered them
// as names.
int p_go_target(ClauseParseContext& c) {
    const Token& t = c.scanner.look();
    if (word_is(t, clause::TOP) || word_is(t, clause::BOTTOM)) {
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
    // Only an opening parenthesis leads to an expression here. The result begins with the
    // expression start byte, while a written name begins with the text leader, and
    // name_or_expr_len chooses between them by that byte.
    if (t.is_op("(")) return compile_expression(s, c.out);
    // The token was read by the ordinary rules, so it is given back for scan_name to read the same
    // characters as a name. The reference t must not be used after this point.
    s.unget();
    uint8_t k = s.scan_name();
    if (k == kTokInvalid) return -err::INVALID_CHARACTER;
    // A token that is neither invalid nor a name means there is none here, and the clause counts
    // as absent.
    if (k != kTokString) return 0;
    std::size_t before = c.out.size();
    c.out.text(s.token().view());
    s.consume();
    return static_cast<int>(c.out.size() - before);
}

int p_file_name(ClauseParseContext& c) { return name_or_expression(c); }

// The form for places where a name must follow: the 0 that means absence becomes a syntax error,
// and other results pass through.
int p_name_required(ClauseParseContext& c) {
    int n = name_or_expression(c);
    return n == 0 ? -err::SYNTAX_ERROR : n;
}

// The keywords are tried before the name, so an unquoted WHILE or CASE is not taken as the name to
// run. The first byte of the result shows d_do_head which of the three shapes follows.
int p_do_head(ClauseParseContext& c) {
    const Token& t = c.scanner.look();
    if (word_is(t, clause::WHILE)) {
        c.out.put(low(clause::WHILE));
        c.scanner.consume();
        int n = expr_required(c, err::MISSING_EXPRESSION);
        return n < 0 ? n : n + 1;
    }
    if (word_is(t, clause::CASE)) {
        c.out.put(low(clause::CASE));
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
    if (!s.look().is_op("=")) return -err::SYNTAX_ERROR;
    s.consume();
    int n = expr_required(c, err::MISSING_EXPRESSION);
    if (n < 0) return n;
    // Without TO there is no end value, so the clause fails here instead of leaving a half-written
    // head for the decoder.
    if (!word_is(s.look(), clause::TO)) return -err::SYNTAX_ERROR;
    c.out.put(low(clause::TO));
    s.consume();
    n = expr_required(c, err::MISSING_EXPRESSION);
    if (n < 0) return n;
    return static_cast<int>(c.out.size() - before);
}

// Runs after the TO keyword. FILES must be followed by a name, and its extra byte is counted by n
// + 1; PRINTER is complete in one byte.
int p_to_target(ClauseParseContext& c) {
    Scanner& s = c.scanner;
    const Token& t = s.look();
    if (word_is(t, clause::PRINTER)) {
        c.out.put(low(clause::PRINTER));
        s.consume();
        return 1;
    }
    if (word_is(t, clause::FILES)) {
        c.out.put(low(clause::FILES));
        s.consume();
        int n = name_or_expression(c);
        if (n <= 0) return n == 0 ? -err::SYNTAX_ERROR : n;
        return n + 1;
    }
    // The word after TO names neither target. That is a decline and not an error, because TO may
    // also introduce other clauses.
    return kClauseDeclined;
}

// [ON drive] [[LIKE] skeleton]: 20 expr, then 18 name (LIKE is written
// whether or not the line had it).
int directory_arguments(ClauseParseContext& c) {
    // Shared by the DIR clause and by the FILES subject of the listing commands. Both parts may be
    // absent, so a result of 0 is valid.
    Scanner& s = c.scanner;
    int total = 0;
    if (word_is(s.look(), clause::ON)) {
        c.out.put(low(clause::ON));
        s.consume();
        int n = expr_required(c, err::MISSING_EXPRESSION);
        if (n < 0) return n;
        total += n + 1;
    }
    const Token& t = s.look();
    // The test that follows lets a token with a nonzero keyword code be a skeleton only after
    // LIKE. Without LIKE such a word is left for the position it belongs to.
    bool like = word_is(t, clause::LIKE);
    // Another clause's keyword is not a skeleton.
    if (t.kind == kTokEnd || (!like && t.kind == kTokWord && t.code != 0)) return total;
    // The LIKE byte goes out before it is known whether a skeleton follows, so the size is
    // remembered for taking it back.
    std::size_t before = c.out.size();
    c.out.put(low(clause::LIKE));
    if (like) s.consume();
    int n = name_or_expression(c);
    if (n < 0) return n;
    if (n == 0) {
        if (like) return -err::SYNTAX_ERROR;
        // Nothing was read as a name and LIKE was not written in the line, so the LIKE byte is
        // removed. Left in, it would promise the decoder a name that is not there.
        c.out.truncate(before);
        return total;
    }
    return total + n + 1;
}

int p_directory(ClauseParseContext& c) { return directory_arguments(c); }

// One position for the different things a listing can show. A result of 0 means that none of these
// words was found and leaves the token untouched for later positions, such as the field list.
int p_list_subject(ClauseParseContext& c) {
    Scanner& s = c.scanner;
    const Token& t = s.look();
    if (word_is(t, clause::STRUCTURE) || word_is(t, clause::STATUS) || word_is(t, clause::HISTORY) ||
        word_is(t, clause::USERS)) {
        c.out.put(low(t.code));
        s.consume();
        return 1;
    }
    if (word_is(t, clause::FILES)) {
        c.out.put(low(t.code));
        s.consume();
        // The directory arguments follow the FILES byte directly. They may be empty, and then the
        // subject is this one byte.
        int n = directory_arguments(c);
        return n < 0 ? n : n + 1;
    }
    if (word_is(t, clause::MEMORY)) {
        std::size_t before = c.out.size();
        c.out.put(low(t.code));
        s.consume();
        // MEMORY may stand alone, in one byte. Once LIKE has been written a skeleton must follow,
        // since d_list_subject expects a name or an expression after that byte.
        if (word_is(s.look(), clause::LIKE)) {
            c.out.put(low(clause::LIKE));
            s.consume();
            int n = name_or_expression(c);
            if (n <= 0) return n == 0 ? -err::SYNTAX_ERROR : n;
        }
        return static_cast<int>(c.out.size() - before);
    }
    return 0;
}

int p_field_list(ClauseParseContext& c) {
    // After FIELDS a list is compulsory, while a bare list may be missing. The FIELDS byte stays
    // in the code, and d_field_list uses it to tell the two shapes apart.
    if (word_is(c.scanner.look(), clause::FIELDS)) {
        c.out.put(low(clause::FIELDS));
        c.scanner.consume();
        int n = expression_list(c, true);
        return n < 0 ? n : n + 1;
    }
    return expression_list(c, false);
}

// FIELDS list, where the keyword must be written.
int p_fields_list(ClauseParseContext& c) { return expression_list(c, true); }

// The key fields of SORT: field [/A] [/C] [/D] {, field ...}. A field is a
// name, alias->name or alias.name, compiled over its own text so that the
// slash after it is not read as a division; each is followed by one byte
// of flags.
int p_sort_keys(ClauseParseContext& c) {
    Scanner& s = c.scanner;
    std::size_t before = c.out.size();
    for (;;) {
        const Token& t = s.look();
        if (t.kind != kTokWord) return -err::SYNTAX_ERROR;
        // The start and end of the field in the line are copied out before scanning goes on,
        // because the scanner moves to other tokens while it looks for an alias.
        const std::size_t start = t.start;
        std::size_t end = t.position;
        s.consume();
        if (s.look().is_op("->") || s.look().is_op(".")) {
            s.consume();
            const Token& name = s.look();
            if (name.kind != kTokWord) return -err::SYNTAX_ERROR;
            end = name.position;
            s.consume();
        }
        // The second scanner sees the line cut off at the end of the field and starts at the
        // field's first character. For B->NAME/D at the start of a line, start is 0 and end is 7,
        // so it sees B->NAME and the slash stays with the main scanner. Cutting just the tail
        // keeps positions the same in both scanners.
        Scanner field(s.line().substr(0, end), start);
        int n = compile_expression(field, c.out);
        // The field's text must be used up by the one expression; a rest means it was not a plain
        // field.
        if (n <= 0 || field.look().kind != kTokEnd) return -err::SYNTAX_ERROR;
        // Letters add up whether they share a slash or have their own: /DC gives the same flags as
        // /D/C.
        uint8_t flags = 0;
        while (s.look().is_op("/")) {
            s.consume();
            const Token& f = s.look();
            if (f.kind != kTokWord) return -err::SYNTAX_ERROR;
            for (char ch : f.view()) {
                if (ch == 'A') flags |= kSortKeyAscending;
                else if (ch == 'C') flags |= kSortKeyNoCase;
                else if (ch == 'D') flags |= kSortKeyDescending;
                else return -err::SYNTAX_ERROR;
            }
            s.consume();
        }
        // Written even when no flag was given, because d_sort_keys counts one flags byte after
        // each expression.
        c.out.put(flags);
        if (!s.look().is_op(",")) break;
        c.out.put(low(kOpComma));
        s.consume();
    }
    return static_cast<int>(c.out.size() - before);
}

int p_sort_order(ClauseParseContext& c) {
    const Token& t = c.scanner.look();
    if (!word_is(t, clause::ASCENDING) && !word_is(t, clause::DESCENDING)) return 0;
    c.out.put(low(t.code));
    c.scanner.consume();
    return 1;
}

// Runs after TO. MASTER is a single byte and a procedure's name is a text, so d_return_to can tell
// them apart by the byte after TO.
int p_return_to(ClauseParseContext& c) {
    Scanner& s = c.scanner;
    if (word_is(s.look(), clause::MASTER)) {
        c.out.put(low(clause::MASTER));
        s.consume();
        return 1;
    }
    if (s.look().kind != kTokWord) return -err::SYNTAX_ERROR;
    c.out.text(s.look().view());
    s.consume();
    // token() still gives the name just consumed, since no further token has been looked at. The 3
    // is the header of the text.
    return static_cast<int>(3 + s.token().length);
}

// TO followed by names separated by commas, kept as one text "A,B,C".
int p_to_names(ClauseParseContext& c) {
    Scanner& s = c.scanner;
    std::string names;
    for (;;) {
        const Token& t = s.look();
        // With no name read yet the clause is declined, which leaves TO open to another meaning.
        // After a comma a name is owed, so the same token is a syntax error there.
        if (t.kind != kTokWord) return names.empty() ? kClauseDeclined : -err::SYNTAX_ERROR;
        names += t.view();
        s.consume();
        if (!s.look().is_op(",")) break;
        names += ',';
        s.consume();
    }
    // Written once, after the whole list has been read, because the length stands before the
    // characters. "A,B,C" takes 3 + 5 = 8 bytes.
    c.out.text(names);
    return static_cast<int>(3 + names.size());
}

// TO ARRAY name (the aggregates, COPY TO ARRAY) and FROM ARRAY name
// (APPEND FROM ARRAY): 04 and the array's name as text. Declined when the
// word after TO or FROM is not ARRAY followed by a name, so that TO array
// still names a variable and FROM a file.
template <uint32_t Keyword>
int p_array_name(ClauseParseContext& c) {
    Scanner& s = c.scanner;
    if (!word_is(s.look(), Keyword)) return 0;
    // A decline below comes after Keyword has been consumed but before a byte has been written, so
    // the sink needs no cleaning up.
    s.consume();
    if (!word_is(s.look(), clause::ARRAY)) return kClauseDeclined;
    s.consume();
    const Token& t = s.look();
    if (t.kind != kTokWord) return kClauseDeclined;
    // TO or FROM is not written: the clause begins with the ARRAY byte, which is also its leader
    // in the registry. That keeps it distinct from clauses that begin with TO. A name of 6
    // characters makes 1 + 3 + 6 = 10 bytes.
    c.out.put(low(clause::ARRAY));
    c.out.text(t.view());
    s.consume();
    return static_cast<int>(4 + t.view().size());
}

// The functions of CALCULATE, in the order of their numbers.
constexpr std::string_view kCalcFunctions[] = {"AVG", "CNT", "MAX", "MIN", "NPV", "STD", "SUM", "VAR"};

// CALCULATE's functions: each E0, its number, its argument count and the
// arguments' expressions; the functions separated by 07.
int p_calc_functions(ClauseParseContext& c) {
    Scanner& s = c.scanner;
    std::size_t before = c.out.size();
    for (bool first = true;; first = false) {
        const Token& t = s.look();
        // The index found in the table is also the function's number in the code, so reordering
        // kCalcFunctions would change what existing code means.
        int which = -1;
        if (t.kind == kTokWord)
            for (std::size_t i = 0; i < std::size(kCalcFunctions); ++i)
                if (t.view() == kCalcFunctions[i]) which = int(i);
        if (which < 0) return first ? 0 : -err::SYNTAX_ERROR;
        s.consume();
        if (!s.look().is_op("(")) return -err::SYNTAX_ERROR;
        s.consume();
        // The argument count stands before the arguments in the code but is known only once they
        // have been parsed, so they are gathered in a sink of their own and appended after the
        // count.
        ByteSink args;
        int count = 0;
        if (!s.look().is_op(")")) {
            for (;;) {
                int n = compile_expression(s, args);
                if (n < 0) return n;
                if (n == 0) return -err::MISSING_EXPRESSION;
                ++count;
                if (!s.look().is_op(",")) break;
                s.consume();
            }
        }
        if (!s.look().is_op(")")) return -err::SYNTAX_ERROR;
        s.consume();
        // The number of arguments depends on the function: CNT takes none, NPV two or three, the
        // others exactly one. Checking before anything reaches c.out keeps a wrong call from
        // leaving a function header there.
        const int least = which == kCalcCnt ? 0 : which == kCalcNpv ? 2 : 1;
        const int most = which == kCalcCnt ? 0 : which == kCalcNpv ? 3 : 1;
        if (count < least || count > most) return -err::SYNTAX_ERROR;
        c.out.put(kCalcLeader);
        c.out.put(uint8_t(which));
        c.out.put(uint8_t(count));
        c.out.append(args.bytes());
        // A comma promises another function, so the next round fails if no known name follows.
        // d_calc_functions looks for the same comma and leader pair.
        if (!s.look().is_op(",")) break;
        c.out.put(low(kOpComma));
        s.consume();
    }
    return static_cast<int>(c.out.size() - before);
}

// For STORE, whose template gives TO no other meaning: what p_to_names would decline is a syntax
// error here.
int p_to_names_plain(ClauseParseContext& c) {
    int n = p_to_names(c);
    return n == kClauseDeclined ? -err::SYNTAX_ERROR : n;
}

int p_set_word(ClauseParseContext& c) {
    const Token& t = c.scanner.look();
    if (t.kind != kTokWord) return 0;
    CodeAndFlags k = lookup_set_keyword(t.view());
    // The word must be known to the SET table and carry the 0x200 flag; otherwise the phrase is
    // refused before anything is written.
    if (k.code == 0 || (k.flags & 0x200) == 0) return -err::UNRECOGNIZED_PHRASE;
    c.out.put(static_cast<uint8_t>(k.code));
    c.scanner.consume();
    // The arguments follow the keyword's byte and may be empty, which leaves a clause of 1 byte.
    // d_set_word and set_arguments_length must agree with what is written here.
    int n = parse_set_arguments(c);
    return n < 0 ? n : n + 1;
}

// ---------------------------------------------------------------------------
// Memory variables.

// The rest of the line from the current token, trailing blanks removed, as
// one text; consumes it. Returns the bytes written (0 when nothing is left).
int rest_as_text(ClauseParseContext& c, bool upper) {
    Scanner& s = c.scanner;
    // Makes the next token the current one, since rest_from_token measures from the current token.
    // Without it the rest would begin at a token that was already consumed.
    s.look();
    std::string_view rest = s.rest_from_token();
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
    if (rest.empty()) return 0;
    c.out.text(upper ? platform::upper_ascii(rest) : std::string(rest));
    // The text was taken from the line directly, so the scanner has to be moved to the end by hand
    // for the next look to find nothing.
    s.set_position(s.line().size());
    return static_cast<int>(3 + rest.size());
}

// Names separated by commas, or ALL [LIKE | EXCEPT skeleton]; nothing may
// follow. The skeleton is the rest of the line, upper case.
int p_variables(ClauseParseContext& c) {
    // Has three results: the ALL byte alone, ALL with LIKE or EXCEPT and a skeleton text, or one
    // text of names joined by commas. The first byte tells d_variables and ClauseReader::variables
    // whether ALL or names follow.
    Scanner& s = c.scanner;
    std::size_t before = c.out.size();
    if (s.look().kind == kTokEnd) return 0;
    std::string names;
    if (word_is(s.look(), clause::ALL)) {
        s.consume();
        const Token& k = s.look();
        if (k.kind == kTokEnd) {
            c.out.put(low(clause::ALL));
            return 1;
        }
        if (word_is(k, clause::LIKE) || word_is(k, clause::EXCEPT)) {
            c.out.put(low(clause::ALL));
            c.out.put(low(k.code));
            s.consume();
            if (rest_as_text(c, true) == 0) return -err::SYNTAX_ERROR;
            return static_cast<int>(c.out.size() - before);
        }
        // After ALL only the end of the line, LIKE, EXCEPT or a comma makes sense. The comma shows
        // that ALL was meant as a name: "ALL, B" is stored as the text "ALL,B".
        if (!k.is_op(",")) return -err::SYNTAX_ERROR;
        names = "ALL";  // a variable called ALL, first of a list
        names += ',';
        s.consume();
    }
    for (;;) {
        const Token& t = s.look();
        if (t.kind != kTokWord) return -err::SYNTAX_ERROR;
        names += t.view();
        s.consume();
        // The list must run to the end of the line, so a token that is neither a comma nor the end
        // is an error and is not left for a later clause.
        if (s.look().kind == kTokEnd) break;
        if (!s.look().is_op(",")) return -err::SYNTAX_ERROR;
        names += ',';
        s.consume();
    }
    c.out.text(names);
    return static_cast<int>(c.out.size() - before);
}

// The subscripts of one array: (e [, e]) or [e [, e]].
int subscripts(Scanner& s, ByteSink& out) {
    // Reads one or more expressions separated by commas. It returns 0 for success, not a byte
    // count, because the callers measure the sink instead.
    auto list = [&out](Scanner& sc) {
        int n = compile_expression(sc, out);
        if (n <= 0) return n < 0 ? n : -err::SYNTAX_ERROR;
        while (sc.look().is_op(",")) {
            out.put(low(kOpComma));
            sc.consume();
            int m = compile_expression(sc, out);
            if (m <= 0) return m < 0 ? m : -err::SYNTAX_ERROR;
        }
        return 0;
    };
    const Token& t = s.look();
    // The brackets themselves are not written. After an array's name the decoder expects an
    // expression list at once, and the list ends where no comma follows an expression.
    if (t.is_op("(")) {
        s.consume();
        int r = list(s);
        if (r < 0) return r;
        if (!s.look().is_op(")")) return -err::SYNTAX_ERROR;
        s.consume();
        return 0;
    }
    // A "[" starts a string token that runs to "]": its text is the list.
    if (t.kind == kTokString && t.start < s.line().size() && s.line()[t.start] == '[') {
        // inner holds the characters that the second scanner reads, so it must live as long as sub
        // does.
        std::string inner(t.view());
        Scanner sub(inner);
        int r = list(sub);
        if (r < 0) return r;
        // The list must fill the brackets; text left over inside them is an error.
        if (sub.look().kind != kTokEnd) return -err::SYNTAX_ERROR;
        // The bracketed part was a single token of the main scanner, so one consume passes over
        // all of it.
        s.consume();
        return 0;
    }
    return -err::SYNTAX_ERROR;
}

// name(subscripts) { , name(subscripts) }; nothing may follow.
int arrays(ClauseParseContext& c, bool allow_none) {
    // Each array is its name as text followed by its subscript list. No separator is written
    // between arrays, because the next text leader shows where the next one begins.
    Scanner& s = c.scanner;
    std::size_t before = c.out.size();
    // PUBLIC ARRAY may stand with nothing after it and passes allow_none as true. Elsewhere an
    // empty list is an error.
    if (s.look().kind == kTokEnd) return allow_none ? 0 : -err::SYNTAX_ERROR;
    for (;;) {
        const Token& t = s.look();
        if (t.kind != kTokWord) return -err::SYNTAX_ERROR;
        c.out.text(t.view());
        s.consume();
        int r = subscripts(s, c.out);
        if (r < 0) return r;
        if (s.look().kind == kTokEnd) break;
        if (!s.look().is_op(",")) return -err::SYNTAX_ERROR;
        s.consume();
    }
    return static_cast<int>(c.out.size() - before);
}

// An empty line means an absent clause here, so the end is tested before arrays would report it as
// an error.
int p_arrays(ClauseParseContext& c) { return c.scanner.look().kind == kTokEnd ? 0 : arrays(c, false); }

// PUBLIC ARRAY arrays, or PUBLIC variables.
int p_public_subject(ClauseParseContext& c) {
    // ARRAY as the first word is taken as the keyword. Its byte separates the two shapes for the
    // decoder, and with no arrays after it the clause is just that byte.
    if (word_is(c.scanner.look(), clause::ARRAY)) {
        c.out.put(low(clause::ARRAY));
        c.scanner.consume();
        int n = arrays(c, true);
        return n < 0 ? n : n + 1;
    }
    return p_variables(c);
}

// ---------------------------------------------------------------------------
// Prompted input.

// TO name (after the keyword).
int p_to_variable(ClauseParseContext& c) {
    const Token& t = c.scanner.look();
    if (t.kind != kTokWord) return -err::SYNTAX_ERROR;
    c.out.text(t.view());
    c.scanner.consume();
    // The length is read after consume and still belongs to the name, as token() keeps the last
    // token until the scanner reads another. TOTAL gives 3 + 5 = 8 bytes.
    return static_cast<int>(3 + c.scanner.token().length);
}

// TO array / FROM array (the keyword, then the array's name) or MEMVAR.
template <uint32_t Keyword>
int p_array_or_memvar(ClauseParseContext& c) {
    Scanner& s = c.scanner;
    // These kinds are registered without a keyword because either of two words can begin them, so
    // this parser writes the leading byte itself.
    if (word_is(s.look(), clause::MEMVAR)) {
        c.out.put(low(clause::MEMVAR));
        s.consume();
        return 1;
    }
    if (!word_is(s.look(), Keyword)) return 0;
    c.out.put(low(Keyword));
    s.consume();
    int n = p_to_variable(c);
    return n < 0 ? n : n + 1;
}

// COPY MEMO's clause: the field, then TO file and ADDITIVE, all in one so
// that COPY's other forms keep their positions.
int p_memo_copy(ClauseParseContext& c) {
    Scanner& s = c.scanner;
    // The count starts after the keyword, which the caller has already written; d_memo_copy adds
    // that byte to its own total.
    const std::size_t before = c.out.size();
    int n = expr_required(c, err::MISSING_EXPRESSION);
    if (n < 0) return n;
    if (word_is(s.look(), clause::TO)) {
        c.out.put(low(clause::TO));
        s.consume();
        // A missing name and an error while reading it are both reported as a syntax error.
        if (name_or_expression(c) <= 0) return -err::SYNTAX_ERROR;
    }
    if (word_is(s.look(), clause::ADDITIVE)) {
        c.out.put(low(clause::ADDITIVE));
        s.consume();
    }
    return static_cast<int>(c.out.size() - before);
}

// [prompt] TO name, the whole line: the name first, then the prompt.
int p_prompt_to(ClauseParseContext& c) {
    Scanner& s = c.scanner;
    if (s.look().kind == kTokEnd) return 0;
    // The prompt comes first in the line but last in the code, so it is compiled into a sink of
    // its own until the name has been written. A line that asks "Age" into N becomes TO, the text
    // N and then the code of "Age".
    ByteSink prompt;
    // If the line begins with TO there is no prompt, and the sink stays empty.
    if (!word_is(s.look(), clause::TO)) {
        int n = compile_expression(s, prompt);
        if (n <= 0) return n < 0 ? n : -err::SYNTAX_ERROR;
    }
    if (!word_is(s.look(), clause::TO)) return -err::SYNTAX_ERROR;
    std::size_t before = c.out.size();
    c.out.put(low(clause::TO));
    s.consume();
    int n = p_to_variable(c);
    if (n < 0) return n;
    // Checked before the prompt is appended: the clause covers the whole line, so a token after
    // the name is an error.
    if (s.look().kind != kTokEnd) return -err::SYNTAX_ERROR;
    c.out.append(prompt.bytes());
    return static_cast<int>(c.out.size() - before);
}

// [CLEAR] [text]: KEYBOARD's keys.
int p_keys(ClauseParseContext& c) {
    Scanner& s = c.scanner;
    std::size_t before = c.out.size();
    // CLEAR and the keys are both optional. CLEAR alone gives 1 byte, and with neither the result
    // is 0.
    if (word_is(s.look(), clause::CLEAR)) {
        c.out.put(low(clause::CLEAR));
        s.consume();
    }
    // PLAIN has a position of its own in KEYBOARD's template, so it must not be compiled here as a
    // variable.
    if (s.look().kind != kTokEnd && !word_is(s.look(), clause::PLAIN)) {
        int n = compile_expression(s, c.out);
        if (n <= 0) return n < 0 ? n : -err::SYNTAX_ERROR;
    }
    return static_cast<int>(c.out.size() - before);
}

int p_kept_text(ClauseParseContext& c);

// ON ERROR, ON ESCAPE and ON KEY: the trap's keyword and its command, the
// rest of the line as written (none clears the trap). The other forms of
// ON (KEY LABEL, PAD, SELECTION, ...) keep their text.
int p_on_trap(ClauseParseContext& c) {
    Scanner& s = c.scanner;
    const Token& t = s.look();
    if (t.kind == kTokEnd) return 0;
    if (!word_is(t, clause::ERROR) && !word_is(t, clause::ESCAPE) && !word_is(t, clause::KEY)) return p_kept_text(c);
    // Where the trap's word starts in the line, copied out before the scanner moves on, so that
    // the KEY LABEL form can be read again from KEY.
    std::size_t restart = t.start;
    uint8_t which = low(t.code);
    s.consume();
    // KEY has been consumed by now. Going back puts it into the kept text together with LABEL and
    // what follows.
    if (which == low(clause::KEY) && word_is(s.look(), clause::LABEL)) {
        s.set_position(restart);
        return p_kept_text(c);
    }
    std::size_t before = c.out.size();
    c.out.put(which);
    // Reads the token after the trap's word, which rest_from_token then starts from.
    s.look();
    std::string_view rest = s.rest_from_token();
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r' || rest.back() == '\n'))
        rest.remove_suffix(1);
    // Written even when the command is empty, as a header with length 0. The clause is then 4
    // bytes, and d_kw_text finds the text it expects after the trap's byte.
    c.out.text(rest);
    s.set_position(s.line().size());
    return static_cast<int>(c.out.size() - before);
}

// ---------------------------------------------------------------------------
// Window commands.

int p_object(ClauseParseContext& c);

// One of a few words: its low byte.
int one_word_of(ClauseParseContext& c, std::initializer_list<uint32_t> words) {
    // Tries the words in turn, then writes and consumes the one that stands here. It has no error
    // result: 0 means that none matched and that the scanner has not moved past the token.
    const Token& t = c.scanner.look();
    for (uint32_t w : words)
        if (word_is(t, w)) {
            c.out.put(low(w));
            c.scanner.consume();
            return 1;
        }
    return 0;
}

// For this group of parsers the byte written says which word was chosen, so d_one can measure
// them. A word added to a list also needs its low byte among the kind's leaders in the registry,
// or ClauseReader will not find the clause.
int p_place(ClauseParseContext& c) { return one_word_of(c, {clause::TOP, clause::BOTTOM, clause::SAME}); }
int p_grow(ClauseParseContext& c) { return one_word_of(c, {clause::GROW, clause::NOGROW}); }
int p_float(ClauseParseContext& c) { return one_word_of(c, {clause::FLOAT, clause::NOFLOAT}); }
int p_close(ClauseParseContext& c) { return one_word_of(c, {clause::CLOSE, clause::NOCLOSE}); }
int p_zoom_flag(ClauseParseContext& c) { return one_word_of(c, {clause::ZOOM, clause::NOZOOM}); }
int p_shadow(ClauseParseContext& c) { return one_word_of(c, {clause::SHADOWS, clause::NOSHADOW}); }
int p_zoom_mode(ClauseParseContext& c) { return one_word_of(c, {clause::MIN, clause::MAX, clause::NORMAL}); }

// name { , name }: each a text or the expression of (expr).
int p_window_names(ClauseParseContext& c) {
    // The first name decides whether the clause is there at all; after a comma a name is owed.
    // Commas are written, as d_window_names looks for them between names.
    std::size_t before = c.out.size();
    int n = name_or_expression(c);
    if (n <= 0) return n;
    while (c.scanner.look().is_op(",")) {
        c.out.put(low(kOpComma));
        c.scanner.consume();
        n = name_or_expression(c);
        if (n <= 0) return n == 0 ? -err::SYNTAX_ERROR : n;
    }
    return static_cast<int>(c.out.size() - before);
}

// IN [WINDOW] name, or IN SCREEN.
int p_in_window(ClauseParseContext& c) {
    // The word WINDOW is optional and leaves no trace in the code. SCREEN is written as a byte,
    // which sets it apart from a name or an expression.
    if (word_is(c.scanner.look(), clause::WINDOWS)) c.scanner.consume();
    if (word_is(c.scanner.look(), clause::SCREEN)) {
        c.out.put(low(clause::SCREEN));
        c.scanner.consume();
        return 1;
    }
    return p_name_required(c);
}

// expr , expr (after the keyword).
int p_pair(ClauseParseContext& c) {
    // The count is the two expressions plus the comma between them: 5 and 7 bytes give 13. The
    // keyword before the pair is not included.
    int a = expr_required(c, err::MISSING_EXPRESSION);
    if (a < 0) return a;
    if (!c.scanner.look().is_op(",")) return -err::SYNTAX_ERROR;
    c.out.put(low(kOpComma));
    c.scanner.consume();
    int b = expr_required(c, err::MISSING_EXPRESSION);
    return b < 0 ? b : a + 1 + b;
}

// AT or FROM, then a pair.
int p_zoom_origin(ClauseParseContext& c) {
    // The word is part of this clause's own output, since the kind has no keyword in the registry.
    // The result is then laid out like FROM or TO with a pair, and d_kw_pair measures it too.
    if (one_word_of(c, {clause::AT, clause::FROM}) == 0) return 0;
    int n = p_pair(c);
    return n < 0 ? n : n + 1;
}

// COLOR SCHEME n, COLOR pair list as written, or COLOR (expr) / "list".
int p_color(ClauseParseContext& c) {
    Scanner& s = c.scanner;
    const Token& t = s.look();
    if (word_is(t, clause::SCHEME)) {
        c.out.put(low(clause::SCHEME));
        s.consume();
        int n = expr_required(c, err::MISSING_EXPRESSION);
        return n < 0 ? n : n + 1;
    }
    // A quoted or parenthesised colour is compiled as an expression, so this clause can hold
    // SCHEME with an expression, an expression, or a text. d_color tells them apart by the byte
    // after COLOR.
    if (t.kind == kTokString || t.is_op("(")) return expr_required(c, err::MISSING_EXPRESSION);
    if (t.kind == kTokEnd) return -err::MISSING_EXPRESSION;
    // The pair list as written: colour letters, digits, + * / - and commas;
    // blanks may follow a comma.
    std::string_view line = s.line();
    // Works on the characters of the line and not on tokens, because signs such as + and / are
    // part of the colours here and not operators.
    std::size_t from = t.start, p = from;
    // Blanks are allowed only directly after a comma, so the first other blank ends the list. In
    // "W+/B, N/W FLOAT" the blank after the comma is passed and the one before FLOAT stops the
    // scan, which leaves "W+/B, N/W": 9 characters and 12 bytes.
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
    if (list.empty()) return -err::SYNTAX_ERROR;
    c.out.text(list);
    // Scanning resumes right after the last character kept, so that the next clause's word is read
    // as a token again.
    s.set_position(from + list.size());
    return static_cast<int>(3 + list.size());
}

// SINGLE, DOUBLE, PANEL, NONE, SYSTEM or a border list.
int p_border(ClauseParseContext& c) {
    if (one_word_of(c, {clause::SINGLE, clause::DOUBLE, clause::PANEL, clause::NONE, clause::SYSTEM})) return 1;
    // A keyword here is a clause given twice, not a variable of the list.
    const Token& t = c.scanner.look();
    // A word with a nonzero code is a known keyword, so the clause is reported as absent and the
    // word stays for other positions.
    if (t.kind == kTokWord && t.code != 0) return 0;
    return expression_list(c, false);
}

// TO file / TO MEMO field, FROM file / FROM MEMO field.
int p_window_file(ClauseParseContext& c) {
    // memo is 1 when the MEMORY byte was written before the name, so that it enters the byte
    // count. d_window_file looks for the same byte after the TO or FROM keyword.
    int memo = 0;
    if (word_is(c.scanner.look(), clause::MEMORY)) {
        c.out.put(low(clause::MEMORY));
        c.scanner.consume();
        memo = 1;
    }
    int n = p_name_required(c);
    return n < 0 ? n : n + memo;
}

// TO variable, FROM variable: one name.
int p_image_variable(ClauseParseContext& c) {
    // Writes the same text form as p_to_variable, so d_kw_text measures both.
    const Token& t = c.scanner.look();
    if (t.kind != kTokWord) return -err::SYNTAX_ERROR;
    c.out.text(t.view());
    c.scanner.consume();
    return static_cast<int>(3 + c.scanner.token().length);
}

// ---------------------------------------------------------------------------
// Tables.

// USE's share mode: EXCLUSIVE or SHARED.
int p_share_mode(ClauseParseContext& c) {
    const Token& t = c.scanner.look();
    // The bytes written are the two share constants and not keyword codes. SHARED is recognised by
    // its spelling in upper case, not by a keyword code.
    if (word_is(t, clause::EXCLUSIVE)) {
        c.out.put(kShareExclusive);
    } else if (t.kind == kTokWord && platform::upper_ascii(t.view()) == "SHARED") {
        c.out.put(kShareShared);
    } else {
        return 0;
    }
    c.scanner.consume();
    return 1;
}

// INDEX file [, file ...] (after the keyword).
int p_index_files(ClauseParseContext& c) {
    // Reuses the comma-separated names of the window commands, so a file may be written as a name
    // or as a parenthesised expression. After INDEX at least one is needed.
    int n = p_window_names(c);
    return n == 0 ? -err::SYNTAX_ERROR : n;
}

// ORDER [TAG] name-or-number [OF file] [ASCENDING | DESCENDING] (after
// the keyword).
int p_order(ClauseParseContext& c) {
    // The order of the parts is fixed: TAG, name, OF with a file, direction. Only the name is
    // compulsory, and d_order walks the same sequence.
    Scanner& s = c.scanner;
    std::size_t before = c.out.size();
    if (word_is(s.look(), clause::TAG)) {
        c.out.put(low(clause::TAG));
        s.consume();
    }
    int n = p_name_required(c);
    if (n < 0) return n;
    if (word_is(s.look(), clause::OF)) {
        c.out.put(low(clause::OF));
        s.consume();
        n = p_name_required(c);
        if (n < 0) return n;
    }
    // The result is ignored on purpose, as the direction is optional and 0 just means that none
    // was written.
    one_word_of(c, {clause::ASCENDING, clause::DESCENDING});
    return static_cast<int>(c.out.size() - before);
}

// SKIP's count: an expression, unless the word is IN, which its own
// position takes (SKIP IN area).
int p_count(ClauseParseContext& c) {
    if (word_is(c.scanner.look(), clause::IN)) return 0;
    return compile_expression(c.scanner, c.out);
}

// The code of a field target: a name, a letter's field (B->NAME) or an
// alias's field, alone in its expression.
bool field_target(const uint8_t* p, std::size_t n) {
    // The lengths are the start byte, one opcode with its operands and the end byte: 1 + 3 + 1 = 5
    // for a name, 1 + 5 + 1 = 7 with a work area, 1 + 6 + 1 = 8 with an alias. A longer expression
    // such as A + B fails the length test. The length is tested first, so p is not read beyond its
    // code.
    if (n == 5 && p[1] == expr::kXName) return true;
    if (n == 7 && p[1] == expr::kXAreaName && p[3] == expr::kXName) return true;
    return n == 8 && p[1] == expr::kXAliasField && p[4] == expr::kXName;
}

// REPLACE's list: field WITH value [ADDITIVE] { , field WITH value
// [ADDITIVE] }. A scope, FOR, WHILE or optimisation keyword is left to
// its own position.
int p_replacements(ClauseParseContext& c) {
    Scanner& s = c.scanner;
    const Token& first = s.look();
    // The first token alone decides this. A field whose name is one of these words is therefore
    // not recognised as the start of the list.
    for (uint32_t k : {clause::ALL, clause::REST, clause::NEXT, clause::RECORD, clause::FOR, clause::WHILE,
                       clause::OPTIMIZE, clause::NOOPTIMIZE, clause::IN})
        if (word_is(first, k)) return 0;
    if (first.kind == kTokEnd) return 0;
    std::size_t before = c.out.size();
    for (;;) {
        // Kept as an offset and not as a pointer, because the sink's storage may move while the
        // expression is appended.
        std::size_t at = c.out.size();
        int n = compile_expression(s, c.out);
        if (n < 0) return n;
        // The target is checked in the code just written, not in the tokens, so the expression
        // compiler alone settles how a field may be spelled.
        if (n == 0 || !field_target(c.out.bytes().data() + at, c.out.size() - at)) return -err::SYNTAX_ERROR;
        if (!word_is(s.look(), clause::WITH)) return -err::SYNTAX_ERROR;
        c.out.put(low(clause::WITH));
        s.consume();
        n = expr_required(c, err::MISSING_EXPRESSION);
        if (n < 0) return n;
        // ADDITIVE belongs to the one replacement before it and is written ahead of the comma;
        // d_replacements looks for it in the same place.
        if (word_is(s.look(), clause::ADDITIVE)) {
            c.out.put(low(clause::ADDITIVE));
            s.consume();
        }
        if (!s.look().is_op(",")) break;
        c.out.put(low(kOpComma));
        s.consume();
    }
    return static_cast<int>(c.out.size() - before);
}

// Takes everything up to the end of the line, so no later position can receive a token once this
// has matched. A blank rest gives 0 and counts as absent.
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

// The form of the file of COPY TO and APPEND FROM: [TYPE] format [WITH
// delimiter | BLANK | TAB | CDX | PRODUCTION], or WITH CDX alone. Written
// as CF, the format keyword's low byte (0 when none), then the WITH part:
// 00 none, 08 BLANK, D1 TAB, DF CDX or PRODUCTION, an expression or FB
// text (a delimiter written bare). Words that begin no form are kept as
// text, for the forms of the verbs that are not built.
int p_data_format(ClauseParseContext& c) {
    Scanner& s = c.scanner;
    const Token& first = s.look();
    static constexpr uint32_t kFormats[] = {clause::SDF, clause::DELIMITED, clause::WENPLUS, clause::DIF,
                                            clause::SYLK, clause::WK1, clause::WKS, clause::WR1,
                                            clause::WRK, clause::XLS, clause::MOD, clause::WK3,
                                            clause::RPD, clause::FW2, clause::PDOX};
    // Gives the low byte of the format keyword, or 0 when the token is no format. The same 0 goes
    // into the code as the mark for no format.
    auto format_of = [&](const Token& t) -> uint8_t {
        for (uint32_t f : kFormats)
            if (word_is(t, f)) return low(f);
        return 0;
    };
    // TYPE is recognised by its spelling and is not written. Once it has been consumed a known
    // format must follow, otherwise the clause fails.
    bool typed = false;
    if (first.kind == kTokWord && platform::upper_ascii(first.view()) == "TYPE") {
        s.consume();
        typed = true;
    }
    const uint8_t format = format_of(s.look());
    if (format) s.consume();
    else if (typed) return -err::SYNTAX_ERROR;
    // TYPE cannot have been consumed at this point, because TYPE without a format has already
    // failed. The kept text therefore still begins with the first word of the clause.
    if (!format && !word_is(s.look(), clause::WITH)) return p_kept_text(c);
    c.out.put(low(clause::SDF));
    c.out.put(format);
    if (!word_is(s.look(), clause::WITH)) {
        // A zero third byte marks the absence of WITH and makes the shortest form exactly 3 bytes,
        // which d_data_format gives when no text or expression starts there.
        c.out.put(0);
        return 3;
    }
    // The characters after WITH are inspected before another token is read, because a bare
    // delimiter need not be a valid token.
    s.consume();
    // A delimiter written bare is one character that begins no string,
    // name, number or parenthesis.
    std::string_view rest = s.rest();
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    if (rest.empty()) return -err::SYNTAX_ERROR;
    const char d = rest.front();
    // A quote or a "[" counts as the start of a string only when its closing mark follows later in
    // the line. A single " after WITH is thus a bare delimiter.
    const bool quoted = (d == '"' || d == '\'' || d == '[') &&
                        rest.find(d == '[' ? ']' : d, 1) != std::string_view::npos;
    // With | or ; this is true. With a letter, a digit, an opening parenthesis, an underscore, a
    // dot or a complete string it is false, and the token path below is taken.
    const bool bare = !quoted && !(std::isalnum(static_cast<unsigned char>(d)) || d == '(' || d == '_' || d == '.');
    if (!bare) {
        const Token& w = s.look();
        if (word_is(w, clause::BLANK) || word_is(w, clause::TAB) || word_is(w, clause::CDX)) {
            c.out.put(low(w.code));
            s.consume();
            return 3;
        }
        // Past the three words, a delimiter makes sense only for the DELIMITED format, so other
        // formats fail here.
        if (format != low(clause::DELIMITED)) return -err::SYNTAX_ERROR;
        const std::size_t before = c.out.size();
        const int n = compile_expression(s, c.out);
        if (n < 0) return n;
        if (n == 0) return -err::SYNTAX_ERROR;
        // The 2 stands for the leading byte and the format byte written before the delimiter.
        return static_cast<int>(c.out.size() - before) + 2;
    }
    if (format != low(clause::DELIMITED)) return -err::SYNTAX_ERROR;
    const std::size_t before = c.out.size();
    c.out.text(rest.substr(0, 1));
    // rest is a view into the scanner's line, so the difference of the two pointers is the
    // position just after the one delimiter character. The clause is then 2 + 4 = 6 bytes.
    s.set_position(static_cast<std::size_t>(rest.data() + 1 - s.line().data()));
    return static_cast<int>(c.out.size() - before) + 2;
}

// The rest of the line after the verb and one separating blank, verbatim.
int p_rest_text(ClauseParseContext& c) {
    Scanner& s = c.scanner;
    // Cuts at the first line feed if there is one; find gives npos otherwise, and min turns that
    // into the full size.
    std::string_view line = s.line().substr(0, std::min(s.line().size(), s.line().find('\n')));
    // Starts from the recorded end of the verb and not from the current token, because scanning
    // would lose the blanks. One blank is dropped as the separator: with two blanks and X after
    // the verb, the text keeps " X".
    std::size_t from = std::min(c.verb_end, line.size());
    if (from < line.size() && (line[from] == ' ' || line[from] == '\t')) ++from;
    std::string_view rest = line.substr(from);
    // Written even when empty, so the clause is at least 3 bytes and never counts as absent.
    c.out.text(rest);
    s.set_position(line.size());
    return static_cast<int>(3 + rest.size());
}

// ---------------------------------------------------------------------------
// Decoders: the whole length of a compiled clause starting at p.

std::size_t text_len(const uint8_t* p, const uint8_t* end) {
    // Checks the header before reading the length, then checks that the characters end by end. As
    // for the other decoders, 0 means that no complete clause of this form starts at p.
    if (p + 3 > end || p[0] != kTextLeader) return 0;
    std::size_t n = 3 + platform::get16(p + 1);
    return p + n <= end ? n : 0;
}
std::size_t name_or_expr_len(const uint8_t* p, const uint8_t* end) {
    if (p >= end) return 0;
    return p[0] == kTextLeader ? text_len(p, end) : expression_code_length(p, end);
}
// Adds the keyword byte to a length but leaves 0 alone, so that a failure inside a clause is not
// turned into a clause of 1 byte.
std::size_t plus_one(std::size_t n) { return n ? n + 1 : 0; }

// Does not look at the code: the leader test in ClauseReader::read has already matched the byte.
std::size_t d_one(const uint8_t*, const uint8_t*) { return 1; }
std::size_t d_kw_expr(const uint8_t* p, const uint8_t* e) { return plus_one(expression_code_length(p + 1, e)); }
std::size_t d_expr(const uint8_t* p, const uint8_t* e) { return expression_code_length(p, e); }
std::size_t d_none(const uint8_t*, const uint8_t*) { return 0; }
// ALL and REST are complete in one byte; for the other leaders, NEXT and RECORD, an expression
// must follow.
std::size_t d_scope(const uint8_t* p, const uint8_t* e) {
    return p[0] == low(clause::ALL) || p[0] == low(clause::REST) ? 1 : d_kw_expr(p, e);
}
// Mirrors expression_list. A separator without a measurable expression after it makes the whole
// list fail instead of giving the part before it.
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
// Mirrors p_items: an expression, then option bytes each followed by an expression, then perhaps a
// comma and the next item. Repeated options are not checked, since the parser refuses them.
std::size_t d_items(const uint8_t* p, const uint8_t* e) {
    std::size_t n = 0;
    for (;;) {
        std::size_t m = expression_code_length(p + n, e);
        if (!m) return 0;
        n += m;
        while (p + n < e && (p[n] == low(clause::FUNCTION) || p[n] == low(clause::PICTURE) ||
                             p[n] == low(clause::AT) || p[n] == low(clause::STYLE))) {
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
    return p[0] == low(clause::TOP) || p[0] == low(clause::BOTTOM) ? 1 : expression_code_length(p, e);
}
std::size_t d_do_head(const uint8_t* p, const uint8_t* e) {
    if (p[0] == low(clause::WHILE)) return d_kw_expr(p, e);
    if (p[0] == low(clause::CASE)) return 1;
    return name_or_expr_len(p, e);
}
std::size_t d_kw_name(const uint8_t* p, const uint8_t* e) { return plus_one(name_or_expr_len(p + 1, e)); }
// Walks the text, the start value, the TO byte and the end value. The bounds test comes before the
// TO byte is read, and a missing part gives 0.
std::size_t d_for_head(const uint8_t* p, const uint8_t* e) {
    std::size_t n = text_len(p, e);
    if (!n) return 0;
    std::size_t m = expression_code_length(p + n, e);
    if (!m || p + n + m >= e || p[n + m] != low(clause::TO)) return 0;
    n += m + 1;
    m = expression_code_length(p + n, e);
    return m ? n + m : 0;
}
// Several kinds begin with TO, so the second byte has to confirm PRINTER or FILES. Otherwise the 0
// lets ClauseReader try the next position on the same bytes.
std::size_t d_to_target(const uint8_t* p, const uint8_t* e) {
    if (p + 1 >= e) return 0;
    if (p[1] == low(clause::PRINTER)) return 2;
    if (p[1] == low(clause::FILES)) {
        std::size_t m = name_or_expr_len(p + 2, e);
        return m ? m + 2 : 0;
    }
    return 0;
}
// Both parts are optional, and with neither present the length is 0.
std::size_t d_directory(const uint8_t* p, const uint8_t* e) {
    std::size_t n = 0;
    if (p < e && p[0] == low(clause::ON)) {
        std::size_t m = expression_code_length(p + 1, e);
        if (!m) return 0;
        n = m + 1;
    }
    if (p + n < e && p[n] == low(clause::LIKE)) {
        std::size_t m = name_or_expr_len(p + n + 1, e);
        if (!m) return 0;
        n += m + 1;
    }
    return n;
}
std::size_t d_list_subject(const uint8_t* p, const uint8_t* e) {
    // d_directory gives 0 when FILES has no arguments, so adding the one byte here is correct for
    // both cases.
    if (p[0] == low(clause::FILES)) return 1 + d_directory(p + 1, e);
    if (p[0] != low(clause::MEMORY)) return 1;
    if (p + 1 < e && p[1] == low(clause::LIKE)) {
        std::size_t m = name_or_expr_len(p + 2, e);
        return m ? m + 2 : 0;
    }
    return 1;
}
std::size_t d_field_list(const uint8_t* p, const uint8_t* e) {
    return p[0] == low(clause::FIELDS) ? plus_one(expr_list_len(p + 1, e)) : expr_list_len(p, e);
}
std::size_t d_return_to(const uint8_t* p, const uint8_t* e) {
    if (p + 1 >= e) return 0;
    return p[1] == low(clause::MASTER) ? 2 : plus_one(text_len(p + 1, e));
}
std::size_t d_kw_text(const uint8_t* p, const uint8_t* e) { return plus_one(text_len(p + 1, e)); }
// Counts the keyword, the field's expression, then TO with its name, and ADDITIVE. The last two
// are taken just when their byte is found, in the order p_memo_copy writes them.
std::size_t d_memo_copy(const uint8_t* p, const uint8_t* e) {
    std::size_t n = expression_code_length(p + 1, e);
    if (!n) return 0;
    n += 1;
    if (p + n < e && p[n] == low(clause::TO)) {
        std::size_t m = name_or_expr_len(p + n + 1, e);
        if (!m) return 0;
        n += 1 + m;
    }
    if (p + n < e && p[n] == low(clause::ADDITIVE)) ++n;
    return n;
}
// A text at the start is the kept form. Otherwise the third byte decides: an expression or a text
// there is measured and added to the 2 bytes before it, and another value is itself the end of a
// 3-byte clause.
std::size_t d_data_format(const uint8_t* p, const uint8_t* e) {
    if (p < e && p[0] == kTextLeader) return text_len(p, e);
    if (p + 3 > e) return 0;
    if (p[2] == kExprStart) {
        const std::size_t n = expression_code_length(p + 2, e);
        return n ? n + 2 : 0;
    }
    if (p[2] == kTextLeader) {
        const std::size_t n = text_len(p + 2, e);
        return n ? n + 2 : 0;
    }
    return 3;
}
std::size_t d_array_or_memvar(const uint8_t* p, const uint8_t* e) {
    return p[0] == low(clause::MEMVAR) ? 1 : d_kw_text(p, e);
}
std::size_t d_calc_functions(const uint8_t* p, const uint8_t* e) {
    std::size_t n = 0;
    for (;;) {
        // The leader, the function's number and the argument count must all be present before the
        // count is used. The count then says how many expressions to step over, as no commas are
        // written between arguments.
        if (e - p < std::ptrdiff_t(n + 3) || p[n] != kCalcLeader) return 0;
        const int count = p[n + 2];
        n += 3;
        for (int i = 0; i < count; ++i) {
            std::size_t m = expression_code_length(p + n, e);
            if (!m) return 0;
            n += m;
        }
        // The comma is taken only together with the leader of a next function, so a comma that
        // belongs to something else would be left alone.
        if (e - p > std::ptrdiff_t(n + 1) && p[n] == low(kOpComma) && p[n + 1] == kCalcLeader) {
            ++n;
            continue;
        }
        return n;
    }
}
// An assignment is two expressions back to back, first the target and then the value, with no byte
// between them. Both must be complete.
std::size_t d_assignment(const uint8_t* p, const uint8_t* e) {
    std::size_t n = expression_code_length(p, e);
    std::size_t m = n ? expression_code_length(p + n, e) : 0;
    return m ? n + m : 0;
}
// The first byte gives the shape: a text of names, or ALL, which LIKE or EXCEPT may extend by one
// byte and a skeleton text.
std::size_t d_variables(const uint8_t* p, const uint8_t* e) {
    if (p >= e) return 0;
    if (p[0] == kTextLeader) return text_len(p, e);
    if (p[0] != low(clause::ALL)) return 0;
    if (p + 1 < e && (p[1] == low(clause::LIKE) || p[1] == low(clause::EXCEPT))) {
        std::size_t n = text_len(p + 2, e);
        return n ? n + 2 : 0;
    }
    return 1;
}
// Repeats while a text leader begins another array: the name, then at least one subscript. It
// gives 0 when there is no array, which p_public_subject relies on for ARRAY alone.
std::size_t arrays_len(const uint8_t* p, const uint8_t* e) {
    const uint8_t* q = p;
    while (q < e && *q == kTextLeader) {
        std::size_t n = text_len(q, e);
        if (!n) return 0;
        std::size_t m = expr_list_len(q + n, e);
        if (!m) return 0;
        q += n + m;
    }
    return static_cast<std::size_t>(q - p);
}
std::size_t d_arrays(const uint8_t* p, const uint8_t* e) { return arrays_len(p, e); }
std::size_t d_public_subject(const uint8_t* p, const uint8_t* e) {
    if (p < e && p[0] == low(clause::ARRAY)) return 1 + arrays_len(p + 1, e);
    return d_variables(p, e);
}
// The name comes first and is compulsory. The prompt is known by the expression start byte and is
// left out of the count when that byte is not there.
std::size_t d_prompt_to(const uint8_t* p, const uint8_t* e) {
    std::size_t n = d_kw_text(p, e);
    if (!n) return 0;
    if (p + n < e && p[n] == kExprStart) {
        std::size_t m = expression_code_length(p + n, e);
        if (!m) return 0;
        n += m;
    }
    return n;
}
std::size_t d_keys(const uint8_t* p, const uint8_t* e) {
    std::size_t n = p < e && p[0] == low(clause::CLEAR) ? 1 : 0;
    if (p + n < e && p[n] == kExprStart) {
        std::size_t m = expression_code_length(p + n, e);
        if (!m) return 0;
        n += m;
    }
    return n;
}
// A leading text is one of the other ON forms kept as written; otherwise one byte for the trap is
// followed by the text of its command.
std::size_t d_on_trap(const uint8_t* p, const uint8_t* e) {
    if (p < e && p[0] == kTextLeader) return text_len(p, e);
    return d_kw_text(p, e);
}
// A SET keyword without arguments ends at the end of the line and is 1 byte long. In other cases
// set_arguments_length must measure the rest, and its 0 makes the whole clause fail.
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
// The byte after IN separates SCREEN from a name or an expression.
std::size_t d_in_window(const uint8_t* p, const uint8_t* e) {
    if (p + 1 >= e) return 0;
    return p[1] == low(clause::SCREEN) ? 2 : d_kw_name(p, e);
}
// Both expressions and the comma byte must be there; the length leaves out the keyword, which
// d_kw_pair adds.
std::size_t pair_len(const uint8_t* p, const uint8_t* e) {
    std::size_t a = expression_code_length(p, e);
    if (!a || p + a >= e || p[a] != low(kOpComma)) return 0;
    std::size_t b = expression_code_length(p + a + 1, e);
    return b ? a + 1 + b : 0;
}
std::size_t d_kw_pair(const uint8_t* p, const uint8_t* e) { return plus_one(pair_len(p + 1, e)); }
// SCHEME nests two keyword bytes before its expression. For an expression of 5 bytes, d_kw_expr
// gives 6 with SCHEME, and adding COLOR makes 7.
std::size_t d_color(const uint8_t* p, const uint8_t* e) {
    if (p + 1 >= e) return 0;
    if (p[1] == low(clause::SCHEME)) return plus_one(d_kw_expr(p + 1, e));
    return plus_one(name_or_expr_len(p + 1, e));
}
// A border list starts with an expression; the other leaders are single keyword bytes.
std::size_t d_border(const uint8_t* p, const uint8_t* e) { return p[0] == FC_BYTE ? expr_list_len(p, e) : 1; }
std::size_t d_window_file(const uint8_t* p, const uint8_t* e) {
    if (p + 1 >= e) return 0;
    if (p[1] == low(clause::MEMORY)) return plus_one(d_kw_name(p + 1, e));
    return d_kw_name(p, e);
}

// Tables.
std::size_t d_index_files(const uint8_t* p, const uint8_t* e) { return plus_one(d_window_names(p + 1, e)); }
// n starts at 1 for the ORDER byte. TAG, OF with its file and the direction are each counted only
// when their byte is found, in the order p_order writes them.
std::size_t d_order(const uint8_t* p, const uint8_t* e) {
    std::size_t n = 1;
    if (p + n < e && p[n] == low(clause::TAG)) ++n;
    std::size_t m = name_or_expr_len(p + n, e);
    if (!m) return 0;
    n += m;
    if (p + n < e && p[n] == low(clause::OF)) {
        m = name_or_expr_len(p + n + 1, e);
        if (!m) return 0;
        n += 1 + m;
    }
    if (p + n < e && (p[n] == low(clause::ASCENDING) || p[n] == low(clause::DESCENDING))) ++n;
    return n;
}
// Mirrors p_replacements. WITH and both expressions are compulsory for each pair, while ADDITIVE
// and the comma are taken when present, ADDITIVE first.
std::size_t d_replacements(const uint8_t* p, const uint8_t* e) {
    std::size_t n = 0;
    for (;;) {
        std::size_t m = expression_code_length(p + n, e);
        if (!m || p + n + m >= e || p[n + m] != low(clause::WITH)) return 0;
        n += m + 1;
        m = expression_code_length(p + n, e);
        if (!m) return 0;
        n += m;
        if (p + n < e && p[n] == low(clause::ADDITIVE)) ++n;
        if (p + n < e && p[n] == low(kOpComma)) {
            ++n;
            continue;
        }
        return n;
    }
}

std::size_t d_sort_keys(const uint8_t* p, const uint8_t* e) {
    // Begins after the ON byte, which the registry treats as this clause's keyword.
    std::size_t n = 1;
    for (;;) {
        std::size_t m = expression_code_length(p + n, e);
        // The test also makes sure that the flags byte behind the expression is still inside the
        // code.
        if (!m || p + n + m >= e) return 0;
        n += m + 1;  // the flags byte
        if (p + n < e && p[n] == low(kOpComma)) {
            ++n;
            continue;
        }
        return n;
    }
}

// Kind is a template argument because a decoder receives only two pointers, yet the same object
// byte belongs to different command forms under different verbs.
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
    // The clauses inside the object are measured by a ClauseReader over the form's own kinds, so
    // decoding nests here. The list may be empty and adds 0 then; an object clause is at least its
    // object byte.
    return n + clause_list_length(f->kinds, p + n, e);
}

// Pads a list of leader bytes with zeros to the fixed six, the most a kind can have. Zero is
// filler that ClauseReader::read skips, so 0 cannot serve as a leader.
constexpr std::array<uint8_t, 6> L(std::initializer_list<uint8_t> b) {
    std::array<uint8_t, 6> a{};
    std::size_t i = 0;
    for (uint8_t x : b) a[i++] = x;
    return a;
}
// In a finished registry entry this means that no leader is known, and ClauseReader then lets the
// decoder judge. Kinds with a keyword have it replaced in build_registry.
constexpr std::array<uint8_t, 6> kNoLeaders{};
constexpr uint8_t FB = kTextLeader, FC = kExprStart;
// The object clauses begin with WINDOW or SCREEN, the memory variables'
// object byte, or the kept text.
constexpr std::array<uint8_t, 6> kObjectLeaders = L({kObjectWindow, kObjectScreen, kObjectMemvar, FB});

// The clause registry: one entry per clause kind in use. Keyword kinds
// take their leader from the keyword's low byte.
const ClauseInfo kRegistry[] = {
    {kClauseOptimize, 0, p_optimize, d_one, L({low(clause::OPTIMIZE), low(clause::NOOPTIMIZE)}), false,
     "optimisation flag"},
    {kClauseScope, 0, p_scope, d_scope,
     L({low(clause::ALL), low(clause::REST), low(clause::NEXT), low(clause::RECORD)}), false, "scope"},
    {kClauseFor, clause::FOR, p_kw_expr, d_kw_expr, kNoLeaders, false, "FOR condition"},
    {kClauseWhile, clause::WHILE, p_kw_expr, d_kw_expr, kNoLeaders, false, "WHILE condition"},
    {kClauseToNames, clause::TO, p_to_names, d_kw_text, kNoLeaders, false, "TO variables"},
    {kClauseExprList, 0, p_expr_list, d_expr_list, L({FC}), false, "expression list"},
    {kClauseNever, 0, p_never, d_none, kNoLeaders, false, "end position"},
    {kClauseExpression, 0, p_expression, d_expr, L({FC}), false, "expression"},
    {kClauseItems, 0, p_items, d_items, L({FC}), false, "output items"},
    {kClauseGoTarget, 0, p_go_target, d_go_target, L({low(clause::TOP), low(clause::BOTTOM), FC}), false,
     "record"},
    {kClauseFileName, 0, p_file_name, d_name_or_expr, L({FB, FC}), false, "file name"},
    {kClauseDoHead, 0, p_do_head, d_do_head, L({low(clause::WHILE), low(clause::CASE), FB, FC}), false,
     "DO head"},
    {kClauseIn, clause::IN, p_name_required, d_kw_name, kNoLeaders, false, "IN file"},
    {kClauseWith, clause::WITH, p_with, d_with, kNoLeaders, false, "WITH arguments"},
    {kClauseForHead, 0, p_for_head, d_for_head, L({FB}), false, "loop head"},
    {kClauseStep, clause::STEP, p_kw_expr, d_kw_expr, kNoLeaders, false, "STEP"},
    {kClauseToTarget, clause::TO, p_to_target, d_to_target, kNoLeaders, false, "TO PRINTER or FILE"},
    {kClauseListSubject, 0, p_list_subject, d_list_subject,
     L({low(clause::STRUCTURE), low(clause::STATUS), low(clause::MEMORY), low(clause::HISTORY),
        low(clause::FILES), low(clause::USERS)}),
     false, "listing subject"},
    {kClauseFieldList, 0, p_field_list, d_field_list, L({low(clause::FIELDS), FC}), false, "field list"},
    {kClauseReturnTo, clause::TO, p_return_to, d_return_to, kNoLeaders, false, "TO MASTER or procedure"},
    {kClauseToNamesPlain, clause::TO, p_to_names_plain, d_kw_text, kNoLeaders, false, "TO variables"},
    {kClauseSetWord, 0, p_set_word, d_set_word, kNoLeaders, false, "SET keyword and arguments"},
    {kClauseRecordFlag, clause::RECORD, p_flag, d_one, kNoLeaders, false, "RECORD"},
    {kClauseInArea, clause::IN, p_kw_expr, d_kw_expr, kNoLeaders, false, "IN work area"},
    {kClauseFlagPage, clause::PAGE, p_flag, d_one, kNoLeaders, false, "PAGE"},
    {kClauseFlagRuntime, clause::RUNTIME, p_flag, d_one, kNoLeaders, false, "RUNTIME"},
    {kClauseFlagEncrypt, clause::ENCRYPT, p_flag, d_one, kNoLeaders, false, "ENCRYPT"},
    {kClauseFlagNodebug, clause::NODEBUG, p_flag, d_one, kNoLeaders, false, "NODEBUG"},
    {kClauseFlagOff, clause::OFF, p_flag, d_one, kNoLeaders, false, "OFF"},
    {kClauseFlagNoConsole, clause::NOCONSOLE, p_flag, d_one, kNoLeaders, false, "NOCONSOLE"},
    {kClauseDirectory, 0, p_directory, d_directory, L({low(clause::ON), low(clause::LIKE)}), false,
     "directory"},
    {kClauseFlagAdditive, clause::ADDITIVE, p_flag, d_one, kNoLeaders, false, "ADDITIVE"},
    {kClauseFlagAll, clause::ALL, p_flag, d_one, kNoLeaders, false, "ALL"},
    {kClauseFlagWindow, clause::WINDOWS, p_flag, d_one, kNoLeaders, false, "WINDOW"},
    {kClauseFlagNoWait, clause::NOWAIT, p_flag, d_one, kNoLeaders, false, "NOWAIT"},
    {kClauseFlagClear, clause::CLEAR, p_flag, d_one, kNoLeaders, false, "CLEAR"},
    {kClauseTimeout, clause::TIMEOUT, p_kw_expr, d_kw_expr, kNoLeaders, false, "TIMEOUT"},
    {kClauseToVariable, clause::TO, p_to_variable, d_kw_text, kNoLeaders, false, "TO variable"},
    {kClausePromptTo, 0, p_prompt_to, d_prompt_to, L({low(clause::TO), FC}), false, "prompt TO variable"},
    {kClauseKeys, 0, p_keys, d_keys, L({low(clause::CLEAR), FC}), false, "keys"},
    {kClauseFlagPlain, clause::PLAIN, p_flag, d_one, kNoLeaders, false, "PLAIN"},
    // PACK, ZAP, CREATE FROM, COPY STRUCTURE EXTENDED.
    {kClauseFlagMemo, clause::MEMORY, p_flag, d_one, kNoLeaders, false, "MEMO"},
    {kClauseFlagDbf, clause::DBF, p_flag, d_one, kNoLeaders, false, "DBF"},
    {kClauseFlagStructure, clause::STRUCTURE, p_flag, d_one, kNoLeaders, false, "STRUCTURE"},
    {kClauseFlagExtended, clause::EXTENDED, p_flag, d_one, kNoLeaders, false, "EXTENDED"},
    {kClauseFromName, clause::FROM, p_name_required, d_kw_name, kNoLeaders, false, "FROM file"},
    {kClauseOnTrap, 0, p_on_trap, d_on_trap,
     L({low(clause::ERROR), low(clause::ESCAPE), low(clause::KEY), FB}), false, "ON trap"},
    {kClauseAssignment, 0, p_never, d_assignment, L({FC}), false, "assignment"},
    {kClauseVariables, 0, p_variables, d_variables, L({low(clause::ALL), FB}), false, "variables"},
    {kClauseArrays, 0, p_arrays, d_arrays, L({FB}), false, "arrays"},
    {kClausePublicSubject, 0, p_public_subject, d_public_subject, L({low(clause::ARRAY), low(clause::ALL), FB}),
     false, "PUBLIC subject"},
    // Window commands.
    {kClauseDefineObject, 0, p_object, d_object<kClauseDefineObject>, kObjectLeaders, false, "DEFINE object"},
    {kClauseActivateObject, 0, p_object, d_object<kClauseActivateObject>, kObjectLeaders, false,
     "ACTIVATE object"},
    {kClauseDeactivateObject, 0, p_object, d_object<kClauseDeactivateObject>, kObjectLeaders, false,
     "DEACTIVATE object"},
    {kClauseShowObject, 0, p_object, d_object<kClauseShowObject>, kObjectLeaders, false, "SHOW object"},
    {kClauseHideObject, 0, p_object, d_object<kClauseHideObject>, kObjectLeaders, false, "HIDE object"},
    {kClauseReleaseObject, 0, p_object, d_object<kClauseReleaseObject>, kObjectLeaders, false,
     "RELEASE object"},
    {kClauseClearObject, 0, p_object, d_object<kClauseClearObject>, kObjectLeaders, false, "CLEAR object"},
    {kClauseMoveObject, 0, p_object, d_object<kClauseMoveObject>, kObjectLeaders, false, "MOVE object"},
    {kClauseSizeObject, 0, p_object, d_object<kClauseSizeObject>, kObjectLeaders, false, "SIZE object"},
    {kClauseZoomObject, 0, p_object, d_object<kClauseZoomObject>, kObjectLeaders, false, "ZOOM object"},
    {kClauseSaveObject, 0, p_object, d_object<kClauseSaveObject>, kObjectLeaders, false, "SAVE object"},
    {kClauseRestoreObject, 0, p_object, d_object<kClauseRestoreObject>, kObjectLeaders, false,
     "RESTORE object"},
    {kClauseWindowNames, 0, p_window_names, d_window_names, L({FB, FC}), false, "window names"},
    {kClauseInWindow, clause::IN, p_in_window, d_in_window, kNoLeaders, false, "IN window"},
    {kClausePlace, 0, p_place, d_one, L({low(clause::TOP), low(clause::BOTTOM), low(clause::SAME)}), false,
     "TOP, BOTTOM or SAME"},
    {kClauseNoShow, clause::NOSHOW, p_flag, d_one, kNoLeaders, false, "NOSHOW"},
    {kClauseSaveFlag, clause::SAVE, p_flag, d_one, kNoLeaders, false, "SAVE"},
    {kClauseFromPair, clause::FROM, p_pair, d_kw_pair, kNoLeaders, false, "FROM row, column"},
    {kClauseToPair, clause::TO, p_pair, d_kw_pair, kNoLeaders, false, "TO row, column"},
    {kClauseByPair, clause::BY, p_pair, d_kw_pair, kNoLeaders, false, "BY rows, columns"},
    {kClauseCenter, clause::CENTER, p_flag, d_one, kNoLeaders, false, "CENTER"},
    {kClauseColor, clause::COLOR, p_color, d_color, kNoLeaders, false, "COLOR"},
    {kClauseGrow, 0, p_grow, d_one, L({low(clause::GROW), low(clause::NOGROW)}), false, "GROW or NOGROW"},
    {kClauseFloat, 0, p_float, d_one, L({low(clause::FLOAT), low(clause::NOFLOAT)}), false,
     "FLOAT or NOFLOAT"},
    {kClauseClose, 0, p_close, d_one, L({low(clause::CLOSE), low(clause::NOCLOSE)}), false,
     "CLOSE or NOCLOSE"},
    {kClauseZoomFlag, 0, p_zoom_flag, d_one, L({low(clause::ZOOM), low(clause::NOZOOM)}), false,
     "ZOOM or NOZOOM"},
    {kClauseShadow, 0, p_shadow, d_one, L({low(clause::SHADOWS), low(clause::NOSHADOW)}), false,
     "SHADOW or NOSHADOW"},
    {kClauseTitle, clause::TITLES, p_kw_expr, d_kw_expr, kNoLeaders, false, "TITLE"},
    {kClauseFill, clause::FILL, p_kw_expr, d_kw_expr, kNoLeaders, false, "FILL"},
    {kClauseFooter, clause::FOOTER, p_kw_expr, d_kw_expr, kNoLeaders, false, "FOOTER"},
    {kClauseMinimize, clause::MINIMIZE, p_flag, d_one, kNoLeaders, false, "MINIMIZE"},
    {kClauseBorder, 0, p_border, d_border,
     L({low(clause::SINGLE), low(clause::DOUBLE), low(clause::PANEL), low(clause::NONE), low(clause::SYSTEM),
        FC}),
     false, "border"},
    {kClauseZoomMode, 0, p_zoom_mode, d_one, L({low(clause::MIN), low(clause::MAX), low(clause::NORMAL)}),
     false, "MIN, MAX or NORM"},
    {kClauseZoomOrigin, 0, p_zoom_origin, d_kw_pair, L({low(clause::AT), low(clause::FROM)}), false,
     "AT or FROM"},
    {kClauseSizePair, clause::SIZE, p_pair, d_kw_pair, kNoLeaders, false, "SIZE rows, columns"},
    {kClauseToWindowFile, clause::TO, p_window_file, d_window_file, kNoLeaders, false, "TO file or MEMO"},
    {kClauseFromWindowFile, clause::FROM, p_window_file, d_window_file, kNoLeaders, false,
     "FROM file or MEMO"},
    {kClauseToImage, clause::TO, p_image_variable, d_kw_text, kNoLeaders, false, "TO variable"},
    {kClauseFromImage, clause::FROM, p_image_variable, d_kw_text, kNoLeaders, false, "FROM variable"},
    // Tables.
    {kClauseAlias, clause::ALIAS, p_name_required, d_kw_name, kNoLeaders, false, "ALIAS"},
    {kClauseFlagAgain, clause::AGAIN, p_flag, d_one, kNoLeaders, false, "AGAIN"},
    {kClauseFlagNoUpdate, clause::NOUPDATE, p_flag, d_one, kNoLeaders, false, "NOUPDATE"},
    {kClauseShareMode, 0, p_share_mode, d_one, L({kShareExclusive, kShareShared}), false, "EXCLUSIVE or SHARED"},
    {kClauseIndexFiles, clause::INDEXES, p_index_files, d_index_files, kNoLeaders, false, "INDEX files"},
    {kClauseOrder, clause::ORDER, p_order, d_order, kNoLeaders, false, "ORDER"},
    {kClauseReplacements, 0, p_replacements, d_replacements, L({FC}), false, "field WITH value"},
    {kClauseFlagBlank, clause::BLANK, p_flag, d_one, kNoLeaders, false, "BLANK"},
    {kClauseToFile, clause::TO, p_name_required, d_kw_name, kNoLeaders, false, "TO file"},
    {kClauseSortKeys, clause::ON, p_sort_keys, d_sort_keys, kNoLeaders, false, "ON key fields"},
    {kClauseSortOrder, 0, p_sort_order, d_one, L({low(clause::ASCENDING), low(clause::DESCENDING)}), false,
     "ASCENDING or DESCENDING"},
    {kClauseFieldsList, clause::FIELDS, p_fields_list, d_with, kNoLeaders, false, "FIELDS list"},
    {kClauseCount, 0, p_count, d_expr, L({FC}), false, "count"},
    {kClauseArrayOrMemvarTo, 0, p_array_or_memvar<clause::TO>, d_array_or_memvar,
     L({low(clause::TO), low(clause::MEMVAR)}), false, "TO array or MEMVAR"},
    {kClauseArrayOrMemvarFrom, 0, p_array_or_memvar<clause::FROM>, d_array_or_memvar,
     L({low(clause::FROM), low(clause::MEMVAR)}), false, "FROM array or MEMVAR"},
    {kClauseFlagBefore, clause::BEFORE, p_flag, d_one, kNoLeaders, false, "BEFORE"},
    {kClauseMemoField, clause::MEMORY, p_kw_expr, d_kw_expr, kNoLeaders, false, "MEMO field"},
    {kClauseFlagOverwrite, clause::OVERWRITE, p_flag, d_one, kNoLeaders, false, "OVERWRITE"},
    {kClauseMemoCopy, clause::MEMORY, p_memo_copy, d_memo_copy, kNoLeaders, false, "MEMO field TO file"},
    {kClauseToArray, 0, p_array_name<clause::TO>, d_kw_text, L({low(clause::ARRAY)}), false, "TO ARRAY"},
    {kClauseFromArray, 0, p_array_name<clause::FROM>, d_kw_text, L({low(clause::ARRAY)}), false, "FROM ARRAY"},
    {kClauseDataFormat, 0, p_data_format, d_data_format, L({low(clause::SDF), FB}), false, "file format"},
    {kClauseCalcFunctions, 0, p_calc_functions, d_calc_functions, L({kCalcLeader}), false, "CALCULATE functions"},
    {kClauseKeptText, 0, p_kept_text, d_text, L({FB}), false, "clause text"},
    {kClauseRestText, 0, p_rest_text, d_text, L({FB}), true, "rest of the line"},
};

// Turns the table into an array indexed by clause number, so the order of its rows does not
// matter. Numbers without a row keep a null parser, which clause_info reads as an unknown kind.
std::array<ClauseInfo, kClauseKindCount> build_registry() {
    std::array<ClauseInfo, kClauseKindCount> all{};
    for (ClauseInfo info : kRegistry) {
        // The keyword's low byte becomes the one leader, so keyword rows need not spell it out and
        // cannot disagree with their keyword.
        if (info.keyword) info.leaders = L({low(info.keyword)});
        all.at(info.number) = info;
    }
    return all;
}

// Built at the first call and then shared, so pointers handed out by clause_info stay valid for
// the rest of the run.
const std::array<ClauseInfo, kClauseKindCount>& registry() {
    static const std::array<ClauseInfo, kClauseKindCount> r = build_registry();
    return r;
}

}  // namespace

std::size_t clause_registry_entries() { return std::size(kRegistry); }

// Null for a number out of range and for a number without a registry row; callers must test for
// it.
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
    // Bit i set means that position i of the verb's template must be filled. GOTO's 2 is bit 1,
    // the record target; STORE's 3 is the expression and the names; CALCULATE's 64 is bit 6, its
    // functions. The masks are tied to the order of kinds in build_templates, so moving a kind
    // there means changing the number here.
    switch (verb) {
        case verb::GOTO: return 2;
        case verb::TYPE: return 4;
        case verb::CALCULATE: return 64;
        case verb::IMPORT: case verb::INDEX: case verb::RENAME: case verb::STORE: case verb::TOTAL: return 3;
        case verb::SORT: return 12;
        case verb::JOIN: return 7;
        case verb::EQUALS: case verb::RUN: case verb::TRIPLE_QUESTION: case verb::AT: case verb::BACKSLASH:
        case verb::DOUBLE_BACKSLASH: case verb::ACCEPT: case verb::ACTIVATE: case verb::CALL:
        case verb::CASE: case verb::CLOSE: case verb::COMPILE: case verb::COPY: case verb::DEACTIVATE:
        case verb::DEFINE: case verb::DO: case verb::EXPORT: case verb::EXTERNAL: case verb::FOR:
        case verb::FUNCTION: case verb::GETEXPR: case verb::HIDE: case verb::IF: case verb::INPUT:
        case verb::KEYBOARD: case verb::LOAD: case verb::MENU: case verb::MODIFY: case verb::ON:
        case verb::PARAMETERS: case verb::PRIVATE: case verb::PROCEDURE: case verb::PUBLIC:
        case verb::RELEASE: case verb::REPLACE: case verb::SAVE: case verb::SCROLL: case verb::SEEK:
        case verb::SHOW: case verb::PLAY: return 1;
        default: return 0;
    }
}

using K = ClauseKind;

// Later assignments override earlier ones: first the kept-text default, then empty templates for
// verbs without clauses, then the real lists. Moving the default loop further down would erase
// what was set before it.
std::array<VerbTemplate, kVerbCodes> build_templates() {
    std::array<VerbTemplate, kVerbCodes> t{};
    // Sets the clauses and their required mask together, so the two stay in step for verbs with a
    // full template.
    auto set = [&](uint8_t verb, std::initializer_list<uint16_t> kinds) {
        t[verb].clauses = make_template(kinds);
        t[verb].required = full_mask(verb);
    };
    // Verbs whose commands are not built yet keep their clause text; their
    // handlers raise "Feature not available.". A verb that needs clauses
    // still needs some text.
    for (unsigned v = 2; v < kVerbCodes; ++v) {
        t[v].clauses = make_template({K::kClauseKeptText});
        // The mask from full_mask refers to positions of the full template. The default has a
        // single position, so a nonzero mask such as GOTO's 2 is reduced to bit 0.
        t[v].required = full_mask(static_cast<uint8_t>(v)) ? 1 : 0;
    }
    for (uint8_t v : {verb::ASSIST, verb::CANCEL, verb::CONTINUE, verb::ELSE, verb::ENDCASE, verb::ENDDO,
                      verb::ENDIF, verb::ENDTEXT, verb::EXIT, verb::LOOP, verb::OTHERWISE, verb::QUIT,
                      verb::RESUME, verb::SUSPEND, verb::TEXT, verb::RETRY, verb::LOGOUT, verb::FLUSH,
                      verb::ENDPRINTJOB, verb::ENDSCAN})
        t[v] = VerbTemplate{};
    // An empty template has no positions, so what follows this verb has no clause to go into.
    t[verb::NOTE] = VerbTemplate{};
    t[verb::MACRO_LINE].clauses = make_template({K::kClauseRestText});
    set(verb::QUESTION, {K::kClauseItems});
    set(verb::DOUBLE_QUESTION, {K::kClauseItems});
    set(verb::TRIPLE_QUESTION, {K::kClauseExpression});
    // TO ARRAY stands before the TO names because both begin with TO: p_array_name declines when
    // ARRAY and a name do not follow, and the names then get their turn. The expression list comes
    // after the keyword clauses.
    const std::initializer_list<uint16_t> aggregate = {
        K::kClauseOptimize, K::kClauseScope, K::kClauseFor, K::kClauseWhile,
        K::kClauseToArray, K::kClauseToNames, K::kClauseExprList, K::kClauseNever};
    set(verb::AVERAGE, aggregate);
    set(verb::SUM, aggregate);
    set(verb::CALCULATE, {K::kClauseOptimize, K::kClauseScope, K::kClauseFor, K::kClauseWhile,
                          K::kClauseToArray, K::kClauseToNames, K::kClauseCalcFunctions});
    set(verb::COUNT, {K::kClauseOptimize, K::kClauseScope, K::kClauseFor, K::kClauseWhile, K::kClauseToNames});
    // LOCATE and SCAN share this list, so the condition clauses have the same position numbers for
    // both verbs.
    const std::initializer_list<uint16_t> records = {K::kClauseOptimize, K::kClauseScope, K::kClauseFor,
                                                     K::kClauseWhile};
    set(verb::LOCATE, records);
    set(verb::SCAN, records);
    // The subject comes first, so that words like STRUCTURE or MEMORY are not compiled as fields.
    // The field list is last because it accepts expressions in general and could take words meant
    // for the positions before it.
    const std::initializer_list<uint16_t> listing = {
        K::kClauseListSubject, K::kClauseOptimize, K::kClauseScope, K::kClauseFor,
        K::kClauseWhile, K::kClauseFlagOff, K::kClauseToTarget, K::kClauseFlagNoConsole,
        K::kClauseInArea, K::kClauseFieldList};
    set(verb::DISPLAY, listing);
    set(verb::LIST, listing);
    set(verb::DIR, {K::kClauseDirectory, K::kClauseToTarget});
    set(verb::COMPILE, {K::kClauseFileName, K::kClauseFlagRuntime, K::kClauseFlagEncrypt, K::kClauseFlagNodebug});
    set(verb::FOR, {K::kClauseForHead, K::kClauseStep});
    set(verb::ENDFOR, {K::kClauseExpression});  // ENDFOR, NEXT [variable]
    set(verb::EJECT, {K::kClauseFlagPage});
    set(verb::IF, {K::kClauseExpression});
    set(verb::CASE, {K::kClauseExpression});
    set(verb::DO, {K::kClauseDoHead, K::kClauseIn, K::kClauseWith});
    set(verb::GOTO, {K::kClauseRecordFlag, K::kClauseGoTarget, K::kClauseInArea});
    set(verb::SKIP, {K::kClauseCount, K::kClauseInArea});
    set(verb::STORE, {K::kClauseExpression, K::kClauseToNamesPlain});
    set(verb::EQUALS, {K::kClauseExpression});
    set(verb::ASSIGN, {K::kClauseAssignment});  // target = value
    set(verb::RETURN, {K::kClauseReturnTo, K::kClauseExpression});
    set(verb::PARAMETERS, {K::kClauseVariables});
    // The keywords come before WAIT's prompt, so that they are not read as
    // the prompt's variables.
    set(verb::WAIT, {K::kClauseToVariable, K::kClauseFlagWindow, K::kClauseFlagNoWait, K::kClauseFlagClear,
                     K::kClauseTimeout, K::kClauseExpression});
    set(verb::ACCEPT, {K::kClausePromptTo});
    set(verb::ON, {K::kClauseOnTrap});
    set(verb::INPUT, {K::kClausePromptTo});
    set(verb::KEYBOARD, {K::kClauseKeys, K::kClauseFlagPlain});
    set(verb::PRIVATE, {K::kClauseVariables});
    set(verb::PUBLIC, {K::kClausePublicSubject});
    set(verb::DIMENSION, {K::kClauseArrays});  // DIMENSION, DECLARE
    set(verb::SET, {K::kClauseSetWord});  // SET keyword and its arguments
    // The verbs shared by the window commands and others: one object clause.
    set(verb::DEFINE, {K::kClauseDefineObject});
    set(verb::ACTIVATE, {K::kClauseActivateObject});
    set(verb::DEACTIVATE, {K::kClauseDeactivateObject});
    set(verb::SHOW, {K::kClauseShowObject});
    set(verb::HIDE, {K::kClauseHideObject});
    set(verb::RELEASE, {K::kClauseReleaseObject});
    set(verb::CLEAR, {K::kClauseClearObject});
    set(verb::MOVE, {K::kClauseMoveObject});
    set(verb::SIZE, {K::kClauseSizeObject});
    set(verb::ZOOM, {K::kClauseZoomObject});
    set(verb::SAVE, {K::kClauseSaveObject});
    set(verb::RESTORE, {K::kClauseRestoreObject});
    // Tables. USE's file name comes last, so that its keywords are tried
    // first: a table called ALIAS is named ("ALIAS").
    set(verb::USE, {K::kClauseAlias, K::kClauseFlagAgain, K::kClauseFlagNoUpdate, K::kClauseShareMode,
                    K::kClauseIndexFiles, K::kClauseOrder, K::kClauseInArea, K::kClauseFileName});
    set(verb::SELECT, {K::kClauseExpression});
    // FROM ARRAY is tried before FROM file; the file's form comes last, so
    // that the words it does not know are kept as text.
    set(verb::APPEND, {K::kClauseFlagBlank, K::kClauseInArea, K::kClauseFromArray, K::kClauseFor,
                       K::kClauseFieldsList, K::kClauseMemoField, K::kClauseFromName, K::kClauseFlagOverwrite,
                       K::kClauseWhile, K::kClauseDataFormat});
    set(verb::DELETE, {K::kClauseOptimize, K::kClauseScope, K::kClauseFor, K::kClauseWhile, K::kClauseInArea,
                       K::kClauseKeptText});
    set(verb::RECALL, {K::kClauseOptimize, K::kClauseScope, K::kClauseFor, K::kClauseWhile, K::kClauseInArea});
    set(verb::REPLACE, {K::kClauseReplacements, K::kClauseOptimize, K::kClauseScope, K::kClauseFor,
                        K::kClauseWhile, K::kClauseInArea});
    set(verb::BACKSLASH, {K::kClauseRestText});
    set(verb::DOUBLE_BACKSLASH, {K::kClauseRestText});
    return t;
}

// The built-in set is kept apart from the templates in force, so that unregister_verb_template has
// an unchanged original to restore from.
const std::array<VerbTemplate, kVerbCodes>& built_in_templates() {
    static const std::array<VerbTemplate, kVerbCodes> t = build_templates();
    return t;
}

// The changeable set in the language state; registering a template writes here and leaves the
// built-in one alone.
std::array<VerbTemplate, kVerbCodes>& templates() { return language_state().templates.by_verb; }

}  // namespace

// A code out of range gets a shared empty template instead of an error, which reads as a verb
// without clauses. For other codes the reference is to the live entry and shows later
// registrations.
const VerbTemplate& verb_template(uint8_t verb) {
    static const VerbTemplate empty{};
    return verb < kVerbCodes ? templates()[verb] : empty;
}

// Replaces the verb's template as a whole. ClauseReader looks up the template at the time of
// reading, so a line should be read under the same template it was compiled with, or its positions
// will not line up.
bool register_verb_template(uint8_t verb, const VerbTemplate& t) {
    if (verb >= kVerbCodes) return false;
    templates()[verb] = t;
    return true;
}

// Puts back the built-in template, whatever was registered before; a code out of range is ignored.
void unregister_verb_template(uint8_t verb) {
    if (verb >= kVerbCodes) return;
    templates()[verb] = built_in_templates()[verb];
}

// A new set starts as a full copy of the built-in templates, so changes made to it do not touch
// another set.
VerbTemplates::VerbTemplates() : by_verb(built_in_templates()) {}

// ---------------------------------------------------------------------------
// ClauseReader.

ClauseReader::ClauseReader(const uint8_t* line, std::size_t max_length) : line_(line) {
    const uint8_t* end = line + max_length;
    // The first byte of a compiled line is the verb, and it selects the template. The line must
    // hold at least this byte, and the clauses begin at the next one.
    kinds_ = template_kinds(verb_template(line[0]).clauses);
    const uint8_t* p = read(line + 1, end);
    while (p < end && *p != kEndOfLine) ++p;  // not expected: a malformed line
    // Counts the end-of-line byte that p stands on. A verb, a 5-byte expression and the end byte
    // give p - line = 6 and a length of 7.
    length_ = static_cast<std::size_t>(p - line) + 1;
}

ClauseReader::ClauseReader(const std::vector<uint16_t>& kinds, const uint8_t* p, const uint8_t* end)
    : line_(p), kinds_(kinds) {
    // Here there is no verb byte and no end byte to count, so the length is just the clauses
    // recognised. With an empty list of kinds nothing is read, which is why FormReader may pass
    // null pointers.
    const uint8_t* q = read(p, end);
    length_ = static_cast<std::size_t>(q - p);
}

// Walks the positions once, in template order, and moves p forward only when a position claims its
// bytes. The clauses must therefore lie in the code in the order of the template. Positions that
// are not filled keep a null start and length 0. The starts point into the caller's bytes, which
// must outlive the reader.
const uint8_t* ClauseReader::read(const uint8_t* p, const uint8_t* end) {
    starts_.assign(kinds_.size(), nullptr);
    lengths_.assign(kinds_.size(), 0);
    for (std::size_t i = 0; i < kinds_.size() && p < end && *p != kEndOfLine; ++i) {
        const ClauseInfo* info = clause_info(kinds_[i]);
        if (!info) continue;
        // A kind without leaders is given to its decoder whatever the byte is; SET's keyword is
        // such a case, as many different bytes can begin it.
        bool any = info->leaders == kNoLeaders;
        bool lead = any;
        for (uint8_t b : info->leaders)
            if (b && b == *p) lead = true;
        if (!lead) continue;
        std::size_t n = info->decoder(p, end);
        // The leader matched but the decoder did not, so the bytes are left for a later position.
        // This is how kinds that share a leader, like the different TO clauses, are told apart.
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

// Skips the keyword byte for kinds registered with a keyword. Kinds that write their own first
// byte, such as TO ARRAY, have none registered, so here the result still points at that byte.
const uint8_t* ClauseReader::body(std::size_t position) const {
    const uint8_t* p = clause(position);
    if (!p) return nullptr;
    const ClauseInfo* info = clause_info(kinds_[position]);
    return info && info->keyword ? p + 1 : p;
}

// Finds the first expression in a clause, whatever keyword bytes or texts stand before it. Null
// means that the position is empty or that the clause holds no expression.
const uint8_t* ClauseReader::expression(std::size_t position) const {
    const uint8_t* p = clause(position);
    if (!p) return nullptr;
    const uint8_t* e = p + length(position);
    for (const uint8_t* q = p; q < e; ++q) {
        if (*q == kExprStart) return q;
        // Texts are jumped over whole, since a character or length byte could equal the expression
        // start. A 4-character text takes 7 bytes: this adds 2 + 4 and the loop's ++q adds the
        // last one.
        if (*q == kTextLeader) q += 2 + platform::get16(q + 1);
    }
    return nullptr;
}

std::string_view ClauseReader::text(std::size_t position) const {
    const uint8_t* b = body(position);
    if (!b) return {};
    // Steps over one further byte when a text follows it, as with the ARRAY byte before an array's
    // name or the byte of a trap before its command. The bound keeps the look ahead inside the
    // clause.
    if (*b != kTextLeader && b + 1 < clause(position) + length(position) && b[1] == kTextLeader) ++b;
    return read_text(b);
}

// Lists the starts of the expressions in a clause, in code order, as pointers into the line.
std::vector<const uint8_t*> ClauseReader::expressions(std::size_t position) const {
    std::vector<const uint8_t*> out;
    const uint8_t* p = expression(position);
    if (!p) return out;
    const uint8_t* e = clause(position) + length(position);
    while (p && p < e) {
        out.push_back(p);
        // An expression is passed over as a unit, so bytes inside it are not taken for new starts.
        // A length of 0 must end the loop, because p would not move on.
        std::size_t n = expression_code_length(p, e);
        if (!n) break;
        p += n;
        while (p < e && *p != kExprStart) ++p;  // separators and sub-clause keywords
    }
    return out;
}

// Unpacks what p_variables wrote. Empty positions, other kinds and the PUBLIC ARRAY form give a
// result with nothing set; arrays() serves the last of these.
ClauseReader::Variables ClauseReader::variables(std::size_t position) const {
    Variables v;
    const uint8_t* p = body(position);
    if (!p) return v;
    const uint8_t* e = clause(position) + length(position);
    uint16_t kind = kinds_[position];
    if (kind != kClauseVariables && kind != kClausePublicSubject) return v;
    if (kind == kClausePublicSubject && *p == low(clause::ARRAY)) return v;
    if (*p == low(clause::ALL)) {
        v.all = true;
        if (p + 1 < e && (p[1] == low(clause::LIKE) || p[1] == low(clause::EXCEPT))) {
            // has_skeleton tells a pattern from plain ALL. When it is set, like is true for LIKE
            // and false for EXCEPT.
            v.like = p[1] == low(clause::LIKE);
            v.has_skeleton = true;
            v.skeleton = std::string(read_text(p + 2));
        }
        return v;
    }
    std::string_view names = read_text(p);
    for (std::size_t from = 0; from <= names.size();) {
        // min turns the npos after the last comma into the end of the text. For "A,B,C" the pieces
        // start at 0, 2 and 4; then from becomes 6, beyond the size of 5, and the loop ends.
        std::size_t comma = std::min(names.find(',', from), names.size());
        v.names.emplace_back(names.substr(from, comma - from));
        from = comma + 1;
    }
    return v;
}

std::vector<ClauseReader::Array> ClauseReader::arrays(std::size_t position) const {
    std::vector<Array> out;
    const uint8_t* p = body(position);
    if (!p) return out;
    const uint8_t* e = clause(position) + length(position);
    // In PUBLIC's clause the ARRAY byte comes first and must be stepped over; without it the
    // clause holds plain variables, and the list stays empty.
    if (kinds_[position] == kClausePublicSubject) {
        if (*p != low(clause::ARRAY)) return out;
        ++p;
    } else if (kinds_[position] != kClauseArrays) {
        return out;
    }
    while (p < e && *p == kTextLeader) {
        Array a;
        a.name = read_text(p);
        p += text_len(p, e);
        std::size_t n = expr_list_len(p, e);
        // Collects the start of each subscript. For two of 5 bytes, n is 11: q goes from 0 to 5,
        // skips the comma to 6 and ends at 11.
        for (const uint8_t* q = p; q < p + n;) {
            a.subscripts.push_back(q);
            q += expression_code_length(q, e);
            if (q < p + n) ++q;  // the comma
        }
        p += n;
        out.push_back(std::move(a));
    }
    return out;
}

}  // namespace tarnic

// ---------------------------------------------------------------------------
// Command forms.

namespace tarnic {

// Each form has a verb's object kind, the object byte, whether a name follows, the clause kinds,
// and two masks over their positions. The first mask lists clauses that must all be there; the
// second lists clauses of which at least one must be. SAVE WINDOW has 0x2, the TO file, and 0x5,
// either ALL or window names. Inserting a kind shifts the bits of those after it.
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
        {K::kClauseReleaseObject, kObjectMemvar, false, {K::kClauseVariables}, 0x1, 0},
        {K::kClauseClearObject, kObjectWindow, false, {}, 0, 0},
        {K::kClauseMoveObject, kObjectWindow, true, {K::kClauseToPair, K::kClauseByPair, K::kClauseCenter}, 0,
         0x7},
        {K::kClauseSizeObject, kObjectWindow, true, {K::kClauseToPair, K::kClauseByPair}, 0, 0x3},
        {K::kClauseZoomObject, kObjectWindow, true,
         {K::kClauseZoomMode, K::kClauseZoomOrigin, K::kClauseToPair, K::kClauseSizePair}, 0x1, 0},
        {K::kClauseSaveObject, kObjectWindow, false,
         {K::kClauseFlagAll, K::kClauseToWindowFile, K::kClauseWindowNames}, 0x2, 0x5},
        {K::kClauseSaveObject, kObjectScreen, false, {K::kClauseToImage}, 0, 0},
        {K::kClauseSaveObject, kObjectMemvar, false, {K::kClauseToWindowFile, K::kClauseVariables}, 0x1, 0},
        {K::kClauseRestoreObject, kObjectWindow, false,
         {K::kClauseFlagAll, K::kClauseFromWindowFile, K::kClauseWindowNames}, 0x2, 0x5},
        {K::kClauseRestoreObject, kObjectScreen, false, {K::kClauseFromImage}, 0, 0},
        {K::kClauseRestoreObject, kObjectMemvar, false, {K::kClauseFromWindowFile, K::kClauseFlagAdditive}, 0x1,
         0},
    };
    return forms;
}

// The kind and the object byte together pick the form. Null means that the verb has no built form
// for that object, so p_object falls back to kept text. The pointer stays valid, as the list is
// static and constant.
const CommandForm* command_form(uint16_t object_kind, uint8_t object) {
    for (const CommandForm& f : command_forms())
        if (f.object_kind == object_kind && f.object == object) return &f;
    return nullptr;
}

namespace {

// Whether the line takes the memory variables' form of its verb: RELEASE
// unless the object word of a form still to be built follows, SAVE TO and
// RESTORE FROM.
bool takes_memvar_form(uint16_t object_kind, const Token& t) {
    switch (object_kind) {
        case kClauseReleaseObject:
            for (uint32_t w : {clause::POPUPS, clause::MENUS, clause::PAD, clause::BAR, clause::MODULE})
                if (word_is(t, w)) return false;
            return true;
        case kClauseSaveObject: return word_is(t, clause::TO);
        case kClauseRestoreObject: return word_is(t, clause::FROM);
        // For the other verbs a window or screen word is needed to reach a form; without one the
        // text is kept.
        default: return false;
    }
}

// The object clause: a built form (object byte, name, clause list), or
// the clause text kept for the forms still to be built.
int p_object(ClauseParseContext& c) {
    Scanner& s = c.scanner;
    const Token& t = s.look();
    const CommandForm* f = nullptr;
    if (word_is(t, clause::WINDOWS)) f = command_form(c.info.number, kObjectWindow);
    else if (word_is(t, clause::SCREEN)) f = command_form(c.info.number, kObjectScreen);
    // The memory variables' form has no object word: it takes whatever
    // does not begin a form still to be built.
    bool implicit = !f && takes_memvar_form(c.info.number, t) &&
                    (f = command_form(c.info.number, kObjectMemvar)) != nullptr;
    // No form fits, so the clause becomes a text. Its leader differs from the object bytes, which
    // is how d_object and FormReader recognise it.
    if (!f) return p_kept_text(c);
    std::size_t before = c.out.size();
    c.out.put(f->object);
    // In the memory variables' form the current token is already part of the clause list, such as
    // the TO of SAVE TO, and must stay there for it.
    if (!implicit) s.consume();
    if (f->named) {
        int n = name_or_expression(c);
        // A form marked as named cannot do without its name: d_object would fail on code that
        // lacks it.
        if (n == 0) return -err::REQUIRED_CLAUSE_MISSING;
        if (n < 0) return n;
    }
    // Marks where the nested clauses begin, as an offset, since the sink's storage may move while
    // they are written.
    std::size_t list_start = c.out.size();
    int r = parse_clause_list(s, c.out, f->kinds, f->required, c.state);
    if (r < 0) return r;
    // Reads the clauses just written back through a ClauseReader to see which positions were
    // filled. MOVE WINDOW has 0x7, so it needs TO, BY or CENTER, and with none of them the command
    // fails. More than one is not refused here.
    if (f->one_of) {
        // The pointer is taken after the clause list is finished, when the sink no longer grows.
        const uint8_t* p = c.out.bytes().data() + list_start;
        ClauseReader read(f->kinds, p, c.out.bytes().data() + c.out.size());
        bool any = false;
        for (std::size_t i = 0; i < f->kinds.size(); ++i)
            if ((f->one_of >> i & 1) && read.has(i)) any = true;
        if (!any) return -err::REQUIRED_CLAUSE_MISSING;
    }
    return static_cast<int>(c.out.size() - before);
}

}  // namespace

// clauses_ starts as a reader without positions and stays that way when the position is empty,
// when the clause was kept as text or when no form matches. A caller can then ask for clauses and
// simply find none.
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
        // The name is either a text or an expression; its length leads to the first byte of the
        // nested clauses.
        q += name_or_expr_len(q, e);
    }
    // The nested reader uses the form's kinds, so its positions count from 0 within the form and
    // not within the verb's template. It points into the same line as r, which must stay in place
    // while this object is used.
    clauses_ = ClauseReader(f->kinds, q, e);
    form_ = f;
}

}  // namespace tarnic
