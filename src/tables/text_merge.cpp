#include "tables/text_merge.h"

#include <cstring>
#include <string>
#include <vector>

#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/numbers.h"
#include "language/clauses.h"
#include "language/errors.h"
#include "language/listing.h"
#include "language/module.h"
#include "language/set_codes.h"
#include "language/variables.h"
#include "language/verbs.h"
#include "listings/output.h"
#include "platform/paths.h"
#include "startup/settings.h"
#include "tables/file_layer.h"
#include "tables/tables_state.h"

namespace tarnic::tables {

namespace {

vars::Cell& system_cell(const char* name) {
    for (vars::SystemVariable& v : vars::variables().system())
        if (std::strcmp(v.name, name) == 0) return v.value;
    raise_error(err::FEATURE_NOT_AVAILABLE);
}

int merge_file() {
    const vars::Cell& c = system_cell("_TEXT");
    return c.type == 'N' ? int(c.real) : c.ival;
}

void set_merge_file(int n) {
    vars::Cell& c = system_cell("_TEXT");
    c.type = 'N';
    c.real = n;
}

// Writes a piece of text to the screen (with SHOW) and to the merge file;
// `line_end` writes a carriage return and a line feed.
void put(std::string_view text, bool line_end = false) {
    if (settings().textmerge_show) {
        listings::OutputSink* console = listings::output_sink(listings::Stream::Console);
        if (console && console->active()) {
            if (line_end) console->new_line();
            else if (!text.empty()) console->write(text);
        }
    }
    // Below 1 means no merge file, such as the -1 that textmerge_to() sets, and the text goes to
    // the screen alone.
    int n = merge_file();
    if (n < 1) return;
    const LowLevelFiles& f = tables_state().low_level;
    // The number comes from a variable, so it is checked before use; the range test stands first
    // because it guards the index into mine.
    if (n >= kFileSlots || !f.mine[n]) raise_error(err::INVALID_FILE_DESCRIPTOR);
    if (f.read_only[n]) raise_error(err::READ_ONLY_FILE);
    if (line_end) file_write(n, "\r\n", 2);
    else if (!text.empty()) file_write(n, text.data(), uint32_t(text.size()));
}

// A character value in pieces of at most 1024 characters: a carriage
// return also ends a piece, line feeds are dropped.
void put_text(std::string_view t) {
    std::string piece;
    bool first = true;
    auto end_piece = [&] {
        // The line end goes before each piece but the first, so none follows the last: 1025 plain
        // characters give 1024, a line end and 1.
        if (!first) put({}, true);
        put(piece);
        piece.clear();
        first = false;
    };
    for (char c : t) {
        if (c == '\n') continue;
        if (c == '\r') {
            end_piece();
            continue;
        }
        piece += c;
        if (piece.size() == 1024) end_piece();
    }
    if (!piece.empty() || first) end_piece();
}

void merge(std::string_view text) {
    Settings& s = settings();
    while (s.textmerge) {
        const std::string& left = s.textmerge_left;
        const std::string& right = s.textmerge_right;
        // With { and } as delimiters, "Dear {name}!" is written as "Dear ", the value of name and
        // "!". An empty left delimiter ends the merging, because find() would match it at 0 every
        // time.
        std::size_t at = text.find(left);
        if (left.empty() || at == std::string_view::npos) break;
        put(text.substr(0, at));
        text.remove_prefix(at + left.size());
        std::size_t close = text.find(right);
        if (right.empty() || close == std::string_view::npos) raise_error(err::SYNTAX_ERROR);
        std::string_view source = text.substr(0, close);
        text.remove_prefix(close + right.size());
        if (platform::trim(source).empty()) continue;  // an empty expression writes nothing
        std::vector<uint8_t> code;
        int made = expr::compile_text(source, code);
        if (made < 0) raise_error(-made);
        if (made == 0 || code.empty()) continue;
        expr::Value v = expr::evaluator().evaluate_kept(code.data(), code.size());
        if (v.type() == expr::Type::M) expr::name_resolver().read_memo(v);
        if (v.is_string()) {
            put_text(v.text());
        } else {
            std::string shown = expr::plain_display(v);
            // For a display of blanks alone the search gives npos, which min() cuts to the length,
            // so substr() returns an empty text instead of throwing.
            put(shown.substr(std::min(shown.size(), shown.find_first_not_of(' '))));
        }
    }
    put(text);
}

std::string_view line_text(const uint8_t* line) {
    ClauseReader r(line);
    if (!r.has(0) || *r.clause(0) != kTextLeader) return {};
    return r.text(0);
}

void backslash(const uint8_t* line) {
    put({}, true);
    const std::string& pretext = system_cell("_PRETEXT").str;
    if (!pretext.empty()) put(pretext);
    merge(line_text(line));
}

void double_backslash(const uint8_t* line) { merge(line_text(line)); }

// SET TEXTMERGE TO [file [ADDITIVE]]: the rest of the line after TO.
void textmerge_to(uint8_t, const uint8_t* args) {
    const uint8_t* p = args;
    if (*p != clause::byte_of(clause::TO)) raise_error(err::SYNTAX_ERROR);
    ++p;
    // The name: a text or an expression; then ADDITIVE, the fifth word.
    const uint8_t* end = args + kMaxClauseBytes;
    std::string text;
    if (*p == kTextLeader) {
        text = platform::trim(read_text(p));
        // The step counts the untrimmed text, as the trimmed one may be shorter, plus the three
        // other bytes of the item.
        p += 3 + read_text(p).size();
    } else if (*p == kExprStart) {
        text = interp::name_value(p, end);
        p += expression_code_length(p, end);
    }
    constexpr uint8_t kWord = 0xF9, kAdditive = 4;
    bool additive = p[0] == kWord && p[1] == kAdditive;
    // The file that SET TEXTMERGE TO opened before is closed.
    LowLevelFiles& f = tables_state().low_level;
    int old = merge_file();
    // A file whose number reached _TEXT in some other way lacks the merge_file_opened mark and
    // stays open.
    if (old >= 1 && old < kFileSlots && f.mine[old] && f.merge_file_opened[old]) {
        f.mine[old] = f.merge_file_opened[old] = false;
        file_close(old);
    }
    // Cleared before the new file is opened, so that a failed open does not leave the number of a
    // closed file in _TEXT.
    set_merge_file(-1);
    if (text.empty()) return;
    std::string name = platform::add_default_extension(text, "TXT");
    int n = -1;
    if (additive) {
        n = file_open(name, kFileWriteOnly | kFileAboveZero | kFileNoRaise);
        if (n >= 0) file_seek(n, file_length(n));
    }
    if (n < 0) n = file_create(name, kFileAboveZero);
    f.mine[n] = true;
    f.read_only[n] = false;
    f.merge_file_opened[n] = true;
    set_merge_file(n);
}

}  // namespace

void add_text_merge(Module& m) {
    m.verbs.push_back({verb::BACKSLASH, backslash});
    m.verbs.push_back({verb::DOUBLE_BACKSLASH, double_backslash});
    // The lines of a TEXT block come as \ lines; TEXT and ENDTEXT only
    // bracket them.
    m.verbs.push_back({verb::TEXT, [](const uint8_t*) {}});
    m.verbs.push_back({verb::ENDTEXT, [](const uint8_t*) {}});
    m.set_keywords.push_back({set_keyword::TEXTMERGE, textmerge_to});
}

}  // namespace tarnic::tables
