// The program compiler: turns a program file into an object code file,
// line by line, checking the structures and patching their jump slots;
// COMPILE of a file skeleton.
#include "language/programs.h"

#include <algorithm>
#include <cctype>


#include "expr/opcodes.h"
#include "language/clause_codes.h"
#include "language/clauses.h"
#include "language/compiler.h"
#include "language/errors.h"
#include "language/keywords.h"
#include "language/language_state.h"
#include "language/macros.h"
#include "language/object_code.h"
#include "language/variables.h"
#include "language/verbs.h"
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

using platform::upper_ascii;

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
        put_procedure_block(file, code, name_list);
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
        put_procedure_entry(proc_table, name, uint32_t(file.size()));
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
                if (line[1] == clause::byte_of(clause::WHILE)) {
                    push(kWhile, slot);
                } else if (line[1] == clause::byte_of(clause::CASE)) {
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
        b.put(is_while ? clause::byte_of(clause::WHILE) : clause::byte_of(clause::FOR));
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
        case verb::DO: return line[1] == clause::byte_of(clause::WHILE) ? 1 : line[1] == clause::byte_of(clause::CASE) ? 2 : 0;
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
            // The lines of a TEXT block keep their leading blanks.
            std::size_t b = text.find_first_not_of(" \t");
            if (!c.state.text_mode) text = b == std::string::npos ? std::string() : text.substr(b);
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
                // Only the text before a "&&" comment is compiled: a line
                // that is nothing but a comment is dropped like a NOTE.
                std::string_view code_text = std::string_view(probe).substr(0, probe.find('\n'));
                ByteSink out;
                int r = compile_line(code_text, out, c.state);
                if (r < 0) {
                    c.report(-r, text, first_line);
                    compiled = macro_line(code_text);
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
        finish_object_file(c.file, c.proc_table, c.line_records, opt.nodebug, opt.encrypt, key);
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
    if (c.counters.errors > 0 && language_state().compile_errors) language_state().compile_errors(c.log);
    return c.counters;
}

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
