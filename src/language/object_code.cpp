#include "language/object_code.h"

#include <algorithm>
#include <cstring>

#include "expr/opcodes.h"
#include "language/clauses.h"
#include "language/errors.h"
#include "language/keywords.h"
#include "language/variables.h"
#include "language/verbs.h"
#include "platform/files.h"

namespace tarnic::prog {

namespace {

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
    p.jumps.assign(p.lines.size() * 2, Procedure::kNoJump);
    for (std::size_t index = 0; index < p.lines.size(); ++index) {
        const uint32_t off = p.lines[index];
        uint16_t len = get16(&code[off]);
        const uint8_t* line = &code[off + 2];
        if (line[0] == verb::RETURN_IMPLICIT) continue;
        const std::size_t size = len - 2u;  // the line's bytes, verb first
        const int slots = size >= 2 ? slot_count_of(line) : 0;
        // The verb and the end byte come before the slots' bytes.
        if (size < 2 + std::size_t(slots) * 4) damaged();
        const std::size_t body = size - std::size_t(slots) * 4;
        // The slots are patched in order, each moving the end byte on by
        // four: it follows the last patched slot, and zeros follow it (a
        // structure left open at the end of a procedure keeps the slots
        // that were never patched).
        int patched = 0;
        while (patched < slots && line[body - 1 + 4 * patched] == 0xF9 && line[body + 4 * patched] == 0x05)
            ++patched;
        const std::size_t end = body - 1 + 4 * std::size_t(patched);
        if (line[end] != kEndOfLine) damaged();
        for (std::size_t i = end + 1; i < size; ++i)
            if (line[i] != 0) damaged();
        for (int s = 0; s < patched; ++s) {
            const uint16_t target = get16(line + body + 1 + 4 * s);
            auto at = std::lower_bound(p.lines.begin(), p.lines.end(), uint32_t(target));
            if (target <= off || at == p.lines.end() || *at != target) damaged();
            if (!valid_target(line[0], s, code[target + 2])) damaged();
            if (s < 2) p.jumps[index * 2 + std::size_t(s)] = uint32_t(at - p.lines.begin());
        }
    }
}

}  // namespace

void put_procedure_block(std::vector<uint8_t>& file, const std::vector<uint8_t>& code,
                         const std::vector<std::string>& names) {
    put16(file, uint32_t(code.size()));
    file.insert(file.end(), code.begin(), code.end());
    put16(file, uint32_t(names.size()));
    for (const std::string& n : names) {
        std::string padded = n.substr(0, 10);
        padded.resize(10, '\0');
        file.insert(file.end(), padded.begin(), padded.end());
    }
}

void put_procedure_entry(std::vector<uint8_t>& table, std::string_view name, uint32_t block_offset) {
    std::string entry(name);
    entry.resize(11, '\0');
    table.insert(table.end(), entry.begin(), entry.end());
    put32(table, block_offset);
}

void finish_object_file(std::vector<uint8_t>& file, const std::vector<uint8_t>& table_bytes,
                        const std::vector<uint8_t>& line_records, bool nodebug, bool encrypt,
                        const uint8_t key[16]) {
    uint32_t table = uint32_t(file.size());
    file.insert(file.end(), table_bytes.begin(), table_bytes.end());
    uint32_t records = nodebug ? 0 : uint32_t(file.size());
    uint32_t record_count = nodebug ? 0 : uint32_t(line_records.size() / kLineRecordBytes);
    file.insert(file.end(), line_records.begin(), line_records.end());
    uint8_t* h = file.data();
    h[0] = 0xFE;
    h[1] = encrypt ? 0x2A : 0x2B;
    set16(h + 2, kObjectVersion);
    set16(h + 4, uint32_t(table_bytes.size() / kProcEntryBytes));
    set32(h + 6, table);
    set32(h + 10, records);
    set32(h + 14, record_count);
    set32(h + 18, 0);
    if (encrypt) {
        std::memcpy(h + 22, key, 16);
        cipher(file, 0, records ? records : file.size(), key);
    }
}

ProgramCache::~ProgramCache() {
    if (purge_client) mem::unregister_purge_client(purge_client);
}

int Program::find(std::string_view n) const {
    auto it = by_name.find(vars::normal_name(n));
    return it == by_name.end() ? -1 : it->second;
}

int Program::find_name(uint16_t index) const {
    if (index < found_.size() && found_[index]) return found_[index] - 2;
    const std::string& text = vars::names().text(index);
    int n = text.find_first_of(".\\/:") == std::string::npos ? find(text) : -1;
    if (index >= found_.size()) found_.resize(std::size_t(index) + 64, 0);
    found_[index] = n + 2;
    return n;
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
        p.jumps.clear();
        raise_error(err::INSUFFICIENT_MEMORY);
    }
    std::memcpy(mem::handle_deref(h), code.data(), code.size());
    p.block = h;
    p.length = uint32_t(code.size());
    p.generation = mem::memory_generation();
    p.loaded = true;
    return p;
}

ProgramPtr read_object_file(const std::string& name, const std::string& object) {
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
    if (get16(&data[2]) != kObjectVersion) return nullptr;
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

}  // namespace tarnic::prog
