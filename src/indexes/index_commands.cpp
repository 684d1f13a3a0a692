/*
 * Carries out the commands and functions that open, order, build, copy, remove and search a
 * table's indexes. Most handlers scan their own clause text, then work on two pieces of shared
 * state: the table's list of index blocks and the area's master index. SET ORDER and the ORDER
 * clause of USE both fill a Designation and meet in apply_order; SET INDEX and the INDEX clause
 * meet in open_list. A new index goes through compile_block, then creation, then index_build, and
 * INDEX removes what it made when the build fails. The module object at the end ties the handlers
 * to their verbs, SET keywords and hooks.
 */
#include <algorithm>
#include <cstring>

#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/opcodes.h"
#include "indexes/compact_index.h"
#include "indexes/compound_file.h"
#include "indexes/index_key.h"
#include "indexes/indexes.h"
#include "indexes/indexes_module.h"
#include "indexes/indexes_state.h"
#include "indexes/standard_index.h"
#include "language/clause_codes.h"
#include "language/clauses.h"
#include "language/errors.h"
#include "language/interpreter.h"
#include "language/module.h"
#include "language/scanner.h"
#include "language/set_codes.h"
#include "listings/output.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "startup/console.h"
#include "startup/resources.h"
#include "startup/settings.h"
#include "tables/file_layer.h"
#include "tables/file_types.h"
#include "tables/records_state.h"
#include "tables/work_area.h"

namespace tarnic::indexes {

namespace {

using tables::area;
using tables::WorkArea;

constexpr MessageId kMsgNoFind = msg_id(4, 52);         // "\nNo find."
constexpr MessageId kMsgMasterIndex = msg_id(4, 53);    // "\nMaster index: "
constexpr MessageId kMsgReindexing = msg_id(4, 54);     // "\nReindexing index file - "
constexpr MessageId kMsgAliased = msg_id(4, 55);        // "\nWarning: Index expression contains aliased fields"
constexpr MessageId kMsgAlreadyExists = msg_id(3, 24);  // " already exists, overwrite it?"

// Writes a text that may begin with a line break to the console under SET TALK.
void talk(const std::string& text) {
    if (!settings().talk) return;
    listings::OutputSink* sink = listings::output_sink(listings::Stream::Console);
    if (!sink || !sink->active()) return;
    // Leading line breaks become new_line calls on the sink and the rest is written in one piece:
    // "\nNo find." gives one new line, then "No find.".
    std::size_t from = 0;
    while (from < text.size() && text[from] == '\n') {
        sink->new_line();
        ++from;
    }
    sink->write(std::string_view(text).substr(from));
}

std::string upper(std::string_view s) { return platform::upper_ascii(std::string(platform::trim(s))); }

const char* index_extension() { return "IDX"; }

// Whether compiled code reads a field through an alias or an area letter.
bool aliased(const std::vector<uint8_t>& code) {
    // The walk goes from item to item by item_size, so an operand byte that happens to equal one
    // of the two opcodes is not taken for one. An item without a size ends the walk with false.
    for (std::size_t pos = 0; pos < code.size();) {
        if (code[pos] == expr::kXAliasField || code[pos] == expr::kXAreaName) return true;
        const std::size_t n = expr::item_size(code.data(), pos, code.size());
        if (!n) return false;
        pos += n;
    }
    return false;
}

bool word(const Token& t, uint32_t code) { return t.kind == kTokWord && t.code == code; }

// A file name at the scanner: a name, or a parenthesised expression.
std::string scan_file_name(Scanner& s) {
    const Token& t = s.look();
    // The parenthesis is left in place, so the compiler reads the whole parenthesised expression.
    // Its value must be a string, and the name is that string without its outer blanks.
    if (t.is_op("(")) {
        std::vector<uint8_t> code;
        const int n = expr::compile_expression(s, code);
        if (n <= 0) raise_error(err::SYNTAX_ERROR);
        const expr::Value& v = expr::evaluator().evaluate_kept(code.data(), code.size());
        if (!v.is_string()) raise_error(err::SYNTAX_ERROR);
        return std::string(platform::trim(v.text()));
    }
    // look() has read the next characters as an ordinary token. The token is put back so that
    // scan_name can read the same characters again under the rules for names.
    s.unget();
    if (s.scan_name() != kTokString) raise_error(err::SYNTAX_ERROR);
    std::string name(s.token().view());
    s.consume();
    return name;
}

// The text of the expression that starts at the scanner, compiled.
std::string scan_expression_text(Scanner& s, std::vector<uint8_t>& code) {
    s.look();
    // The text kept for the index is the source as typed, cut out by token positions. In "ON
    // UPPER(name) TO x" the expression starts at 3 and the next token at 15, so the slice is
    // "UPPER(name) " before trimming. When nothing follows, the slice runs to the end of the line.
    const std::size_t start = s.token().start;
    const int n = expr::compile_expression(s, code);
    // compile_expression gives a negated error number on failure and 0 when no expression was
    // found; the two are raised differently.
    if (n < 0) raise_error(-n);
    if (n == 0) raise_error(err::SYNTAX_ERROR);
    s.look();
    const std::size_t end = s.token().kind == kTokEnd ? s.line().size() : s.token().start;
    return std::string(platform::trim(s.line().substr(start, end - start)));
}

// ---------------------------------------------------------------------------
// Setting the order.

IndexBlock* find_by_name(int d, const std::string& name, const std::string& of) {
    // Without an OF file the single-index files are tried before the tags, so a file wins over a
    // tag of the same name. With one, only tags are considered, and compound files are compared by
    // base name alone: path, extension and case do not matter. The caller passes `name` already in
    // upper case, as the comparison with the block's name is exact.
    auto& list = index_list(d);
    if (of.empty())
        for (auto& b : list)
            if (!(b->options & kOptionTag) && b->name == name) return b.get();
    for (auto& b : list)
        if ((b->options & kOptionTag) && b->name == name &&
            (of.empty() || upper(platform::split_name(b->file_name).name) == upper(platform::split_name(of).name)))
            return b.get();
    return nullptr;
}

// What an ORDER clause asked for, before it is matched to an index. With `given` false the clause
// was empty and the table goes back to no order. A plain name is tried as an index name first and
// as an expression second; otherwise `code` holds the compiled expression. A direction of 0 leaves
// the index's own direction as it is.
struct Designation {
    bool given = false;
    bool plain = false;
    std::string name;              // a plain name
    std::vector<uint8_t> code;     // otherwise an expression
    std::string of;
    int direction = 0;             // 1 ascending, -1 descending
};

void apply_order(int n, const Designation& g) {
    WorkArea& a = tables::table_area(n);
    auto& list = index_list(a.table);
    if (!g.given) {
        set_master(n, nullptr);
        return;
    }
    if (list.empty()) raise_error(err::DATABASE_NOT_INDEXED);
    IndexBlock* b = nullptr;
    bool none = false;
    // The name lookup comes before any evaluation, so an index called X is chosen even when a
    // variable X exists.
    if (g.plain) b = find_by_name(a.table, upper(g.name), g.of);
    if (!b) {
        std::vector<uint8_t> code = g.code;
        // No index has this name, so the word is compiled as an expression; a variable holding 2
        // or "CUST" then designates an index by its value.
        if (g.plain && code.empty()) {
            const int made = expr::compile_text(g.name, code);
            if (made <= 0) raise_error(err::INDEX_TAG_NOT_FOUND);
        }
        tables::EvaluationArea in(n);
        const expr::Value& v = expr::evaluator().evaluate_kept(code.data(), code.size());
        if (v.is_numeric()) {
            const double k = v.as_double();
            if (k == 0) {
                none = true;
            } else {
                // A number is a place in the list, counted from 1, or a place among the tags of
                // the OF file when one is given. With A.IDX, tag X and tag Y in the list, 2 gives
                // X, but 2 with the OF file of X and Y gives Y. Fractions are cut, so 2.7 is 2,
                // while 0.5 matches no place and ends in the not-found error.
                int count = 0;
                for (auto& e : list) {
                    if (!g.of.empty() && !((e->options & kOptionTag) && upper(platform::split_name(e->file_name).name) ==
                                                                         upper(platform::split_name(g.of).name)))
                        continue;
                    if (++count == int(k)) b = e.get();
                }
            }
        } else if (v.is_string()) {
            // A blank string means no order, just as the number 0 does.
            if (platform::trim(v.text()).empty()) none = true;
            else b = find_by_name(a.table, upper(v.text()), g.of);
        } else {
            raise_error(err::SYNTAX_ERROR);
        }
    }
    if (none) {
        set_master(n, nullptr);
        return;
    }
    if (!b) raise_error(err::INDEX_TAG_NOT_FOUND);
    // The direction is stored in the block itself, so it stays with the index until another
    // command changes it.
    if (g.direction) b->descending = g.direction < 0;
    // The current record is flushed before the master changes, while the area still has its
    // earlier order.
    tables::flush_record(n);
    set_master(n, b);
    // A hint left from the last use of this index need not belong to the current record, so it is
    // dropped.
    b->tree->clear_hint();
    talk(message_text(kMsgMasterIndex) + b->file_name);
}

// SET ORDER TO [[TAG] designation [OF file] [IN area] [ASCENDING | DESCENDING]]
void set_order(uint8_t, const uint8_t* args) {
    const uint8_t* p = args;
    if (*p != clause::byte_of(clause::TO)) raise_error(err::SYNTAX_ERROR);
    ++p;
    // A bare TO has no text after it. The empty string then leaves `given` false, and apply_order
    // takes the order away.
    const std::string text(*p == kTextLeader ? read_text(p) : std::string_view());
    Scanner s(text);
    Designation g;
    int n = tables::current_area();
    if (word(s.look(), clause::TAG)) s.consume();
    if (s.look().kind != kTokEnd && !word(s.look(), clause::IN)) {
        g.given = true;
        const Token& t = s.look();
        // A second scanner looks one token ahead without moving the first. A word followed by the
        // end or by OF, IN, ASCENDING or DESCENDING is a plain name; in NAME + "1" the plus sign
        // follows, so the whole is compiled as an expression.
        Scanner probe(text, s.token().start);
        probe.look();
        probe.consume();
        const Token& after = probe.look();
        if (t.kind == kTokWord && (after.kind == kTokEnd || word(after, clause::OF) || word(after, clause::IN) ||
                                   word(after, clause::ASCENDING) || word(after, clause::DESCENDING))) {
            g.plain = true;
            g.name = std::string(t.view());
            s.consume();
        } else {
            const int made = expr::compile_expression(s, g.code);
            if (made < 0) raise_error(-made);
            if (made == 0) raise_error(err::SYNTAX_ERROR);
        }
    }
    while (s.look().kind != kTokEnd) {
        const Token& t = s.look();
        if (word(t, clause::OF)) {
            s.consume();
            g.of = platform::add_default_extension(scan_file_name(s), "CDX");
        } else if (word(t, clause::IN)) {
            s.consume();
            std::vector<uint8_t> code;
            const int made = expr::compile_expression(s, code);
            if (made <= 0) raise_error(err::SYNTAX_ERROR);
            // IN may name another area than the current one. Any error in evaluating it or finding
            // the area is caught here and becomes a syntax error.
            const int e = with_error_frame([&] { n = tables::area_of(expr::evaluator().evaluate_kept(code.data(), code.size())); });
            if (e) raise_error(err::SYNTAX_ERROR);
        } else if (word(t, clause::ASCENDING)) {
            s.consume();
            g.direction = 1;
        } else if (word(t, clause::DESCENDING)) {
            s.consume();
            g.direction = -1;
        } else {
            raise_error(err::SYNTAX_ERROR);
        }
    }
    // The order is applied after the whole text has been read, so a syntax error in a later clause
    // leaves the present order alone.
    apply_order(n, g);
}

// ---------------------------------------------------------------------------
// Opening index files.

// Opens one name of an index list: exactly as given when it has an
// extension, otherwise with the compound, then the configured index
// extension.
IndexBlock& open_named(int n, const std::string& given) {
    const platform::NameParts parts = platform::split_name(given);
    // A name with an extension is attached without a search, so a missing file is for index_attach
    // to deal with.
    if (!parts.ext.empty()) return index_attach(n, given);
    for (const char* ext : {"CDX", index_extension()}) {
        const std::string name = platform::add_default_extension(given, ext);
        if (platform::file_exists(name) || tables::file_is_open(name)) return index_attach(n, name);
    }
    raise_error(err::CANNOT_OPEN_FILE);
}

void open_list(int n, const std::vector<std::string>& names) {
    WorkArea& a = tables::table_area(n);
    // The earlier indexes are closed before the first new one is opened. An empty list therefore
    // does nothing but close them, which is what a bare SET INDEX TO comes to.
    close_indexes_of(a.table, true);
    set_master(n, nullptr);
    bool first = true;
    for (const std::string& name : names) {
        IndexBlock& b = open_named(n, name);
        // Just the first name can become the master, and then only as a single-index file. For
        // "a.cdx, b.idx" both are opened and the table stays without an order until one is set.
        if (first && !(b.options & kOptionTag)) set_master(n, &b);
        first = false;
    }
}

// SET INDEX TO [file {, file}] [ORDER designation]
void set_index(uint8_t, const uint8_t* args) {
    const uint8_t* p = args;
    if (*p != clause::byte_of(clause::TO)) raise_error(err::SYNTAX_ERROR);
    ++p;
    const std::string text(*p == kTextLeader ? read_text(p) : std::string_view());
    const int n = tables::current_area();
    tables::current_table_area();
    Scanner s(text);
    std::vector<std::string> names;
    while (s.look().kind != kTokEnd && !word(s.look(), clause::ORDER)) {
        names.push_back(scan_file_name(s));
        // The comma is optional: names separated by blanks alone are read as a list too.
        if (s.look().is_op(",")) s.consume();
    }
    open_list(n, names);
    if (word(s.look(), clause::ORDER)) {
        s.consume();
        std::string order_text(s.rest_from_token());
        // The ORDER part is packed into the form that set_order reads: the TO byte, the text
        // leader, the length in two bytes with the low one first, then the text. A text of 300
        // characters has the length bytes 44 and 1.
        std::vector<uint8_t> bytes{clause::byte_of(clause::TO), kTextLeader, uint8_t(order_text.size()),
                                   uint8_t(order_text.size() >> 8)};
        bytes.insert(bytes.end(), order_text.begin(), order_text.end());
        set_order(0, bytes.data());
    }
}

// The names of USE's INDEX clause, as compiled.
std::vector<std::string> clause_names(const uint8_t* p) {
    std::vector<std::string> names;
    // Skips the clause's own code byte; the names follow it, separated by comma bytes.
    ++p;
    for (;;) {
        if (*p == kTextLeader) {
            const std::string_view t = read_text(p);
            names.emplace_back(t);
            // A literal takes one leader byte and two length bytes before its characters, hence 3
            // plus the size.
            p += 3 + t.size();
        } else {
            // A name given as an expression carries no length, so its end is found by walking its
            // code. It is evaluated now and must give a string.
            const std::size_t len = expression_code_length(p, p + 4096);
            if (!len) raise_error(err::SYNTAX_ERROR);
            const expr::Value& v = expr::evaluator().evaluate_kept(p, len);
            if (!v.is_string()) raise_error(err::SYNTAX_ERROR);
            names.emplace_back(platform::trim(v.text()));
            p += len;
        }
        if (*p != uint8_t(kOpComma)) break;
        ++p;
    }
    return names;
}

void use_index(int n, const uint8_t* clause) { open_list(n, clause_names(clause)); }

// Reads the compiled ORDER clause of USE in the sequence in which it is laid out: the clause byte,
// an optional TAG, the designation, an optional OF file and a direction. `given` is set at once
// because the clause is there, so an empty designation is not taken for a wish to drop the order.
void use_order(int n, const uint8_t* c) {
    const uint8_t* p = c + 1;
    Designation g;
    g.given = true;
    if (*p == clause::byte_of(clause::TAG)) ++p;
    if (*p == kTextLeader) {
        const std::string_view t = read_text(p);
        g.plain = true;
        g.name = std::string(t);
        p += 3 + t.size();
    } else {
        const std::size_t len = expression_code_length(p, p + 4096);
        if (!len) raise_error(err::SYNTAX_ERROR);
        g.code.assign(p, p + len);
        p += len;
    }
    if (*p == clause::byte_of(clause::OF)) {
        ++p;
        if (*p == kTextLeader) {
            const std::string_view t = read_text(p);
            g.of = platform::add_default_extension(t, "CDX");
            p += 3 + t.size();
        }
    }
    if (*p == clause::byte_of(clause::ASCENDING)) g.direction = 1;
    if (*p == clause::byte_of(clause::DESCENDING)) g.direction = -1;
    apply_order(n, g);
    // The first record in the new order is usually not record 1, so the area is moved to the top
    // again once the master is set.
    tables::go_top(n);
}

// ---------------------------------------------------------------------------
// INDEX ON key TO file [FOR condition] [UNIQUE] [COMPACT] [ADDITIVE]

// INDEX ON ... TAG name [OF file]: a new tag of a compound file, by
// default the table's structural one.
void index_on_tag(int n, std::unique_ptr<IndexBlock> b, const std::string& tag, const std::string& of, bool descending) {
    WorkArea& a = tables::table_area(n);
    if (tag.empty()) raise_error(err::SYNTAX_ERROR);
    if (settings().unique) b->options |= kOptionUnique;
    // The compact bit is set just while compile_block works on the block and is taken off again
    // before the block goes to create_tag.
    b->options |= kOptionCompact;
    b->descending = descending;
    compile_block(n, *b, false, false);
    // The sizes are tested before the open indexes are closed, so a key that is too big leaves the
    // table as it was.
    if (b->for_code.size() + b->key_length + b->key_text.size() + 3 >= 512) raise_error(err::KEY_TOO_BIG);
    b->options &= uint8_t(~kOptionCompact);
    close_indexes_of(a.table, true);
    set_master(n, nullptr);
    const std::string name = of.empty() ? platform::force_extension(tables::file_name(tables::table(a.table).dbf), "CDX")
                                        : platform::add_default_extension(of, "CDX");
    // Taken before open_compound, so that it tells whether the file was there before this command.
    // The overwrite question is asked only for a tag in such a file.
    const bool existed = platform::file_exists(name) || tables::file_is_open(name);
    const int f = open_compound(n, name);
    if (settings().safety && existed && find_tag(n, f, tag) &&
        !console_ask(upper(tag) + message_text(kMsgAlreadyExists), false))
        return;
    IndexBlock& made = create_tag(n, std::move(b), f, tag);
    bool done = false;
    const int e = with_error_frame([&] { done = index_build(n, made); });
    // A build can fail with an error or stop without one, leaving `done` false. Both take the
    // half-made tag out again. The removal has an error frame of its own, so a second error there
    // does not replace the first, which is then raised.
    if (e || !done) {
        with_error_frame([&] { tag_remove(n, made, true); });
        if (e) raise_error(e);
        return;
    }
    set_master(n, &made);
    tables::go_top(n);
}

// DELETE TAG name [OF file] [, name [OF file] ...] | ALL [OF file]: lines
// of DELETE whose kept text begins with TAG.
constexpr std::size_t kDeleteKeptText = 5;

// Tells the DELETE lines meant for delete_tag from other uses of the verb. It looks at the first
// word of the kept text and leaves all further checking to delete_tag.
bool delete_tag_form(const uint8_t* line) {
    const ClauseReader r(line);
    if (!r.has(kDeleteKeptText)) return false;
    Scanner s(r.text(kDeleteKeptText));
    return word(s.look(), clause::TAG);
}

void delete_tag(const uint8_t* line) {
    const ClauseReader& r = interp::interpreter().reader(line);
    const std::string text(r.text(kDeleteKeptText));
    Scanner s(text);
    if (!word(s.look(), clause::TAG)) raise_error(err::SYNTAX_ERROR);
    s.consume();
    const int n = tables::current_area();
    WorkArea& a = tables::current_table_area();
    auto& list = index_list(a.table);
    // OF file: the compound file's number among the table's, -1 for any.
    auto of_file = [&]() -> int {
        if (!word(s.look(), clause::OF)) return -1;
        s.consume();
        // file_is_open gives the file's number plus one, and 0 when it is not open; hence the test
        // of `open` and the comparison with open - 1.
        const int open = tables::file_is_open(platform::add_default_extension(scan_file_name(s), "CDX"));
        for (auto& b : list)
            if (open && b->file == open - 1 && (b->options & kOptionTag)) return b->file;
        raise_error(err::INDEX_TAG_NOT_FOUND);
    };
    if (word(s.look(), clause::ALL) && !settings().compatible) {
        s.consume();
        int f = of_file();
        // Without an OF file, ALL means the compound file of the first tag in the list. Tags of
        // other compound files stay.
        for (auto& b : list)
            if (f < 0 && (b->options & kOptionTag)) f = b->file;
        if (f < 0) raise_error(err::INDEX_TAG_NOT_FOUND);
        // Each removal deletes the file with its last tag.
        for (;;) {
            // The search starts from the front on each round, because tag_remove takes a block out
            // of the list and a loop over that list could not go on. The rounds end when no tag of
            // the file is left.
            IndexBlock* t = nullptr;
            for (auto& b : list)
                if (!t && b->file == f && (b->options & kOptionTag)) t = b.get();
            if (!t) break;
            tag_remove(n, *t, true);
        }
        return;
    }
    for (;;) {
        const std::string name = upper(scan_file_name(s));
        const int f = of_file();
        IndexBlock* t = nullptr;
        for (auto& b : list)
            if (!t && (b->options & kOptionTag) && b->name == name.substr(0, 10) && (f < 0 || b->file == f))
                t = b.get();
        if (!t) raise_error(err::INDEX_TAG_NOT_FOUND);
        // Each tag is removed as soon as its name is read. An error at a later name leaves the
        // earlier tags deleted.
        tag_remove(n, *t, true);
        if (!s.look().is_op(",")) break;
        s.consume();
    }
    if (s.look().kind != kTokEnd) raise_error(err::SYNTAX_ERROR);
}

// COPY TAG tag [OF file] TO file and COPY INDEXES list | ALL [TO file]:
// lines of COPY whose kept text begins with TAG or INDEXES.
constexpr std::size_t kCopyKeptText = 9;

// Tells the COPY lines meant for copy_index_verb from other uses of the verb, by the first word of
// the kept text.
bool copy_index_form(const uint8_t* line) {
    const ClauseReader r(line);
    if (!r.has(kCopyKeptText)) return false;
    Scanner s(r.text(kCopyKeptText));
    return word(s.look(), clause::TAG) || word(s.look(), clause::INDEXES);
}

// A new index for `source`'s key and FOR texts (never UNIQUE), built.
std::unique_ptr<IndexBlock> copy_of(int n, const IndexBlock& source) {
    // Gives back a block that is compiled but has no file yet; the callers pass it to index_create
    // or create_tag and then to index_build. Nothing but the two texts is taken from the source,
    // so its direction is not carried over.
    auto b = std::make_unique<IndexBlock>();
    b->key_text = source.key_text;
    b->for_text = source.for_text;
    b->options = kOptionCompact;
    compile_block(n, *b, false, false);
    b->options &= uint8_t(~kOptionCompact);
    return b;
}

void build_or_raise(int n, IndexBlock& made) {
    const int e = with_error_frame([&] { index_build(n, made); });
    if (e) raise_error(e);
}

void copy_tag(int n, Scanner& s) {
    WorkArea& a = tables::table_area(n);
    auto& list = index_list(a.table);
    const std::string name = upper(scan_file_name(s));
    std::string of, to;
    bool has_to = false;
    while (s.look().kind != kTokEnd) {
        if (word(s.look(), clause::OF)) {
            s.consume();
            of = scan_file_name(s);
        } else if (word(s.look(), clause::TO)) {
            s.consume();
            to = scan_file_name(s);
            has_to = true;
        } else {
            raise_error(err::SYNTAX_ERROR);
        }
    }
    IndexBlock* tag = nullptr;
    for (auto& b : list)
        if (!tag && (b->options & kOptionTag) && b->name == name.substr(0, 10) &&
            (of.empty() ||
             upper(platform::split_name(b->file_name).name) == upper(platform::split_name(of).name)))
            tag = b.get();
    if (!tag) raise_error(err::INDEX_TAG_NOT_FOUND);
    if (!has_to || to.empty()) raise_error(err::SYNTAX_ERROR);
    const std::string target = platform::add_default_extension(to, index_extension());
    // An open target is refused before the overwrite question, since a yes could not be acted on.
    if (tables::file_is_open(target)) raise_error(err::FILE_IN_USE);
    if (settings().safety && platform::file_exists(target) &&
        !console_ask(upper(target) + message_text(kMsgAlreadyExists), false))
        return;
    std::unique_ptr<IndexBlock> b = copy_of(n, *tag);
    b->file_name = target;
    b->name = upper(platform::split_name(target).name);
    IndexBlock& made = index_create(n, std::move(b), true);
    // The build's error is held back until the copy has been closed, then raised; otherwise a
    // failed build would leave the copy open in the table's list.
    const int e = with_error_frame([&] { index_build(n, made); });
    // The copy was not open before: it is closed again.
    with_error_frame([&] { close_index_block(n, made); });
    if (e) raise_error(e);
}

void copy_indexes(int n, Scanner& s) {
    WorkArea& a = tables::table_area(n);
    auto& list = index_list(a.table);
    // The sources are gathered before the first tag is made, so the loop below goes over this list
    // and not over the table's own, which gains blocks as tags are created.
    std::vector<IndexBlock*> sources;
    if (word(s.look(), clause::ALL) && !settings().compatible) {
        s.consume();
        for (auto& b : list)
            if (!(b->options & kOptionTag)) sources.push_back(b.get());
    } else {
        while (s.look().kind != kTokEnd && !word(s.look(), clause::TO)) {
            const std::string name = platform::add_default_extension(scan_file_name(s), index_extension());
            const int open = tables::file_is_open(name);
            IndexBlock* found = nullptr;
            for (auto& b : list)
                if (open && b->file == open - 1 && !(b->options & kOptionTag)) found = b.get();
            if (!found) raise_error(err::INDEX_TAG_NOT_FOUND);
            sources.push_back(found);
            if (s.look().is_op(",")) s.consume();
        }
    }
    std::string to;
    if (word(s.look(), clause::TO)) {
        s.consume();
        to = scan_file_name(s);
    }
    if (s.look().kind != kTokEnd) raise_error(err::SYNTAX_ERROR);
    // Without a TO file the tags go into the compound file that has the table's own name.
    const std::string target = to.empty()
                                   ? platform::force_extension(tables::file_name(tables::table(a.table).dbf), "CDX")
                                   : platform::add_default_extension(to, "CDX");
    // Must be read before open_compound, after which the target is open in any case.
    const bool was_open = tables::file_is_open(target) != 0;
    const int f = open_compound(n, target);
    std::vector<IndexBlock*> made;
    for (IndexBlock* source : sources) {
        // The tag is named after the source file: an index in CUST.IDX becomes the tag CUST.
        const std::string tag = upper(platform::split_name(source->file_name).name);
        IndexBlock& t = create_tag(n, copy_of(n, *source), f, tag);
        made.push_back(&t);
        build_or_raise(n, t);
    }
    // A target that was not open and is not the structural file is closed.
    if (!was_open && tables::table(a.table).cdx != f)
        for (IndexBlock* t : made) close_index_block(n, *t);
}

void copy_index_verb(const uint8_t* line) {
    const ClauseReader& r = interp::interpreter().reader(line);
    const std::string text(r.text(kCopyKeptText));
    Scanner s(text);
    const int n = tables::current_area();
    tables::current_table_area();
    tables::flush_record(n);
    if (word(s.look(), clause::TAG)) {
        s.consume();
        copy_tag(n, s);
    } else {
        // copy_index_form let the line through, so a first word that is not TAG is INDEXES; it is
        // skipped here.
        s.look();
        s.consume();
        copy_indexes(n, s);
    }
}

void index_on(const uint8_t* line) {
    const ClauseReader& r = interp::interpreter().reader(line);
    const std::string text(r.has(0) ? r.text(0) : std::string_view());
    const int n = tables::current_area();
    WorkArea& a = tables::current_table_area();
    Scanner s(text);
    if (!word(s.look(), clause::ON)) raise_error(err::SYNTAX_ERROR);
    s.consume();
    auto b = std::make_unique<IndexBlock>();
    std::vector<uint8_t> key_code;
    // The compiled code in `key_code` is used no further: compile_block works from the kept text.
    b->key_text = scan_expression_text(s, key_code);
    std::string file, tag_name, of;
    bool compact = false, descending = false, tag = false;
    while (s.look().kind != kTokEnd) {
        const Token& t = s.look();
        if (word(t, clause::TO)) {
            s.consume();
            file = scan_file_name(s);
        } else if (word(t, clause::TAG)) {
            tag = true;
            s.consume();
            tag_name = scan_file_name(s);
        } else if (word(t, clause::OF)) {
            s.consume();
            of = scan_file_name(s);
        } else if (word(t, clause::FOR)) {
            s.consume();
            std::vector<uint8_t> code;
            b->for_text = scan_expression_text(s, code);
        } else if (word(t, clause::UNIQUE)) {
            s.consume();
            b->options |= kOptionUnique;
        } else if (word(t, clause::COMPACT)) {
            s.consume();
            compact = true;
        } else if (word(t, clause::ADDITIVE)) {
            s.consume();
        } else if (word(t, clause::ASCENDING)) {
            s.consume();
        } else if (word(t, clause::DESCENDING)) {
            s.consume();
            descending = true;
        } else {
            raise_error(err::SYNTAX_ERROR);
        }
    }
    if (tag) {
        // The TAG form goes its own way from here, so the checks below hold for a separate index
        // file alone.
        index_on_tag(n, std::move(b), tag_name, of, descending);
        return;
    }
    if (file.empty()) raise_error(err::SYNTAX_ERROR);
    // Descending order is refused for a single-index file, whether compact or not.
    if (descending) raise_error(err::DESCENDING_ON_IDX);
    if (settings().unique) b->options |= kOptionUnique;
    if (compact) b->options |= kOptionCompact;
    // The texts are compiled and tried on the current record before any
    // file is touched.
    compile_block(n, *b, false, false);
    if (!b->for_code.empty() && !compact && b->for_code.size() >= 150) raise_error(err::KEY_TOO_BIG);
    // For a compact index the FOR code, the key length, the key text and 3 more must stay below
    // 512 together. With a key text of 20 characters and a key length of 10, FOR code of 478 bytes
    // makes 511 and passes; 479 makes 512 and is refused.
    if (compact && b->for_code.size() + b->key_length + b->key_text.size() + 3 >= 512) raise_error(err::KEY_TOO_BIG);
    // As with a tag, the compact bit served compile_block; index_create is told by its own
    // argument.
    b->options &= uint8_t(~kOptionCompact);
    if (aliased(b->key_code) || aliased(b->for_code)) talk(message_text(kMsgAliased));
    close_indexes_of(a.table, true);
    // From here on the earlier order is gone, even when the user then declines to overwrite the
    // file.
    set_master(n, nullptr);
    const std::string name = platform::add_default_extension(file, index_extension());
    if (tables::file_is_open(name)) {
        talk(error_message(err::FILE_IN_USE));
        return;
    }
    if (settings().safety && platform::file_exists(name) &&
        !console_ask(upper(name) + message_text(kMsgAlreadyExists), false))
        return;
    b->file_name = name;
    b->name = upper(platform::split_name(name).name);
    IndexBlock& made = index_create(n, std::move(b), compact);
    bool done = false;
    const int e = with_error_frame([&] { done = index_build(n, made); });
    if (e || !done) {
        // The name is copied first because erasing the list entry destroys the block, and `made`
        // with it. The file is closed while its number can still be read from the block, and
        // deleted last.
        const std::string doomed = made.file_name;
        auto& list = index_list(a.table);
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].get() == &made) {
                with_error_frame([&] { tables::file_close(list[i]->file); });
                list.erase(list.begin() + std::ptrdiff_t(i));
                break;
            }
        platform::delete_file(doomed);
        if (e) raise_error(e);
        return;
    }
    set_master(n, &made);
    tables::go_top(n);
}

// REINDEX: every index of the current table built again.
void reindex_table(int n) {
    WorkArea& a = tables::table_area(n);
    // A pending change to the current record is written first, so that the build reads the table
    // as it now stands.
    tables::flush_record(n);
    std::vector<int> emptied;  // the compound files cut and given a new directory
    for (auto& bp : index_list(a.table)) {
        IndexBlock& b = *bp;
        talk(message_text(kMsgReindexing) + b.file_name);
        if (!(b.options & kOptionTag)) {
            tables::file_truncate(b.file, 0);
        } else if (std::find(emptied.begin(), emptied.end(), b.file) == emptied.end()) {
            // Every tag of the file is written anew behind a new directory.
            emptied.push_back(b.file);
            tables::file_truncate(b.file, 0);
            compound_create(b.file);
        }
        compile_block(n, b, false, false);
        // create() comes after the file was cut and before index_build, which needs an empty index
        // to fill.
        b.tree->create();
        index_build(n, b);
    }
    tables::go_top(n);
}

void reindex(const uint8_t*) { reindex_table(tables::current_area()); tables::current_table_area(); }

// SEEK expression
void seek_verb(const uint8_t* line) {
    const ClauseReader& r = interp::interpreter().reader(line);
    const uint8_t* code = r.expression(0);
    if (!code) raise_error(err::SYNTAX_ERROR);
    // The clause's start and length give the end of the code, so the walk stays inside the clause.
    const std::size_t len = expression_code_length(code, r.clause(0) + r.length(0));
    const int n = tables::current_area();
    tables::current_table_area();
    const expr::Value v = expr::evaluator().evaluate_kept(code, len);
    if (!seek_value(n, v)) talk(message_text(kMsgNoFind));
}

// FIND text
void find_verb(const uint8_t* line) {
    const ClauseReader& r = interp::interpreter().reader(line);
    std::string text(r.has(0) ? platform::trim(r.text(0)) : std::string_view());
    // One pair of equal quotes is taken off: 'Smith' is sought as Smith, while "Smith with no
    // closing quote keeps its mark. The size test keeps a lone quote from counting as both ends.
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
        text = text.substr(1, text.size() - 2);
    const int n = tables::current_area();
    tables::current_table_area();
    // The text is sought as a string, even when it looks like a number.
    if (!seek_value(n, expr::Value::string(text))) talk(message_text(kMsgNoFind));
}

// The area of an optional work-area argument.
int area_argument(expr::CallArgs& a, int i) {
    // `i` counts from 0; a missing argument means the current area.
    return a.count() > i ? tables::area_of(a[i]) : tables::current_area();
}

// The index of the n-th place of an area's list (1-based), nullptr none.
IndexBlock* nth(int n, int k) {
    // An area that is not in use, or a place below 1 or past the end of the list, gives nullptr,
    // which KEY turns into an empty string.
    const WorkArea& a = area(n);
    if (!a.in_use) return nullptr;
    auto& list = index_list(a.table);
    if (k < 1 || k > int(list.size())) return nullptr;
    return list[std::size_t(k - 1)].get();
}

void add_functions(Module& m) {
    m.functions.add("KEY", [](expr::CallArgs& a) {
        IndexBlock* b = nullptr;
        // A numeric first argument is a place in the list and the area comes second; otherwise the
        // first argument is the area and its master index is meant. KEY(2) is thus the second
        // index of the current area, not the master of area 2.
        if (a.count() > 0 && a[0].is_numeric()) b = nth(area_argument(a, 1), int(a[0].as_double()));
        else b = master_of(area_argument(a, 0));
        a.set_string(b ? b->key_text : std::string());
    });
    m.functions.add("ORDER", [](expr::CallArgs& a) {
        const int n = area_argument(a, 0);
        IndexBlock* b = area(n).in_use ? master_of(n) : nullptr;
        // A second argument that is a number other than 0 asks for the file name instead of the
        // index name.
        const bool path = a.count() > 1 && a[1].is_numeric() && a[1].as_double() != 0;
        a.set_string(b ? (path ? upper(b->file_name) : b->name) : std::string());
    });
    m.functions.add("NDX", [](expr::CallArgs& a) {
        const int n = area_argument(a, 1);
        const int k = a.count() > 0 ? int(a[0].as_double()) : 1;
        int count = 0;
        std::string name;
        // Tags are passed over without being counted: with a tag, A.IDX and B.IDX in the list,
        // NDX(2) gives B.IDX. The result stays empty when there are fewer files than asked for.
        if (area(n).in_use)
            for (auto& b : index_list(area(n).table))
                if (!(b->options & kOptionTag) && ++count == k) name = upper(b->file_name);
        a.set_string(name);
    });
    m.functions.add("SEEK", [](expr::CallArgs& a) {
        const int n = area_argument(a, 1);
        tables::table_area(n);
        a.result().set_logical(seek_value(n, expr::Value(a[0])));
    });
}

}  // namespace

const Module& indexes_module() {
    // The module is built on the first call and the same object is returned afterwards.
    static const Module m = [] {
        Module m;
        m.name = "indexes";
        // INDEX, REINDEX and FIND get the rest of the line as plain text and scan it themselves,
        // whereas SEEK gets a compiled expression.
        VerbTemplate rest{make_template({kClauseRestText}), 0};
        m.verbs.push_back({verb::INDEX, index_on, nullptr, rest});
        // DELETE and COPY have other forms as well, so these two entries carry a form test that
        // picks out the index lines.
        m.verbs.push_back({verb::DELETE, delete_tag, delete_tag_form});
        m.verbs.push_back({verb::COPY, copy_index_verb, copy_index_form});
        m.verbs.push_back({verb::REINDEX, reindex, nullptr, rest});
        m.verbs.push_back({verb::FIND, find_verb, nullptr, rest});
        m.verbs.push_back({verb::SEEK, seek_verb, nullptr, VerbTemplate{make_template({kClauseExpression}), 1}});
        m.set_keywords.push_back({set_keyword::INDEXES, set_index});
        m.set_keywords.push_back({set_keyword::ORDER, set_order});
        add_functions(m);
        m.start = [] {
            // install_hooks runs first, so the three assignments after it stand whatever it has
            // put in those places.
            install_hooks();
            tables::index_hooks().use_index = use_index;
            tables::index_hooks().use_order = use_order;
            tables::records_index_hooks().reindex = reindex_table;
        };
        add_compact(m);
        return m;
    }();
    return m;
}

}  // namespace tarnic::indexes
