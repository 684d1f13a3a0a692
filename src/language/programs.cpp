#include "language/programs.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "expr/opcodes.h"
#include "language/clause_codes.h"
#include "language/clauses.h"
#include "language/compiler.h"
#include "language/errors.h"
#include "language/keywords.h"
#include "language/language_state.h"
#include "language/macros.h"
#include "language/variables.h"
#include "language/verbs.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/paths.h"
#include "startup/format.h"
#include "startup/resources.h"
#include "startup/settings.h"

namespace tarnic::prog {

namespace {

// Structure kinds: the opening verb code (DO WHILE and DO CASE by their
// head keyword).
enum Kind : uint8_t {
    kIf = verb::IF, kElse = verb::ELSE, kWhile = clause::WHILE, kCase = verb::CASE, kScan = verb::SCAN,
    kFor = verb::FOR, kPrintjob = verb::PRINTJOB,
};

using platform::get16;
using platform::get32;
using platform::put16;
using platform::put32;
using platform::set16;
using platform::set32;

using platform::upper_ascii;

// The object-code cipher: a keystream from the key material, restarted
// for every block of 1024 bytes. The magic (offsets 0 and 1) and the key
// material (offsets 22 to 37) stay plain.
void cipher(std::vector<uint8_t>& data, std::size_t begin, std::size_t end, const uint8_t key[16]) {
    uint32_t base = 2166136261u;
    for (int i = 0; i < 16; ++i) base = (base ^ key[i]) * 16777619u;
    for (std::size_t block = begin / 1024; block * 1024 < end; ++block) {
        uint32_t x = base ^ uint32_t(block * 0x9E3779B9u);
        if (!x) x = 1;
        for (std::size_t i = 0; i < 1024; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            std::size_t p = block * 1024 + i;
            if (p < begin || p >= end || p >= data.size()) continue;
            if (p < 2 || (p >= 22 && p < 38)) continue;
            data[p] ^= uint8_t(x >> 24);
        }
    }
}

bool inside_quotes(std::string_view s) {
    char open = 0;
    for (char c : s) {
        if (open) {
            if (c == open) open = 0;
        } else if (c == '"' || c == '\'') {
            open = c;
        }
    }
    return open != 0;
}

// ---------------------------------------------------------------------------
// The compile context.

struct Entry {
    uint8_t kind;
    uint32_t slot;  // code offset of the FE that the patch replaces
};

struct Compile {
    const CompileOptions& opt;
    CompileCounters counters;
    std::vector<uint8_t> file;  // the object file being built
    std::vector<uint8_t> code;
    std::vector<std::string> name_list;
    std::unordered_map<std::string, uint16_t> name_index;
    std::vector<Entry> stack;
    std::vector<uint8_t> proc_table;
    std::vector<uint8_t> line_records;
    uint16_t procedure = 0;
    std::string log;
    CompileState state;

    explicit Compile(const CompileOptions& o) : opt(o) {}

    uint16_t local_name(std::string_view name) {
        std::string key = vars::normal_name(name);
        auto it = name_index.find(key);
        if (it != name_index.end()) return it->second;
        if (name_list.size() >= 65535) raise_error(err::TOO_MANY_NAMES_USED);
        uint16_t i = uint16_t(name_list.size());
        name_list.push_back(key);
        name_index.emplace(std::move(key), i);
        return i;
    }

    void report(int error, const std::string& source, int line) {
        ++counters.errors;
        if (!opt.log_errors) return;
        log += source;
        log += "\r\n";
        log += format_message(message_text(msg_id(19, 19)), {line});
        log += error_message(error);
        log += "\r\n";
    }

    void patch(uint32_t slot, uint32_t target) {
        code[slot] = 0xF9;
        code[slot + 1] = 0x05;
        set16(&code[slot + 2], target);
        code[slot + 4] = kEndOfLine;
    }

    void end_procedure(int line) {
        if (!stack.empty()) {
            uint8_t k = stack.back().kind;
            report(k == kCase                 ? err::MISMATCHED_CASE_STRUCTURE
                   : (k == kIf || k == kElse) ? err::IF_ELSE_ENDIF_MISMATCH
                                              : err::NESTING_ERROR,
                   std::string(), line);
            stack.clear();
        }
        put16(code, 3);
        code.push_back(verb::RETURN_IMPLICIT);
        put16(file, uint32_t(code.size()));
        file.insert(file.end(), code.begin(), code.end());
        put16(file, uint32_t(name_list.size()));
        for (const std::string& n : name_list) {
            std::string padded = n.substr(0, 10);
            padded.resize(10, '\0');
            file.insert(file.end(), padded.begin(), padded.end());
        }
        counters.bytes += long(code.size());
        ++counters.procedures;
        code.clear();
        name_list.clear();
        name_index.clear();
    }

    void start_procedure(std::string_view clause_text) {
        std::string name = upper_ascii(clause_text);
        std::size_t cut = name.find_first_of(" \t.,(");
        if (cut != std::string::npos) name.resize(cut);
        name.resize(std::min<std::size_t>(name.size(), 10));
        std::string entry = name;
        entry.resize(11, '\0');
        proc_table.insert(proc_table.end(), entry.begin(), entry.end());
        put32(proc_table, uint32_t(file.size()));
        ++procedure;
    }

    // Structure checking before a line is appended at `offset`; `slot` is
    // the code offset of the line's first slot.
    void check_structure(const uint8_t* line, uint32_t offset, uint32_t slot, const std::string& source, int ln) {
        auto push = [&](uint8_t kind, uint32_t s) {
            if (stack.size() >= std::size_t(kMaxStructures)) {
                report(err::STRUCTURE_NESTING_TOO_DEEP, source, ln);
                return;
            }
            stack.push_back({kind, s});
        };
        auto top_is = [&](std::initializer_list<uint8_t> kinds) {
            if (stack.empty()) return false;
            for (uint8_t k : kinds)
                if (stack.back().kind == k) return true;
            return false;
        };
        switch (line[0]) {
            case verb::IF: push(kIf, slot); break;
            case verb::ELSE:
                if (!top_is({kIf})) return report(err::IF_ELSE_ENDIF_MISMATCH, source, ln);
                patch(stack.back().slot, offset);
                stack.pop_back();
                push(kElse, slot);
                break;
            case verb::ENDIF:
                if (!top_is({kIf, kElse})) return report(err::IF_ELSE_ENDIF_MISMATCH, source, ln);
                patch(stack.back().slot, offset);
                stack.pop_back();
                break;
            case verb::DO:
                if (line[1] == low_while()) {
                    push(kWhile, slot);
                } else if (line[1] == low_case()) {
                    if (stack.size() + 2 > std::size_t(kMaxStructures))
                        return report(err::STRUCTURE_NESTING_TOO_DEEP, source, ln);
                    push(kCase, slot + 4);
                    push(kCase, slot);
                }
                break;
            case verb::ENDDO:
                if (!top_is({kWhile})) return report(err::NESTING_ERROR, source, ln);
                patch(stack.back().slot, offset);
                stack.pop_back();
                break;
            case verb::CASE:
            case verb::OTHERWISE:
                if (!top_is({kCase})) return report(err::MISMATCHED_CASE_STRUCTURE, source, ln);
                patch(stack.back().slot, offset);
                stack.pop_back();
                push(kCase, slot);
                break;
            case verb::ENDCASE:
                if (!top_is({kCase}) || stack.size() < 2 || stack[stack.size() - 2].kind != kCase)
                    return report(err::MISMATCHED_CASE_STRUCTURE, source, ln);
                patch(stack.back().slot, offset);
                stack.pop_back();
                patch(stack.back().slot, offset);
                stack.pop_back();
                break;
            case verb::SCAN: push(kScan, slot); break;
            case verb::ENDSCAN:
                if (!top_is({kScan})) return report(err::NESTING_ERROR, source, ln);
                patch(stack.back().slot, offset);
                stack.pop_back();
                break;
            case verb::FOR: push(kFor, slot); break;
            case verb::ENDFOR:
                if (!top_is({kFor})) return report(err::NESTING_ERROR, source, ln);
                patch(stack.back().slot, offset);
                stack.pop_back();
                break;
            case verb::PRINTJOB:
                for (const Entry& e : stack)
                    if (e.kind == kPrintjob) return report(err::PRINTJOB_NESTED, source, ln);
                push(kPrintjob, slot);
                break;
            case verb::ENDPRINTJOB:
                if (!top_is({kPrintjob})) return report(err::NO_PREVIOUS_PRINTJOB, source, ln);
                patch(stack.back().slot, offset);
                stack.pop_back();
                break;
            default: break;
        }
    }

    static uint8_t low_while() { return 0x2B; }
    static uint8_t low_case() { return 0xC9; }

    // Appends a compiled line (verb ... FE) with its slots.
    void append(const std::vector<uint8_t>& compiled, const std::string& source, int ln) {
        int slots = slot_count_of(compiled.data());
        std::size_t stored = compiled.size() + std::size_t(slots) * 4;
        if (stored > kMaxStoredLine) return report(err::LINE_CODE_TOO_LONG, source, ln);
        if (code.size() + 2 + stored + 3 >= kMaxProcedureCode) raise_error(err::PROGRAM_TOO_LARGE);
        uint32_t offset = uint32_t(code.size());
        put16(code, uint32_t(2 + stored));
        code.insert(code.end(), compiled.begin(), compiled.end());
        uint32_t slot = uint32_t(code.size() - 1);  // the FE
        code.insert(code.end(), std::size_t(slots) * 4, 0);
        check_structure(compiled.data(), offset, slot, source, ln);
    }
};

// A macro line: verb 1 and the text from its first non-blank character.
std::vector<uint8_t> macro_line(std::string_view text) {
    ByteSink out;
    out.put(verb::MACRO_LINE);
    std::size_t b = text.find_first_not_of(" \t");
    text = b == std::string_view::npos ? std::string_view() : text.substr(b);
    if (text.size() > 1022) text = text.substr(0, 1022);
    out.text(text);
    out.put(kEndOfLine);
    return out.bytes();
}

// The expression code that substitutes and evaluates `text` each time.
void macro_condition(ByteSink& out, std::string_view text, uint16_t macro_name) {
    out.put(expr::kXBegin);
    out.put(expr::kXOpenFrame);
    out.put(expr::kXString);
    out.put16(uint16_t(text.size()));
    out.append(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    out.put(expr::kXCall);
    out.put16(macro_name);
    out.put(expr::kXEnd);
}

// Structure lines written with a macro keep their structure: IF &c,
// CASE &c, DO WHILE &c, SCAN FOR &c and SCAN WHILE &c become the
// structure's line with a condition that substitutes the text when it is
// tested. Returns false for other lines.
bool macro_structure(std::string_view text, Compile& c, std::vector<uint8_t>& out) {
    Scanner sc(text);
    const Token& t = sc.look();
    if (t.kind != kTokWord) return false;
    std::string verb(t.view());
    sc.consume();
    auto rest_after = [&](std::size_t pos) {
        std::string_view r = text.substr(std::min(pos, text.size()));
        std::size_t b = r.find_first_not_of(" \t");
        if (b == std::string_view::npos) return std::string_view();
        r = r.substr(b);
        while (!r.empty() && (r.back() == ' ' || r.back() == '\t' || r.back() == '\r')) r.remove_suffix(1);
        return r;
    };
    ByteSink b;
    uint8_t code = lookup_verb(verb);
    std::string_view cond;
    if (code == verb::IF || code == verb::CASE) {
        cond = rest_after(t.position);
        if (cond.empty()) return false;
        b.put(code);
        macro_condition(b, cond, c.local_name(vars::kMacroFunction));
    } else if (code == verb::DO || code == verb::SCAN) {
        const Token& w = sc.look();
        if (w.kind != kTokWord) return false;
        std::string word(w.view());
        bool is_while = word == "WHILE";
        bool is_for = word == "FOR";
        if (code == verb::DO && !is_while) return false;
        if (code == verb::SCAN && !is_while && !is_for) return false;
        cond = rest_after(w.position);
        if (cond.empty()) return false;
        b.put(code);
        b.put(is_while ? 0x2B : 0x13);
        macro_condition(b, cond, c.local_name(vars::kMacroFunction));
    } else {
        return false;
    }
    b.put(kEndOfLine);
    out = b.bytes();
    return true;
}

}  // namespace

int slot_count_of(const uint8_t* line) {
    switch (line[0]) {
        case verb::IF: case verb::ELSE: case verb::CASE: case verb::OTHERWISE: case verb::FOR:
        case verb::SCAN: case verb::PRINTJOB: return 1;
        case verb::DO: return line[1] == 0x2B ? 1 : line[1] == 0xC9 ? 2 : 0;
        default: return 0;
    }
}

CompileCounters compile_file(const CompileOptions& opt) {
    std::string source;
    if (!platform::read_whole_file(opt.source, source)) raise_error(err::CANNOT_OPEN_FILE);
    int out_fd = platform::open_file(opt.object, platform::Access::Write, platform::kOpenCreate);
    if (out_fd < 0) raise_error(err::CANNOT_CREATE_FILE);
    std::string log_name = platform::force_extension(opt.source, "ERR");

    Compile c(opt);
    auto& resolver = vars::program_names();
    auto saved_local = resolver.local_names;
    resolver.local_names = [&c](std::string_view n) { return c.local_name(n); };
    uint8_t key[16] = {};
    if (opt.encrypt) {
        platform::random_bytes(key, sizeof key);
    }
    bool finished = false;
    try {
        c.file.assign(kHeaderBytes, 0);
        // Physical lines.
        std::vector<std::pair<std::size_t, std::string>> physical;  // offset, text
        for (std::size_t pos = 0; pos < source.size();) {
            std::size_t lf = source.find('\n', pos);
            std::size_t end = lf == std::string::npos ? source.size() : lf;
            std::size_t take = std::min<std::size_t>(end - pos, 1023);
            std::string line = source.substr(pos, take);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            physical.emplace_back(pos, std::move(line));
            pos = lf == std::string::npos ? source.size() : lf + 1;
        }
        int line_no = 0;
        for (std::size_t i = 0; i < physical.size();) {
            auto record = [&](std::size_t offset) {
                if (opt.nodebug) return;
                put16(c.line_records, c.procedure);
                put16(c.line_records, uint32_t(c.code.size()));
                put32(c.line_records, uint32_t(offset));
            };
            std::string text = physical[i].second;
            std::size_t b = text.find_first_not_of(" \t");
            text = b == std::string::npos ? std::string() : text.substr(b);
            record(physical[i].first);
            ++i;
            int first_line = ++line_no;
            if (!c.state.text_mode) {
                for (;;) {
                    std::size_t last = text.find_last_not_of(" \t");
                    if (last == std::string::npos || text[last] != ';' || i >= physical.size() || text.size() >= 1024)
                        break;
                    std::string head = text.substr(0, last);
                    bool quoted = inside_quotes(head);
                    std::string next = physical[i].second;
                    if (!quoted) {
                        std::size_t nb = next.find_first_not_of(" \t");
                        if (nb == std::string::npos) next.clear();
                        else if (nb >= 2) next = next.substr(nb - 1);
                    }
                    record(physical[i].first);
                    ++i;
                    ++line_no;
                    text = head + next;
                    if (text.size() > 1023) text.resize(1023);
                }
            }
            ++c.counters.lines;
            // A line that begins with "*", or NOTE and a blank, is dropped.
            if (!c.state.text_mode) {
                if (!text.empty() && text[0] == '*') continue;
                std::string head = upper_ascii(text.substr(0, 5));
                if (head.size() >= 4 && head.compare(0, 4, "NOTE") == 0 &&
                    (head.size() == 4 || head[4] == ' ' || head[4] == '\t'))
                    continue;
            }
            std::string probe = text;
            std::vector<uint8_t> compiled;
            if (needs_macro_substitution(probe, c.state.text_mode)) {
                if (!macro_structure(probe, c, compiled)) compiled = macro_line(probe);
            } else {
                ByteSink out;
                int r = compile_line(text, out, c.state);
                if (r < 0) {
                    c.report(-r, text, first_line);
                    compiled = macro_line(text);
                } else {
                    compiled = out.bytes();
                }
            }
            if (compiled.empty()) continue;
            uint8_t verb = compiled[0];
            if (verb == verb::NOTE) continue;
            if (verb == verb::PROCEDURE || verb == verb::FUNCTION) {
                c.end_procedure(first_line);
                ClauseReader r(compiled.data(), compiled.size());
                c.start_procedure(r.has(0) ? r.text(0) : std::string_view());
                continue;
            }
            c.append(compiled, text, first_line);
        }
        c.end_procedure(line_no);
        // The procedure table, the line records and the header.
        uint32_t table = uint32_t(c.file.size());
        c.file.insert(c.file.end(), c.proc_table.begin(), c.proc_table.end());
        uint32_t records = opt.nodebug ? 0 : uint32_t(c.file.size());
        uint32_t record_count = opt.nodebug ? 0 : uint32_t(c.line_records.size() / kLineRecordBytes);
        c.file.insert(c.file.end(), c.line_records.begin(), c.line_records.end());
        uint8_t* h = c.file.data();
        h[0] = 0xFE;
        h[1] = opt.encrypt ? 0x2A : 0x2B;
        set16(h + 2, kObjectVersion);
        set16(h + 4, uint32_t(c.proc_table.size() / kProcEntryBytes));
        set32(h + 6, table);
        set32(h + 10, records);
        set32(h + 14, record_count);
        set32(h + 18, 0);
        if (opt.encrypt) {
            std::memcpy(h + 22, key, 16);
            cipher(c.file, 0, records ? records : c.file.size(), key);
        }
        if (platform::write_file(out_fd, c.file.data(), c.file.size()) != int64_t(c.file.size()))
            raise_error(err::CANNOT_CREATE_FILE);
        // A close that fails may have lost what was written.
        bool closed = platform::close_file(out_fd);
        out_fd = -1;
        if (!closed) raise_error(err::CANNOT_CREATE_FILE);
        finished = true;
    } catch (...) {
        resolver.local_names = saved_local;
        if (out_fd >= 0) platform::close_file(out_fd);
        if (!finished) platform::delete_file(opt.object);
        drop_cached_object(opt.object);
        throw;
    }
    resolver.local_names = saved_local;
    drop_cached_object(opt.object);
    if (opt.log_errors) {
        if (c.log.empty()) {
            platform::delete_file(log_name);
        } else {
            // A log that cannot be written in full is not left behind, and
            // the compile says so.
            if (!platform::write_whole_file(log_name, c.log)) {
                platform::delete_file(log_name);
                raise_error(err::CANNOT_CREATE_FILE);
            }
        }
    }
    return c.counters;
}

// ---------------------------------------------------------------------------
// The loader.

namespace {

using Cache = ProgramCache;
Cache& cache();

// Idle code is what a purge pass may free: it is read again from the
// object file when next run.
void visit_for_purge() {
    cache().each_procedure([](Procedure& q) {
        if (q.block && !q.running && q.generation == mem::memory_generation() && mem::handle_age(q.block))
            q.unload();
    });
}

Cache& cache() {
    Cache& c = language_state().programs;
    if (!c.purge_client)
        c.purge_client = mem::register_purge_client({visit_for_purge, [] { return cached_code_bytes(); }});
    return c;
}

std::string host_key(std::string_view dos) {
    auto p = platform::try_resolve_path(dos);
    return p ? *p : upper_ascii(dos);
}

[[noreturn]] void damaged() { raise_error(err::NOT_OBJECT_FILE); }

// Rewrites the name operands of expression code from the procedure's own
// list to the name table.
void relocate_expression(uint8_t* p, std::size_t n, const std::vector<uint16_t>& map) {
    std::size_t pos = 1;  // after FC
    while (pos < n) {
        uint8_t op = p[pos];
        if (op == expr::kXEnd) return;
        std::size_t size = expr::item_size(p, pos, n);
        if (!size) damaged();
        if (op == expr::kXName || op == expr::kXCall || op == expr::kXAliasField) {
            uint16_t local = get16(p + pos + 1);
            if (local >= map.size()) damaged();
            set16(p + pos + 1, map[local]);
        }
        pos += size;
    }
    damaged();
}

void relocate_line(uint8_t* line, std::size_t n, const std::vector<uint16_t>& map) {
    ClauseReader r(line, n);
    for (std::size_t i = 0; i < r.positions(); ++i) {
        if (!r.has(i)) continue;
        uint8_t* q = const_cast<uint8_t*>(r.clause(i));
        uint8_t* e = q + r.length(i);
        if (r.kind(i) == kClauseSetWord || r.kind(i) == kClauseRecordFlag) continue;
        while (q < e) {
            if (*q == kTextLeader) {
                if (q + 3 > e) damaged();
                q += 3 + get16(q + 1);
            } else if (*q == kExprStart) {
                std::size_t len = expression_code_length(q, e);
                if (!len) damaged();
                relocate_expression(q, len, map);
                q += len;
            } else {
                ++q;
            }
        }
    }
}

// The verb a jump slot of `verb` may lead to.
bool valid_target(uint8_t from, int slot, uint8_t to) {
    switch (from) {
        case verb::IF: return to == verb::ELSE || to == verb::ENDIF;
        case verb::ELSE: return to == verb::ENDIF;
        case verb::DO:
            if (slot == 1) return to == verb::ENDCASE;
            return to == verb::ENDDO || to == verb::CASE || to == verb::OTHERWISE || to == verb::ENDCASE;
        case verb::CASE: case verb::OTHERWISE:
            return to == verb::CASE || to == verb::OTHERWISE || to == verb::ENDCASE;
        case verb::FOR: return to == verb::ENDFOR;
        case verb::SCAN: return to == verb::ENDSCAN;
        case verb::PRINTJOB: return to == verb::ENDPRINTJOB;
        default: return false;
    }
}

// Checks the stored lines of a procedure: lengths, verbs, line ends and
// jump offsets. A damaged file is error 309.
void validate(Procedure& p, const std::vector<uint8_t>& code) {
    p.lines.clear();
    std::size_t pos = 0;
    while (pos < code.size()) {
        if (pos + 3 > code.size()) damaged();
        uint16_t len = get16(&code[pos]);
        if (len < 3 || pos + len > code.size() || len > kMaxStoredLine + 2) damaged();
        uint8_t verb = code[pos + 2];
        if (verb == 0 || verb >= kVerbCodes) damaged();
        p.lines.push_back(uint32_t(pos));
        pos += len;
    }
    if (p.lines.empty()) damaged();
    uint32_t last = p.lines.back();
    if (get16(&code[last]) != 3 || code[last + 2] != verb::RETURN_IMPLICIT) damaged();
    for (uint32_t off : p.lines) {
        uint16_t len = get16(&code[off]);
        const uint8_t* line = &code[off + 2];
        if (line[0] == verb::RETURN_IMPLICIT) continue;
        int slots = len >= 4 ? slot_count_of(line) : 0;
        std::size_t body = len - 2 - std::size_t(slots) * 4;
        if (body < 2 || line[body - 1] != kEndOfLine) {
            // A patched slot moved the end byte: the last slot ends the line.
            if (!(slots && line[len - 3] == kEndOfLine)) damaged();
        }
        for (int s = 0; s < slots; ++s) {
            const uint8_t* slot = line + body - 1 + 4 * s;
            if (slot[0] == 0xF9 && slot[1] == 0x05) {
                uint16_t target = get16(slot + 2);
                if (target <= off || !std::binary_search(p.lines.begin(), p.lines.end(), uint32_t(target)))
                    damaged();
                if (!valid_target(line[0], s, code[target + 2])) damaged();
            }
        }
    }
}

ProgramPtr read_program(const std::string& name, const std::string& object, const std::string& source,
                        bool may_recompile);

bool exists(const std::string& dos) { return !dos.empty() && platform::file_exists(dos); }

std::string along_path(const std::string& name) {
    auto f = platform::find_on_path(name, settings().path);
    return f ? *f : std::string();
}

}  // namespace

ProgramCache::~ProgramCache() {
    if (purge_client) mem::unregister_purge_client(purge_client);
}

int Program::find(std::string_view n) const {
    auto it = by_name.find(vars::normal_name(n));
    return it == by_name.end() ? -1 : it->second;
}

Procedure::Procedure(Procedure&& o) noexcept
    : name(std::move(o.name)),
      offset(o.offset),
      loaded(std::exchange(o.loaded, false)),
      block(std::exchange(o.block, nullptr)),
      length(o.length),
      generation(o.generation),
      lines(std::move(o.lines)) {}

Procedure::~Procedure() {
    lock.reset();
    unload();
}

void Procedure::unload() {
    if (block && generation == mem::memory_generation() && mem::memory_ready()) mem::handle_free(block);
    block = nullptr;
    loaded = false;
    length = 0;
    lines.clear();
    readers.clear();
    readers_base = nullptr;
}

CodeLock::CodeLock(Procedure& p) : p_(&p) {
    if (p.running++ == 0) p.lock.emplace(p.block);
}

void CodeLock::release() {
    if (!p_) return;
    if (--p_->running == 0) {
        if (p_->generation == mem::memory_generation()) p_->lock.reset();
        else {
            p_->lock->forget();
            p_->lock.reset();
        }
    }
    p_ = nullptr;
}

uint32_t cached_code_bytes() {
    uint32_t total = 0;
    cache().each_procedure([&](Procedure& q) {
        if (q.block && q.generation == mem::memory_generation()) total += q.length;
    });
    return total;
}

Procedure& Program::procedure(int number) {
    Procedure& p = procedures.at(std::size_t(number));
    if (p.loaded && p.block && p.generation == mem::memory_generation()) return p;
    p.block = nullptr;  // a block of an arena that is gone
    p.unload();
    std::string bytes;
    if (!platform::read_whole_file(object, bytes)) raise_error(err::CANNOT_OPEN_FILE);
    std::vector<uint8_t> data(bytes.begin(), bytes.end());
    std::size_t end = line_records ? line_records : data.size();
    if (encrypted) cipher(data, 0, std::min(end, data.size()), key);
    std::size_t pos = p.offset;
    if (pos + 2 > data.size()) damaged();
    uint16_t len = get16(&data[pos]);
    pos += 2;
    if (pos + len + 2 > data.size()) damaged();
    std::vector<uint8_t> code(data.begin() + long(pos), data.begin() + long(pos + len));
    pos += len;
    uint16_t count = get16(&data[pos]);
    pos += 2;
    if (pos + std::size_t(count) * 10 > data.size()) damaged();
    std::vector<uint16_t> map(count);
    for (uint16_t i = 0; i < count; ++i) {
        const char* n = reinterpret_cast<const char*>(&data[pos + std::size_t(i) * 10]);
        map[i] = vars::names().intern(std::string(n, strnlen(n, 10)));
    }
    validate(p, code);
    for (uint32_t off : p.lines) {
        uint16_t l = get16(&code[off]);
        relocate_line(&code[off + 2], l - 2, map);
    }
    // The block may purge other idle code, never this procedure's.
    mem::Handle h = mem::handle_alloc(uint32_t(code.size()), mem::kOwnerCode);
    if (!h) {
        p.lines.clear();
        raise_error(err::INSUFFICIENT_MEMORY);
    }
    std::memcpy(mem::handle_deref(h), code.data(), code.size());
    p.block = h;
    p.length = uint32_t(code.size());
    p.generation = mem::memory_generation();
    p.loaded = true;
    return p;
}

namespace {

ProgramPtr read_program(const std::string& name, const std::string& object, const std::string& source,
                        bool may_recompile) {
    std::string bytes;
    if (!platform::read_whole_file(object, bytes)) raise_error(err::FILE_DOES_NOT_EXIST);
    std::vector<uint8_t> data(bytes.begin(), bytes.end());
    if (data.size() < kHeaderBytes || data[0] != 0xFE || (data[1] != 0x2B && data[1] != 0x2A))
        raise_error(err::NOT_OBJECT_FILE);
    auto prog = std::make_shared<Program>();
    prog->name = name;
    prog->object = object;
    prog->encrypted = data[1] == 0x2A;
    if (prog->encrypted) {
        std::memcpy(prog->key, &data[22], 16);
        cipher(data, 0, kHeaderBytes, prog->key);
    }
    if (get16(&data[2]) != kObjectVersion) {
        if (may_recompile && exists(source)) {
            CompileOptions o;
            o.source = source;
            o.object = object;
            o.log_errors = settings().logerrors;
            compile_file(o);
            return read_program(name, object, source, false);
        }
        raise_error(err::NOT_OBJECT_FILE);
    }
    uint16_t procs = get16(&data[4]);
    uint32_t table = get32(&data[6]);
    prog->line_records = get32(&data[10]);
    prog->line_count = get32(&data[14]) & 0xFFFF;
    if (prog->encrypted) {
        std::size_t end = prog->line_records ? prog->line_records : data.size();
        std::vector<uint8_t> plain(bytes.begin(), bytes.end());
        cipher(plain, 0, std::min(end, plain.size()), prog->key);
        data = std::move(plain);
    }
    if (table > data.size() || std::size_t(procs) * kProcEntryBytes > data.size() - table)
        raise_error(err::NOT_OBJECT_FILE);
    if (procs + 1 > kMaxProcedures) raise_error(err::TOO_MANY_PROCEDURES);
    Procedure main;
    main.name = name.substr(0, 10);
    main.offset = kHeaderBytes;
    prog->by_name[vars::normal_name(main.name)] = 0;
    prog->procedures.push_back(std::move(main));
    for (uint16_t i = 0; i < procs; ++i) {
        const uint8_t* e = &data[table + std::size_t(i) * kProcEntryBytes];
        Procedure p;
        p.name = std::string(reinterpret_cast<const char*>(e), strnlen(reinterpret_cast<const char*>(e), 11));
        p.offset = get32(e + 11);
        if (p.offset < kHeaderBytes || p.offset >= table) raise_error(err::NOT_OBJECT_FILE);
        prog->by_name[vars::normal_name(p.name)] = int(prog->procedures.size());
        prog->procedures.push_back(std::move(p));
    }
    return prog;
}

}  // namespace

ProgramPtr cached_program(std::string_view name) {
    std::string n = vars::normal_name(name);
    for (const ProgramPtr& p : cache().programs)
        if (p->name == n) return p;
    return nullptr;
}

void drop_cached_object(std::string_view object) {
    std::string key = host_key(object);
    auto& v = cache().programs;
    v.erase(std::remove_if(v.begin(), v.end(), [&](const ProgramPtr& p) { return host_key(p->object) == key; }),
            v.end());
    if (cache().procedure_file && host_key(cache().procedure_file->object) == key) {
        // The procedure file stays open under its name; it is read again.
        std::string name = cache().procedure_file->object;
        cache().procedure_file.reset();
        try {
            cache().procedure_file = load_program(name);
        } catch (...) {
        }
    }
}

void clear_program_cache() {
    cache().programs.clear();
    cache().procedure_file.reset();
}

std::size_t cached_programs() { return cache().programs.size(); }

ProgramPtr load_program(std::string_view written) {
    platform::NameParts parts = platform::split_name(written);
    bool explicit_ext = !parts.ext.empty() && parts.ext != ".";
    std::string base_name = vars::normal_name(parts.name);
    if (ProgramPtr p = cached_program(base_name)) return p;
    platform::NameParts object_parts = parts;
    object_parts.ext = ".TQX";
    std::string object_written = platform::join_name(object_parts);
    platform::NameParts source_parts = parts;
    if (!explicit_ext || upper_ascii(parts.ext) == ".TQX") source_parts.ext = ".PRG";
    std::string source_written = platform::join_name(source_parts);

    std::string object = along_path(object_written);
    std::string source = along_path(source_written);
    if (!object.empty() && settings().development && !source.empty()) {
        auto so = platform::file_info(source), ob = platform::file_info(object);
        if (so && ob && so->modified > ob->modified) {
            CompileOptions o;
            o.source = source;
            o.object = object;
            o.log_errors = settings().logerrors;
            compile_file(o);
        }
    }
    if (object.empty()) {
        if (source.empty()) raise_error(err::FILE_DOES_NOT_EXIST);
        platform::NameParts sp = platform::split_name(source);
        sp.ext = ".TQX";
        object = platform::join_name(sp);
        CompileOptions o;
        o.source = source;
        o.object = object;
        o.log_errors = settings().logerrors;
        compile_file(o);
    }
    ProgramPtr p = read_program(base_name, object, source, true);
    cache().programs.push_back(p);
    return p;
}

void set_procedure_file(std::string_view name) {
    if (name.empty()) {
        cache().procedure_file.reset();
        return;
    }
    cache().procedure_file = load_program(name);
}

ProgramPtr procedure_file() { return cache().procedure_file; }

CompileCounters compile_files(std::string_view skeleton, bool encrypt, bool nodebug, int* files) {
    std::string pattern = platform::add_default_extension(skeleton, "PRG");
    platform::FileFinder finder;
    if (!finder.first(pattern)) {
        std::string found = along_path(pattern);
        if (found.empty() || !finder.first(found)) raise_error(err::FILE_DOES_NOT_EXIST);
    }
    CompileCounters total;
    int count = 0;
    do {
        std::string src = finder.directory() + finder.current().name;
        CompileOptions o;
        o.source = src;
        o.object = platform::force_extension(src, "TQX");
        o.log_errors = settings().logerrors;
        o.encrypt = encrypt;
        o.nodebug = nodebug;
        CompileCounters c = compile_file(o);
        total.errors += c.errors;
        total.lines += c.lines;
        total.procedures += c.procedures;
        total.bytes += c.bytes;
        ++count;
    } while (finder.next());
    if (files) *files = count;
    return total;
}

}  // namespace tarnic::prog
