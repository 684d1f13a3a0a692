/*
 * Keeps the memory variables of the language in one arena block of Slot records. Public variables
 * fill it from the bottom and private ones from the top, and the slots of one name are chained
 * newest first. A read or assignment turns a name into an index, tries the fixed list of system
 * variables, then walks the chain for a visible slot and follows references. Long strings, arrays
 * and screens live in blocks of their own, so pointers must be fetched again after an allocation.
 * PRIVATE and parameters hide older variables until end_level removes that level. The rest saves,
 * restores and lists the variables.
 */
#include "language/variables.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "expr/compiler.h"
#include "expr/value_display.h"
#include "language/errors.h"
#include "language/language_state.h"
#include "language/macros.h"
#include "platform/bytes.h"
#include "startup/format.h"
#include "startup/resources.h"
#include "startup/settings.h"

namespace tarnic::vars {

using expr::Type;
using expr::Value;

namespace {


// Message ids here are a group number times 1024 plus an index. Group 8 supplies the keyword texts
// and the labels of the listing.
std::string group8(unsigned index) { return message_text(MessageId(8 * 1024 + index)); }

}  // namespace

// ---------------------------------------------------------------------------
// Names

std::string normal_name(std::string_view name) {
    // Only the first ten characters count and case does not, so customer_name and Customer_No both
    // become CUSTOMER_N and share one variable.
    return platform::upper_ascii(name.substr(0, 10));
}

// The index is the position in names_. A known name is found before the limit is tested, so it
// still works when the table is full, and a refused name changes nothing.
uint16_t NameTable::intern(std::string_view name) {
    std::string key = normal_name(name);
    auto it = index_.find(key);
    if (it != index_.end()) return it->second;
    if (names_.size() >= std::size_t(kMaxNames)) raise_error(err::TOO_MANY_NAMES_USED);
    uint16_t i = uint16_t(names_.size());
    // The copy must come first, because the next line moves key away.
    names_.push_back(key);
    index_.emplace(std::move(key), i);
    return i;
}

// Unlike intern this never adds the name; -1 means it has not been met.
int NameTable::find(std::string_view name) const {
    auto it = index_.find(normal_name(name));
    return it == index_.end() ? -1 : it->second;
}

const std::string& NameTable::text(uint16_t index) const {
    // Static so that the reference returned for an unknown index stays valid after the call.
    static const std::string empty;
    return index < names_.size() ? names_[index] : empty;
}

// Both go together, since index_ holds positions in names_. Indexes handed out earlier, such as
// those stored in slots, lose their meaning.
void NameTable::clear() {
    names_.clear();
    index_.clear();
}

NameTable& names() { return language_state().names; }

// ---------------------------------------------------------------------------
// Cells

Value Cell::value() const {
    // Any other type letter comes back as a logical taken from aux. A keyword cell has an empty
    // str and its code in ival, so it has to be read through keyword_text instead.
    switch (type) {
        case 'C': return Value::string(str);
        case 'N': return Value::number(real, width, aux);
        case 'I': return Value::integer(ival, width);
        case 'D': return Value::date(real);
        default: return Value::logical(aux != 0);
    }
}

// Only the fields the new type uses are written, so others may keep old contents and readers must
// go by type. For 'C' aux is the length in bytes, for 'N' the decimals, for 'L' the truth value.
void Cell::set(const Value& v) {
    str.clear();
    switch (v.type()) {
        case Type::C:
        case Type::H:
            type = 'C';
            str.assign(v.text());
            aux = int32_t(str.size());
            width = 0;
            break;
        case Type::N:
            type = 'N';
            real = v.real();
            width = uint8_t(v.width());
            aux = v.decimals();
            break;
        case Type::I:
            type = 'I';
            ival = v.int_value();
            width = uint8_t(v.width());
            aux = 0;
            break;
        case Type::D:
            type = 'D';
            real = v.day();
            width = 8;
            aux = 0;
            break;
        case Type::L:
            type = 'L';
            aux = v.truth() ? 1 : 0;
            width = 1;
            break;
        default: raise_error(err::DATA_TYPE_MISMATCH);
    }
}

// ---------------------------------------------------------------------------
// Skeletons

bool skeleton_match(std::string_view skeleton, std::string_view name) {
    // Only the skeleton is folded to upper case; name must already be in the form normal_name
    // gives.
    std::string sk = platform::upper_ascii(skeleton);
    std::size_t i = 0, j = 0;
    while (i < sk.size() && j < name.size()) {
        // A star matches the rest of the name and ends the test, so whatever follows it is
        // ignored: A*Z matches AB.
        if (sk[i] == '*') return true;
        if (sk[i] != '?' && sk[i] != name[j]) return false;
        ++i;
        ++j;
    }
    if (j < name.size()) return i < sk.size() && sk[i] == '*';
    while (i < sk.size() && sk[i] == '?') ++i;
    return i == sk.size() || sk[i] == '*';
}

// ---------------------------------------------------------------------------
// System memory variables

namespace {

// Codes 1 to 13 are shared out among the four keyword variables in the ranges keyword_allowed
// tests. The four named here are the starting values.
enum : int { kwLEFT = 1, kwFORMFEED = 4, kwBEFORE = 6, kwDEFAULT = 13 };

Cell num(double v) {
    Cell c;
    c.type = 'N';
    c.real = v;
    c.width = 10;
    c.aux = 0;
    return c;
}
Cell logical(bool b) {
    Cell c;
    c.type = 'L';
    c.aux = b;
    return c;
}
Cell text(std::string s = {}) {
    Cell c;
    c.type = 'C';
    c.str = std::move(s);
    return c;
}
// The code sits in ival and str stays empty; the text is looked up when the variable is read or
// listed.
Cell keyword(int code) {
    Cell c;
    c.type = 'C';
    c.ival = code;
    return c;
}
Cell real_number(double v) {
    Cell c = num(v);
    c.width = 12;
    c.aux = 2;
    return c;
}

// The position in this list is the system index, which system_index_slow caches as int8_t after
// adding 2, so at most 126 entries fit. Names must be upper case and no longer than ten
// characters, because they are compared with names that normal_name has cut.
std::vector<SystemVariable> initial_system() {
    Cell empty_date;
    empty_date.type = 'D';
    empty_date.width = 8;
    return {
        {"_ALIGNMENT", 'C', true, keyword(kwLEFT), {}},
        {"_BOX", 'L', false, logical(true), {}},
        {"_INDENT", 'N', false, num(0), {}},
        {"_LMARGIN", 'N', false, num(0), {}},
        {"_PADVANCE", 'C', true, keyword(kwFORMFEED), {}},
        {"_PAGENO", 'N', false, num(1), {}},
        {"_PBPAGE", 'N', false, num(1), {}},
        {"_PCOLNO", 'N', false, num(0), {}},
        {"_PCOPIES", 'N', false, num(1), {}},
        {"_PDRIVER", 'C', false, text(), {}},
        {"_PECODE", 'C', false, text(), {}},
        {"_PEJECT", 'C', true, keyword(kwBEFORE), {}},
        {"_PEPAGE", 'N', false, num(32767), {}},
        {"_PFORM", 'C', false, text(), {}},
        {"_PLENGTH", 'N', false, num(66), {}},
        {"_PLINENO", 'N', false, num(0), {}},
        {"_PLOFFSET", 'N', false, num(0), {}},
        {"_PPITCH", 'C', true, keyword(kwDEFAULT), {}},
        {"_PQUALITY", 'L', false, logical(false), {}},
        {"_PSCODE", 'C', false, text(), {}},
        {"_PSPACING", 'N', false, num(1), {}},
        {"_PWAIT", 'L', false, logical(false), {}},
        {"_RMARGIN", 'N', false, num(80), {}},
        {"_TABS", 'C', false, text(), {}},
        {"_WRAP", 'L', false, logical(false), {}},
        {"_DBLCLICK", 'N', false, real_number(0.5), {}},
        {"_CALCVALUE", 'N', false, real_number(0), {}},
        {"_CALCMEM", 'N', false, real_number(0), {}},
        {"_DIARYDATE", 'D', false, empty_date, {}},
        {"_CLIPTEXT", 'C', false, text(), {}},
        {"_TEXT", 'N', false, num(-1), {}},
        {"_PRETEXT", 'C', false, text(), {}},
        {"_TALLY", 'N', false, num(0), {}},
        {"_CUROBJ", 'N', false, num(-1), {}},
    };
}

// Keywords that the keyword-valued variables accept, by variable.
bool keyword_allowed(const char* var, int code) {
    // Any name other than the first three is taken for _PPITCH, so call this only for entries
    // whose keyword flag is set.
    std::string_view v(var);
    if (v == "_ALIGNMENT") return code >= 1 && code <= 3;
    if (v == "_PADVANCE") return code == 4 || code == 5;
    if (v == "_PEJECT") return code >= 6 && code <= 9;
    return code >= 10 && code <= 13;  // _PPITCH
}

std::string keyword_text(int code) {
    // Code 1 is message 126 of the group and code 13 is message 138; a code outside that range
    // gives message 152.
    if (code < 1 || code > 13) return group8(152);
    return group8(unsigned(125 + code));
}

}  // namespace

// ---------------------------------------------------------------------------
// The table

Variables::Variables() : system_(initial_system()) { reset(256); }


// Starts again with an empty table, new system variables and no marks. False means the table could
// not be allocated, and count_ is then 0. With memory not ready the table is also empty, but the
// result is true.
bool Variables::reset(int slot_count) {
    // A table from an earlier memory generation is forgotten, not freed, because its handle
    // belongs to an arena that has since been replaced.
    bool live = table_ && generation_ == mem::memory_generation() && mem::memory_ready();
    if (live) {
        // The slots' own blocks go first: their offsets are recorded only in the table that is
        // freed next.
        for (int i = 0; i < count_; ++i)
            if (slots()[i].has_block()) free_blocks(slots()[i]);
        mem::handle_free(table_);
    }
    table_ = nullptr;
    count_ = 0;
    bool ok = true;
    if (mem::memory_ready()) {
        // Links between slots are stored as slot + 1 in 16 bits with 0 for none, so 65535 is the
        // largest count whose last slot can still be linked.
        int n = std::clamp(slot_count, 1, 65535);
        table_ = mem::handle_alloc(uint32_t(n) * sizeof(Slot), mem::kOwnerVariables);
        if (table_) {
            count_ = n;
            generation_ = mem::memory_generation();
            // The arena's old bytes must not be read as types, links or block offsets.
            std::memset(mem::handle_deref(table_), 0, std::size_t(n) * sizeof(Slot));
        } else {
            ok = false;
        }
    }
    // Slots below bottom_ are the bottom region, slots from top_ up are the top region, and the
    // gap between them is unused. Here both regions are empty.
    bottom_ = 0;
    top_ = count_;
    free_list_ = 0;
    newest_.clear();
    private_levels_ = 0;
    hidden_slots_.clear();
    marks_in_order_ = true;
    top_levels_fall_ = true;
    system_ = initial_system();
    system_saves_ = 0;
    system_cache_.clear();
    // Has to follow each change in the size of newest_ or system_cache_; newest and
    // system_index_slow do the same after growing them.
    note_quick_limit();
    return ok;
}

mem::Pinned<Slot> Variables::slot(int n) const {
    if (n < 0 || n >= count_) raise_error(err::FEATURE_NOT_AVAILABLE);
    return mem::Pinned<Slot>(table_, std::size_t(n) * sizeof(Slot));
}

// The pointer is good only until the next allocation, which may move the block. Callers that
// allocate must call this again.
Slot* Variables::elements_of(const Slot& a) const { return static_cast<Slot*>(*mem::handle_at(a.block())); }

// Returns a copy of the record, but a long string in it still refers to the element's own block,
// so use it before that element changes.
Slot Variables::element(int n, int k) const {
    const Slot& a = slots()[n];
    if (a.type != 'A' || k < 0 || k >= a.count()) raise_error(err::SUBSCRIPT_OUT_OF_BOUNDS);
    return elements_of(a)[k];
}

std::string_view Variables::text_of(const Slot& r) const {
    // The length alone tells where a string lies: up to kInlineBytes in the slot itself, beyond
    // that in a block. Whoever writes a 'C' slot must keep to this. Screens use a block at any
    // length. The view points into the slot or the arena, so it must be used before either
    // changes.
    if (r.aux <= Slot::kInlineBytes && r.type == 'C')
        return std::string_view(reinterpret_cast<const char*>(r.value), std::size_t(r.aux));
    return std::string_view(static_cast<const char*>(*mem::handle_at(r.block())), std::size_t(r.aux));
}

// False leaves out untouched, which is the answer for numbers, arrays, references and screens.
bool Variables::read_other(const Slot& s, Value& out) const {
    switch (s.type) {
        case 'C': out.set_string(text_of(s)); return true;
        case 'D': out.set_date(s.real()); return true;
        case 'L': out.set_logical(s.aux != 0); return true;
        default: return false;
    }
}

std::string Variables::slot_text(int n) const { return std::string(text_of(slots()[n])); }

// Copies the text out of the arena, so the cell survives later allocations. For a screen, ival
// receives the packed size word; for an array only type, width and aux are taken, not the
// elements.
Cell Variables::cell_of(const Slot& r) const {
    Cell c;
    c.type = r.type;
    c.width = r.width;
    c.aux = r.aux;
    switch (r.type) {
        case 'N':
        case 'D': c.real = r.real(); break;
        case 'I': c.ival = r.ival(); break;
        case 'C': c.str = std::string(text_of(r)); break;
        case 'S': c.str = std::string(text_of(r)); c.ival = r.word(0); break;
        default: break;
    }
    return c;
}

// Leaves the slot itself as it was, still carrying the offset of the freed block. The caller must
// clear or overwrite the value before anything tests has_block again. Array elements are never
// arrays themselves, so one level of freeing is enough.
void Variables::free_blocks(const Slot& r) {
    if (!r.has_block()) return;
    mem::Handle h = mem::handle_at(r.block());
    if (r.type == 'A') {
        const int count = r.count();
        for (int k = 0; k < count; ++k) {
            // The array's block is looked up in each round, so the loop does not depend on it
            // staying put while element blocks are freed.
            const Slot& e = static_cast<Slot*>(mem::handle_deref(h))[k];
            if (e.has_block()) mem::handle_free(mem::handle_at(e.block()));
        }
    }
    mem::handle_free(h);
}

// A negative k means the variable itself, otherwise element k counted from 0. Nothing is
// range-checked here, and the reference lasts only until the next allocation.
Slot& Variables::record(int n, int k) {
    Slot& s = slots()[n];
    return k < 0 ? s : elements_of(s)[k];
}

void Variables::store_cell(int n, int k, const Cell& c) {
    store_cell(n, k, c, c.str);
}

void Variables::store_cell(int n, int k, const Cell& c, std::string_view text) {
    // The text is copied after a possible allocation, so it must not point into an arena block
    // that the allocation could move.
    std::string_view bytes;
    if (c.type == 'C' || c.type == 'S') bytes = text;
    // A long value gets its block before anything changes: when the arena
    // cannot hold it, 182 leaves the old value in place.
    uint32_t block = 0;
    bool in_place = false;
    if ((c.type == 'C' && bytes.size() > std::size_t(Slot::kInlineBytes)) || c.type == 'S') {
        // Tested before the length is narrowed to 32 bits for the request.
        if (bytes.size() > mem::kLargestRequest) raise_error(err::INSUFFICIENT_MEMORY);
        const Slot& old = record(n, k);
        if (old.type == c.type && old.has_block()) {
            mem::Handle h = mem::handle_at(old.block());
            uint32_t have = mem::handle_size(h);
            // The old block is reused if the text fits and the block is not much too big. For 100
            // bytes, blocks of 100 to 264 bytes are kept; a larger one is given back so that short
            // text does not hold it.
            in_place = have >= bytes.size() && have <= 2 * bytes.size() + 64;
        }
        if (in_place) {
            block = record(n, k).block();
        } else {
            mem::Handle h = mem::handle_alloc(uint32_t(bytes.size()), mem::kOwnerVariables);
            if (!h) raise_error(err::INSUFFICIENT_MEMORY);
            // Slots record the handle's offset, and handle_at turns it back into a handle whenever
            // the block is needed.
            block = mem::handle_offset(h);
        }
        if (!bytes.empty()) std::memcpy(mem::handle_deref(mem::handle_at(block)), bytes.data(), bytes.size());
    }
    Slot& r = record(n, k);  // fetched again: the allocation may have moved it
    // In the reuse case the old block already holds the new text, so freeing it here would lose
    // the value just written.
    if (!in_place) free_blocks(r);
    // These bytes hold a number, inline text or a block offset depending on the type. The offset
    // being kept is in the local variable and is put back below.
    std::memset(r.value, 0, sizeof r.value);
    r.type = c.type;
    r.width = c.width;
    r.aux = c.aux;
    switch (c.type) {
        case 'N':
        case 'D': r.set_real(c.real); break;
        case 'I': r.set_ival(c.ival); break;
        case 'C':
            r.aux = int32_t(bytes.size());
            // A block of 0 means none was taken, so the text is short enough to lie in the slot.
            if (block) r.set_block(block);
            else if (!bytes.empty()) std::memcpy(r.value, bytes.data(), bytes.size());
            break;
        case 'S':
            r.aux = int32_t(bytes.size());
            r.set_word(0, uint16_t(c.ival));
            r.set_block(block);
            break;
        default: break;
    }
}

// Numbers are written straight into the record without a Cell and allocate nothing. free_blocks
// has to run before the type changes, because it uses the old type to tell an array from a plain
// block.
void Variables::store(int n, int k, const Value& v) {
    switch (v.type()) {
        case Type::N: {
            Slot& r = record(n, k);
            if (r.has_block()) free_blocks(r);
            r.type = 'N';
            r.set_real(v.real());
            r.width = uint8_t(v.width());
            r.aux = v.decimals();
            return;
        }
        case Type::I: {
            Slot& r = record(n, k);
            if (r.has_block()) free_blocks(r);
            r.type = 'I';
            r.set_ival(v.int_value());
            r.width = uint8_t(v.width());
            r.aux = 0;
            return;
        }
        case Type::C:
        case Type::H: {
            Cell c;
            c.type = 'C';
            store_cell(n, k, c, v.text());  // the bytes stay in v, which no block holds
            return;
        }
        default: {
            Cell c;
            c.set(v);
            store_cell(n, k, c);
        }
    }
}

// Grows with 64 spare entries, so that new names do not each cause a resize. The reference is lost
// when a later call grows the vector. newest_of gives the same link without growing anything.
uint16_t& Variables::newest(uint16_t name) {
    if (name >= newest_.size()) {
        newest_.resize(std::size_t(name) + 64, 0);
        note_quick_limit();
    }
    return newest_[name];
}
uint16_t Variables::newest_of(uint16_t name) const { return name < newest_.size() ? newest_[name] : 0; }

int Variables::find_raw_slow(uint16_t name) const {
    const Slot* t = slots();
    // The walk runs from newest to oldest and stops at the first slot that can be seen. At level 2
    // a private variable of level 1 is visible, one of level 3 is not, and a hidden one is passed
    // over. The low seven bits of level are the number, kPublic is the flag. The guard ends the
    // walk even if the links form a ring.
    for (int link = newest_of(name), guard = 0; link && guard <= count_; ++guard) {
        const Slot& s = t[link - 1];
        bool visible = !s.hidden && ((s.level & kPublic) || (s.level & 0x7F) <= level_);
        if (visible) return link - 1;
        link = s.previous;
    }
    return -1;
}

// Where find_raw gives the reference slot itself, this gives the variable it leads to, possibly
// through several references. A target that has been freed, or a ring of references, counts as not
// found.
int Variables::find(uint16_t name) const {
    int n = find_raw(name);
    const Slot* t = slots();
    for (int guard = 0; n >= 0 && t[n].type == kTypeReference; ++guard) {
        if (guard > count_) return -1;
        n = t[n].target();
        if (n >= count_ || t[n].free()) return -1;
    }
    return n;
}

bool Variables::is_array(uint16_t name) const {
    int n = find(name);
    return n >= 0 && slots()[n].type == 'A';
}

int Variables::used_slots() const {
    int n = 0;
    for (int i = 0; i < count_; ++i)
        if (!slots()[i].free()) ++n;
    return n;
}

int Variables::take_slot(bool bottom_region) {
    // If the first try finds no room, compact closes the holes and the second try decides. Only
    // the bottom region has a free list; holes inside the top region come back through compact or
    // when top_ moves past them. Since compact renumbers slots, slot numbers and Slot references
    // taken earlier must not be relied on afterwards.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (bottom_region) {
            if (free_list_) {
                int n = free_list_ - 1;
                free_list_ = slots()[n].previous;
                return n;
            }
            if (bottom_ < top_) return bottom_++;
        } else if (top_ > bottom_) {
            return --top_;
        }
        compact();
    }
    raise_error(err::TOO_MANY_MEMORY_VARIABLES);
}

// The slot must already be unlinked, because clearing it wipes the name and the link that unlink
// needs.
void Variables::free_slot(int n) {
    Slot& s = slots()[n];
    if (s.hidden) std::erase(hidden_slots_, uint16_t(n));
    free_blocks(s);
    s = Slot{};
    // Freeing the last slot of the bottom region shrinks the region; any other goes on the free
    // list, chained through previous. At the other end, freeing the slot at top_ also skips free
    // neighbours: with 250 freed and 251 already free, top_ becomes 252.
    if (n < bottom_) {
        if (n == bottom_ - 1) {
            --bottom_;
        } else {
            s.previous = uint16_t(free_list_);
            free_list_ = n + 1;
        }
    } else if (n == top_) {
        while (top_ < count_ && slots()[top_].free()) ++top_;
    }
}

// Closes the holes in both regions and rewrites the stored slot numbers: chain links, reference
// targets, the owner kept in array elements, the heads in newest_ and the hidden list. A new place
// that stores a slot number has to be added here too.
void Variables::compact() {
    const int size = count_;
    if (!size) return;
    Slot* t = slots();
    std::vector<int> map(std::size_t(size), -1);
    // Bottom slots 0, 2 and 3 in use become 0, 1 and 2, and bottom_ becomes 3.
    int nb = 0;
    for (int i = 0; i < bottom_; ++i)
        if (!t[i].free()) map[std::size_t(i)] = nb++;
    // The top region is packed against the end: in a table of 256 with 253 and 255 in use, 253
    // becomes 254 and top_ follows it.
    int nt = size;
    for (int i = size - 1; i >= top_; --i)
        if (!t[i].free()) map[std::size_t(i)] = --nt;
    auto remap = [&](uint16_t link) -> uint16_t {  // slot + 1 form
        if (!link || link > size) return 0;
        int m = map[std::size_t(link - 1)];
        return m < 0 ? 0 : uint16_t(m + 1);
    };
    // Records move down in the bottom region and up in the top region, so
    // each lands on a slot already moved or free.
    auto move = [&](int i) {
        int m = map[std::size_t(i)];
        if (m < 0) return;
        Slot s = t[i];
        s.previous = remap(s.previous);
        // A reference stores its target as a plain slot number, not in the slot + 1 form of the
        // links, so remap cannot be used for it.
        if (s.type == kTypeReference) {
            int target = map[std::size_t(std::min<int>(s.target(), size - 1))];
            s.set_block(uint32_t(target < 0 ? 0 : target));
        }
        // Elements do not use previous as a link; it holds the number of the slot that owns the
        // array.
        if (s.type == 'A') {
            Slot* e = elements_of(s);
            for (int k = 0; k < s.count(); ++k) e[k].previous = uint16_t(m);
        }
        // The record was copied to s above, so the old place can be cleared before the new one is
        // written.
        if (m != i) t[i] = Slot{};
        t[m] = s;
    };
    for (int i = 0; i < bottom_; ++i) move(i);
    for (int i = size - 1; i >= top_; --i) move(i);
    for (uint16_t& link : newest_) link = remap(link);
    // The list keeps its order, on which end_level relies while marks_in_order_ is true.
    std::size_t kept = 0;
    for (uint16_t n : hidden_slots_)
        if (int m = map[n]; m >= 0) hidden_slots_[kept++] = uint16_t(m);
    hidden_slots_.resize(kept);
    bottom_ = nb;
    top_ = nt;
    // Its entries were holes, and packing has removed them.
    free_list_ = 0;
}

// Takes slot n out of the chain of its name. Links lead only from newer to older, so the slot
// before it has to be found by walking from the head.
void Variables::unlink(int n) {
    Slot* t = slots();
    Slot& s = t[n];
    uint16_t& head = newest(s.name);
    if (head == n + 1) {
        head = s.previous;
        return;
    }
    for (int link = head, guard = 0; link && guard <= count_; ++guard) {
        Slot& u = t[link - 1];
        if (u.previous == n + 1) {
            u.previous = s.previous;
            return;
        }
        link = u.previous;
    }
}

// Adds a new .F. variable at the head of the name's chain without looking for an existing one, so
// older variables stay behind it. At level 0 a variable is public whether asked for or not.
int Variables::create(uint16_t name, bool is_public) {
    bool pub = is_public || level_ == 0;
    int n = take_slot(pub);
    if (!pub) {
        // Looks at the nearest used slot above the new one. If that has a deeper level, say 3
        // above a new 1, the levels no longer fall from top_ upward and end_level must walk the
        // whole region.
        int above = n + 1;
        while (above < count_ && slots()[above].free()) ++above;
        if (above < count_ && (slots()[above].level & 0x7F) > level_) top_levels_fall_ = false;
    }
    Slot& s = slots()[n];
    s = Slot{};
    s.type = 'L';
    s.name = name;
    s.level = uint8_t((level_ & 0x7F) | (pub ? kPublic : 0));
    uint16_t& head = newest(name);
    s.previous = head;
    head = uint16_t(n + 1);
    // Levels from 32 up have no bit, so level_owns_privates answers false for them.
    if (!pub && level_ < 32) private_levels_ |= 1u << level_;
    return n;
}

// The order is fixed: unlink reads the name and link that free_slot wipes.
void Variables::release_slot(int n) {
    unlink(n);
    free_slot(n);
}

void Variables::read_slot(const Slot& s, Value& out, unsigned flags) {
    switch (s.type) {
        case 'N': out.set_number(s.real(), s.width, s.aux); return;
        case 'I': out.set_integer(s.ival(), s.width); return;
        case 'L': out.set_logical(s.aux != 0); return;
        case 'D': out.set_date(s.real()); return;
        case 'C': out.set_string(text_of(s)); return;
        // An array used without subscripts reads as its first element.
        case 'A':
            if (!s.count()) raise_error(err::VARIABLE_NOT_FOUND);
            read_slot(elements_of(s)[0], out, flags);
            return;
        case 'S':
            // A type probe only asks what the variable is, so it gets a placeholder marked as type
            // S. An ordinary read of a screen raises the error below.
            if (flags & expr::kEvalTypeProbe) {
                out = Value::logical(false);
                out.set_type(Type::S);
                return;
            }
            raise_error(err::DATA_TYPE_MISMATCH);
        default: raise_error(err::DATA_TYPE_MISMATCH);
    }
}

void Variables::read(uint16_t name, Value& out, unsigned flags) {
    // System variables are tried first, so an ordinary variable of the same name is not reached
    // from here.
    if (int sys = system_index(name); sys >= 0) {
        read_system(sys, out);
        return;
    }
    int n = find(name);
    if (n < 0) raise_error(err::VARIABLE_NOT_FOUND);
    const Slot& s = slots()[n];
    // Numbers without a further call; read_slot does every type.
    if (s.type == 'N') {
        out.set_number(s.real(), s.width, s.aux);
        return;
    }
    if (s.type == 'I') {
        out.set_integer(s.ival(), s.width);
        return;
    }
    read_slot(s, out, flags);
}

void Variables::assign(uint16_t name, const Value& v) {
    if (assign_number(name, v)) return;
    if (int sys = system_index(name); sys >= 0) {
        assign_system(sys, v);
        return;
    }
    // Refused before a variable is created or an array touched.
    if (v.type() == Type::R || v.type() == Type::M || v.type() == Type::P) raise_error(err::DATA_TYPE_MISMATCH);
    int n = find(name);
    // Without the compatible setting, assigning to an array fills every element: one value goes
    // into all six of a 2 by 3 array. With it, the array is dropped and the name becomes a plain
    // variable.
    if (n >= 0 && slots()[n].type == 'A') {
        if (!settings().compatible) {
            const int count = slots()[n].count();
            for (int k = 0; k < count; ++k) store(n, k, v);
            return;
        }
        Slot& s = slots()[n];
        free_blocks(s);
        // The slot must stop looking like an array as soon as its blocks are freed; otherwise the
        // store below would find the old offset and free it again.
        s.type = 'L';
        std::memset(s.value, 0, sizeof s.value);
    }
    if (n < 0) n = create(name, false);
    store(n, -1, v);
}

// Lengthens a string where it is instead of building a new value. The tail must not point into the
// arena, because it is copied after steps that may move blocks.
void Variables::append(uint16_t name, std::string_view tail) {
    const int n = find(name);
    if (n < 0 || slots()[n].type != 'C' || system_index(name) >= 0) raise_error(err::FEATURE_NOT_AVAILABLE);
    const uint32_t length = uint32_t(slots()[n].aux);
    const uint64_t total = uint64_t(length) + tail.size();
    if (total > mem::kLargestRequest) raise_error(err::INSUFFICIENT_MEMORY);
    if (tail.empty()) return;
    const int inline_bytes = Slot::kInlineBytes;
    // While the result still fits in the slot no block is needed.
    if (total <= uint64_t(inline_bytes)) {
        Slot& r = slots()[n];
        std::memcpy(r.value + length, tail.data(), tail.size());
        r.aux = int32_t(total);
        return;
    }
    // Twice the length it reaches, or exactly that when the arena cannot
    // give twice.
    const uint32_t grown = uint32_t(std::min<uint64_t>(mem::kLargestRequest, 2 * total + 32));
    // The text still lies in the slot and moves to a block now. It must be copied out before the
    // value is cleared, since the block offset goes into the same bytes.
    if (length <= uint32_t(inline_bytes)) {
        mem::Handle h = mem::handle_alloc(grown, mem::kOwnerVariables);
        if (!h) h = mem::handle_alloc(uint32_t(total), mem::kOwnerVariables);
        if (!h) raise_error(err::INSUFFICIENT_MEMORY);
        char* d = static_cast<char*>(mem::handle_deref(h));
        Slot& r = slots()[n];  // fetched again: the allocation may have moved it
        std::memcpy(d, r.value, length);
        std::memcpy(d + length, tail.data(), tail.size());
        std::memset(r.value, 0, sizeof r.value);
        r.set_block(mem::handle_offset(h));
        r.aux = int32_t(total);
        return;
    }
    mem::Handle h = mem::handle_at(slots()[n].block());
    // The wanted size is tried first, then the exact one. If both fail, the length is not yet
    // changed and the old text stands. The pointer is taken only after this, as a resize can move
    // the block.
    if (mem::handle_size(h) < total && !mem::handle_resize(h, grown) && !mem::handle_resize(h, uint32_t(total)))
        raise_error(err::INSUFFICIENT_MEMORY);
    std::memcpy(static_cast<char*>(mem::handle_deref(h)) + length, tail.data(), tail.size());
    slots()[n].aux = int32_t(total);
}

// Checks the numbers without needing the array, so their range is known to be good before an
// element is looked up. Only the first count entries of idx are written.
void Variables::subscript_numbers(const Value* sub, int count, int idx[2]) {
    if (count < 1 || count > 2) raise_error(err::INVALID_SUBSCRIPT_REFERENCE);
    for (int i = 0; i < count; ++i) {
        if (sub[i].type() == expr::Type::I) {
            const int32_t v = sub[i].int_value();
            if (v < 1 || v > kMaxArrayElements) raise_error(err::INVALID_SUBSCRIPT_REFERENCE);
            idx[i] = v;
            continue;
        }
        if (sub[i].type() != expr::Type::N) raise_error(err::INVALID_SUBSCRIPT_REFERENCE);
        // Truncated: 1 up to (not including) 3601 gives 1..3600.
        const double d = sub[i].real();
        // Written as a negated range so that NaN is refused as well. 2.9 gives 2.
        if (!(d >= 1 && d < kMaxArrayElements + 1)) raise_error(err::INVALID_SUBSCRIPT_REFERENCE);
        idx[i] = int(d);
    }
}

namespace {

// The element (from 0) that checked subscript numbers name in array `a`.
int element_at(const Slot& a, const int idx[2], int count) {
    // Elements lie row by row. In an array of 4 columns, (2,3) is (2 - 1) * 4 + 3 = 7, returned as
    // 6. One subscript on a two-dimensional array counts straight through that order.
    long element = idx[0];
    if (count == 2) {
        // Zero columns marks a one-dimensional array, which takes a single subscript.
        if (a.cols() == 0) raise_error(err::INVALID_SUBSCRIPT_REFERENCE);
        element = long(idx[0] - 1) * a.cols() + idx[1];
    }
    if (element > long(a.count())) raise_error(err::SUBSCRIPT_OUT_OF_BOUNDS);
    return int(element - 1);
}

}  // namespace

int Variables::element_index(const Slot& a, const Value* sub, int count) const {
    int idx[2] = {0, 0};
    subscript_numbers(sub, count, idx);
    return element_at(a, idx, count);
}

// The slot must hold an array, and idx must have passed subscript_numbers with the same count, as
// only the upper end is tested here.
void Variables::store_element(int array, const int idx[2], int count, const Value& v) {
    store(array, element_at(slots()[array], idx, count), v);
}

void Variables::read_element(uint16_t name, const Value* sub, int count, Value& out) {
    int n = find(name);
    if (n < 0) raise_error(err::VARIABLE_NOT_FOUND);
    const Slot& s = slots()[n];
    if (s.type != 'A') raise_error(err::INVALID_SUBSCRIPT_REFERENCE);
    int k = element_index(s, sub, count);
    read_slot(elements_of(slots()[n])[k], out, 0);
}

// A name that is not an array gives false and leaves out alone, so the caller can treat it as
// something else. Bad subscripts on a real array still raise.
bool Variables::read_element_if_array(uint16_t name, const Value* sub, int count, Value& out) {
    int n = find(name);
    if (n < 0 || slots()[n].type != 'A') return false;
    int k = element_index(slots()[n], sub, count);
    read_slot(elements_of(slots()[n])[k], out, 0);
    return true;
}

// Unlike assign, this never creates the variable; the array has to exist.
void Variables::assign_element(uint16_t name, const Value* sub, int count, const Value& v) {
    int n = find(name);
    if (n < 0) raise_error(err::VARIABLE_NOT_FOUND);
    const Slot& s = slots()[n];
    if (s.type != 'A') raise_error(err::INVALID_SUBSCRIPT_REFERENCE);
    if (v.type() == Type::R || v.type() == Type::M) raise_error(err::DATA_TYPE_MISMATCH);
    store(n, element_index(s, sub, count), v);
}

void Variables::dimension(uint16_t name, int rows, int cols) {
    if (rows < 1 || cols < 0) raise_error(err::INVALID_SUBSCRIPT_REFERENCE);
    // With cols 0 the array has one dimension and rows elements; 3 by 4 gives 12.
    long count = long(rows) * (cols ? cols : 1);
    if (count > kMaxArrayElements) raise_error(err::TOO_MANY_MEMORY_VARIABLES);
    int n = find(name);
    if (n >= 0 && slots()[n].type == 'A' && settings().compatible) {
        release(name);
        // Looked up again, because releasing the array can bring an older variable of that name
        // into view.
        n = find(name);
    }
    const uint32_t bytes = uint32_t(count) * sizeof(Slot);
    if (n >= 0 && slots()[n].type == 'A') {
        // In place: surplus elements go, new ones are .F..
        const int old = slots()[n].count();
        mem::Handle h = mem::handle_at(slots()[n].block());
        // Surplus elements give up their blocks before the resize, which would cut off the only
        // record of the offsets. The others keep their place in row order, not their subscripts:
        // going from 2 by 3 to 3 by 2, the fourth element changes from (2,1) to (2,2).
        for (int k = int(count); k < old; ++k) {
            Slot& e = elements_of(slots()[n])[k];
            if (e.has_block()) mem::handle_free(mem::handle_at(e.block()));
            e = Slot{};
        }
        if (!mem::handle_resize(h, bytes)) raise_error(err::INSUFFICIENT_MEMORY);
        // Fetched after the resize, which may have moved the elements.
        Slot* e = static_cast<Slot*>(mem::handle_deref(h));
        for (int k = old; k < count; ++k) {
            e[k] = Slot{};
            e[k].type = 'L';
            e[k].previous = uint16_t(n);
        }
    } else {
        // Allocated before the variable is touched, so a failure leaves its old value.
        mem::Handle h = mem::handle_alloc(bytes, mem::kOwnerVariables);
        if (!h) raise_error(err::INSUFFICIENT_MEMORY);
        if (n < 0 || system_index(name) >= 0) {
            // create raises when the table is full. No slot owns the new block yet, so it would be
            // lost if not freed here.
            try {
                n = create(name, false);
            } catch (...) {
                mem::handle_free(h);
                throw;
            }
        }
        Slot* e = static_cast<Slot*>(mem::handle_deref(h));
        for (int k = 0; k < count; ++k) {
            e[k] = Slot{};
            e[k].type = 'L';
            e[k].previous = uint16_t(n);
        }
        Slot& s = slots()[n];
        free_blocks(s);
        std::memset(s.value, 0, sizeof s.value);
        s.type = 'A';
        s.aux = 0;
        s.width = 0;
        s.set_block(mem::handle_offset(h));
    }
    // The three words are the element count, the rows and the columns as given, with 0 columns
    // kept to mark one dimension.
    Slot& s = slots()[n];
    s.set_word(0, uint16_t(count));
    s.set_word(1, uint16_t(rows));
    s.set_word(2, uint16_t(cols));
}

// A public variable already in view keeps its value. A private one in view does not count: the new
// public variable goes ahead of it in the chain.
void Variables::make_public(uint16_t name) {
    int n = find_raw(name);
    if (n >= 0 && (slots()[n].level & kPublic)) return;
    create(name, true);
}

void Variables::make_private(uint16_t name) {
    if (level_ < 32) private_levels_ |= 1u << level_;
    if (int sys = system_index(name); sys >= 0) {
        SystemVariable& v = system_[std::size_t(sys)];
        // The value is saved once per level, however often PRIVATE names it there, and the
        // variable keeps its current value. end_level puts the saved one back.
        if (v.saved.empty() || v.saved.back().level != level_) {
            v.saved.push_back({level_, v.value});
            ++system_saves_;
        }
        return;
    }
    int n = find_raw(name);
    if (n < 0) return;
    Slot& s = slots()[n];
    // A private variable of the current level is already the level's own and stays visible; only
    // public ones and those of lower levels are hidden.
    if ((s.level & kPublic) || (s.level & 0x7F) < level_) {
        if (!s.hidden) {
            // While marks_in_order_ holds, the levels of the marks rise along the list. Adding a
            // mark of level 2 after one of level 3 breaks that, and end_level then scans the whole
            // list.
            if (!hidden_slots_.empty() && (slots()[hidden_slots_.back()].hidden & 0x7F) > level_)
                marks_in_order_ = false;
            hidden_slots_.push_back(uint16_t(n));
        } else {
            marks_in_order_ = false;
        }
        // The flag bit keeps the mark non-zero even when the level is 0.
        s.hidden = uint8_t(kPublic | level_);
    }
}

// Without a skeleton it takes all visible variables. With one, like true takes the names that
// match and like false those that do not. System variables are treated the same way.
void Variables::make_private_all(const std::string* skeleton, bool like) {
    for (uint16_t name = 0; name < newest_.size(); ++name) {
        if (find_raw(name) < 0) continue;
        if (skeleton && skeleton_match(*skeleton, names().text(name)) != like) continue;
        make_private(name);
    }
    for (std::size_t i = 0; i < system_.size(); ++i) {
        if (skeleton && skeleton_match(*skeleton, system_[i].name) != like) continue;
        make_private(names().intern(system_[i].name));
    }
    if (level_ < 32) private_levels_ |= 1u << level_;
}

// Both the mark on the older variable and the new slot take level_, so it must already be the
// level that is to own the parameter.
void Variables::create_parameter(uint16_t name, const Value& v) {
    make_private(name);
    int n = create(name, false);
    try {
        store(n, -1, v);
    } catch (...) {
        // Removes the unfinished parameter. The mark make_private set stays until end_level lifts
        // it.
        release_slot(n);
        throw;
    }
}

// find follows this slot to the target, so reads and assignments by name work on the target
// variable itself.
void Variables::create_reference(uint16_t name, int target) {
    make_private(name);
    int n = create(name, false);
    Slot& s = slots()[n];
    s.type = kTypeReference;
    s.set_block(uint32_t(target));
}

// Works on the slot find_raw gives, so releasing a reference drops only the reference and not its
// target.
void Variables::release(uint16_t name) {
    int n = find_raw(name);
    if (n >= 0) release_slot(n);
}

void Variables::release_all(const std::string* skeleton, bool like) {
    for (int i = 0; i < count_; ++i) {
        const Slot& s = slots()[i];
        if (s.free() || s.hidden) continue;
        // Inside a procedure only the private variables of the current level go; at level 0 any
        // variable that is not hidden may go.
        if (level_ > 0 && ((s.level & kPublic) || (s.level & 0x7F) != level_)) continue;
        if (skeleton && skeleton_match(*skeleton, names().text(s.name)) != like) continue;
        release_slot(i);
    }
}

void Variables::release_level_all() { release_all(nullptr, true); }

// Hidden variables and those of other levels go too. The system variables are not touched.
void Variables::clear_memory() {
    for (int i = 0; i < count_; ++i)
        if (!slots()[i].free()) release_slot(i);
    compact();
}

void Variables::end_level(int level) {
    // Private variables live in the top region; hidden marks may be
    // anywhere, but only where a PRIVATE or a parameter put them.
    // While the levels there only fall from top_ upward, the walk ends at
    // the first variable of a lower level.
    for (int i = top_; i < count_; ++i) {
        const Slot& s = slots()[i];
        if (s.free()) continue;
        // Public slots and those of lower levels stay.
        if (!(s.level & kPublic) && (s.level & 0x7F) >= level) release_slot(i);
        else if (top_levels_fall_) break;
    }
    // An empty region is in order by definition, so the quick walk can be used again.
    if (top_ >= count_) top_levels_fall_ = true;
    if (marks_in_order_) {
        // The marks of this level and above are the newest ones.
        while (!hidden_slots_.empty()) {
            Slot& s = slots()[hidden_slots_.back()];
            if ((s.hidden & 0x7F) < level) break;
            s.hidden = 0;
            hidden_slots_.pop_back();
        }
    } else {
        std::size_t left = 0;
        for (uint16_t n : hidden_slots_) {
            Slot& s = slots()[n];
            if ((s.hidden & 0x7F) >= level) s.hidden = 0;
            else hidden_slots_[left++] = n;
        }
        hidden_slots_.resize(left);
    }
    if (hidden_slots_.empty()) marks_in_order_ = true;
    // system_saves_ counts the saved values of all system variables, so the list is passed over
    // when there are none. With saves from levels 2 and 3, ending level 2 puts back the one from 3
    // and then the one from 2, which leaves the oldest value in force.
    for (std::size_t i = 0; system_saves_ && i < system_.size(); ++i) {
        SystemVariable& v = system_[i];
        while (!v.saved.empty() && v.saved.back().level >= level) {
            v.value = v.saved.back().value;
            v.saved.pop_back();
            --system_saves_;
        }
    }
    // Keeps the bits below level: ending level 3 keeps levels 0 to 2.
    if (level < 32) private_levels_ &= (1u << level) - 1;
}

// A set bit means that PRIVATE ran or a private variable was made at this level, not that such a
// variable still exists.
bool Variables::level_owns_privates(int level) const {
    return level < 32 && (private_levels_ & (1u << level));
}

int Variables::system_index_slow(uint16_t name) const {
    int found = -1;
    const std::string& t = names().text(name);
    // Names of system variables all begin with an underscore, so other names skip the search.
    if (!t.empty() && t[0] == '_') {
        for (std::size_t i = 0; i < system_.size(); ++i)
            if (t == system_[i].name) found = int(i);
    }
    if (name >= system_cache_.size()) {
        system_cache_.resize(std::size_t(name) + 64, 0);
        note_quick_limit();
    }
    // Cached as index + 2: 0 means not looked up yet, 1 means no system variable, and 2 is the
    // first entry of the list.
    system_cache_[name] = int8_t(found + 2);
    return found;
}

void Variables::read_system(int index, Value& out) {
    const SystemVariable& v = system_.at(std::size_t(index));
    if (v.keyword) {
        out = Value::string(keyword_text(v.value.ival));
        return;
    }
    out = v.value.value();
}

void Variables::assign_system(int index, const Value& val) {
    SystemVariable& v = system_.at(std::size_t(index));
    char t = val.is_string() ? 'C' : val.is_numeric() ? 'N' : val.type() == Type::D ? 'D'
             : val.type() == Type::L ? 'L' : '?';
    // A system variable never changes its type, unlike an ordinary one.
    if (t != v.type) raise_error(err::DATA_TYPE_MISMATCH);
    if (v.keyword) {
        std::string s = normal_name(std::string(val.text()).substr(0, 20));
        // The first code the variable accepts whose text begins the given string is taken, and
        // characters after it are ignored. An empty message text would match anything, so it is
        // passed over. If nothing matches, the variable keeps its value and no error is raised.
        for (int code = 1; code <= 13; ++code)
            if (keyword_allowed(v.name, code) && keyword_text(code) == std::string(val.text()).substr(0, keyword_text(code).size()) &&
                !keyword_text(code).empty()) {
                v.value.ival = code;
                return;
            }
        (void)s;
        return;
    }
    // Integers are converted, so the cell keeps the 'N' type of its entry.
    if (t == 'N') {
        v.value.type = 'N';
        v.value.real = val.as_double();
        v.value.width = uint8_t(val.width());
        v.value.aux = val.decimals();
        return;
    }
    v.value.set(val);
}

// ---------------------------------------------------------------------------
// Memory variable files

namespace {

using platform::get16;
using platform::get32;
using platform::get_double;
using platform::put16;
using platform::put32;
using platform::put_double;

// Builds the 32 bytes that restore_bytes expects: 11 for the name padded with zeros, 1 for the
// type, 4 for the long length, 2 for the small fields and 14 zeros.
void record_header(std::string& out, const std::string& name, char type, uint32_t len32, uint8_t b16, uint8_t b17) {
    std::string n = name.substr(0, 10);
    n.resize(11, '\0');
    out += n;
    out += type;
    put32(out, len32);
    out += char(b16);
    out += char(b17);
    out.append(14, '\0');
}

void save_cell(std::string& out, const std::string& name, const Cell& c) {
    switch (c.type) {
        case 'C':
            // The stored length counts the closing zero and must fit in one byte. 254 characters
            // still make a 'C' record; 255 or more make an 'H' record with the 32-bit length.
            if (c.str.size() + 1 <= 255) {
                record_header(out, name, 'C', 0, uint8_t(c.str.size() + 1), 0);
            } else {
                record_header(out, name, 'H', uint32_t(c.str.size() + 1), 0, 0);
            }
            out += c.str;
            out += '\0';
            break;
        case 'N':
            record_header(out, name, 'N', 0, c.width, uint8_t(c.aux));
            put_double(out, c.real);
            break;
        case 'I':
            // Written as a number without decimals, so it comes back from restore_bytes as 'N',
            // not 'I'.
            record_header(out, name, 'N', 0, c.width, 0);
            put_double(out, double(c.ival));
            break;
        case 'D':
            record_header(out, name, 'D', 0, 0, 0);
            put_double(out, c.real);
            break;
        default:
            record_header(out, name, 'L', 0, 1, 0);
            out += char(c.aux ? 1 : 0);
            break;
    }
}

}  // namespace

// Writes one record per name, for the variable visible now. A reference is saved under its own
// name with the value of its target.
std::string Variables::save_bytes(const std::string* skeleton, bool like) {
    std::string out;
    for (uint16_t name = 0; name < newest_.size(); ++name) {
        int n = find(name);
        if (n < 0) continue;
        const std::string& text = names().text(name);
        if (skeleton && skeleton_match(*skeleton, text) != like) continue;
        const Slot& s = slots()[n];
        if (s.type == 'A') {
            // The header is followed by rows and columns and then by one full record per element,
            // each under the array's name.
            record_header(out, text, 'A', 0, 0, 0);
            put16(out, s.rows());
            put16(out, s.cols());
            for (int k = 0; k < s.count(); ++k) save_cell(out, text, cell_of(elements_of(s)[k]));
        } else if (s.type == 'S') {
            // The size word is split into its high and low byte; restore_bytes joins them again.
            record_header(out, text, 'S', uint32_t(s.aux), uint8_t(s.word(0) >> 8), uint8_t(s.word(0)));
            out += text_of(s);
        } else {
            save_cell(out, text, cell_of(s));
        }
    }
    out += char(0x1A);
    return out;
}

// Records are stored as they are read, so an invalid one raises with the earlier ones already in
// place.
void Variables::restore_bytes(std::string_view bytes, bool additive) {
    if (!additive) release_level_all();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    std::size_t pos = 0;
    int array_slot = -1;
    std::size_t array_next = 0;
    auto need = [&](std::size_t n) {
        // pos moves only after this check has passed, so it never exceeds size and the subtraction
        // cannot wrap.
        if (n > size - pos) raise_error(err::MEMORY_FILE_INVALID);
    };
    while (pos < size && p[pos] != 0x1A) {
        need(32);
        const unsigned char* h = p + pos;
        // The limit of 11 covers a name field without a closing zero.
        std::string name(reinterpret_cast<const char*>(h), strnlen(reinterpret_cast<const char*>(h), 11));
        name = normal_name(name);
        if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_'))
            raise_error(err::MEMORY_FILE_INVALID);
        char type = char(h[11] & 0x7F);
        uint32_t len32 = get32(h + 12);
        uint8_t b16 = h[16], b17 = h[17];
        pos += 32;
        Cell cell;
        bool is_array = false, is_screen = false;
        uint16_t rows = 0, cols = 0;
        switch (type) {
            case 'C':
            case 'H': {
                std::size_t len = type == 'C' ? b16 : len32;
                need(len);
                std::string s(reinterpret_cast<const char*>(p + pos), len);
                // Drops the one closing zero that save_cell adds; other zeros belong to the text.
                if (!s.empty() && s.back() == '\0') s.pop_back();
                pos += len;
                cell.type = 'C';
                cell.str = std::move(s);
                break;
            }
            case 'N':
                need(8);
                cell.type = 'N';
                cell.real = get_double(p + pos);
                cell.width = b16;
                cell.aux = b17;
                pos += 8;
                break;
            case 'D':
                need(8);
                cell.type = 'D';
                cell.real = get_double(p + pos);
                // The empty date or a day of the calendar; NaN fails both.
                if (!(cell.real == 0 || (cell.real >= 1 && cell.real <= expr::kLastDay)))
                    raise_error(err::MEMORY_FILE_INVALID);
                cell.width = 8;
                pos += 8;
                break;
            case 'L':
                need(1);
                cell.type = 'L';
                cell.aux = p[pos] ? 1 : 0;
                pos += 1;
                break;
            case 'A':
                need(4);
                rows = get16(p + pos);
                cols = get16(p + pos + 2);
                pos += 4;
                is_array = true;
                break;
            case 'S':
                need(len32);
                cell.type = 'S';
                cell.str.assign(reinterpret_cast<const char*>(p + pos), len32);
                cell.ival = (b16 << 8) | b17;
                pos += len32;
                is_screen = true;
                break;
            case 'F': {
                // The low byte of the length field selects the form: 1 is a packed decimal number
                // in 12 bytes, 2 a signed 16-bit integer.
                int subtype = int(len32 & 0xFF);
                if (subtype == 1) {
                    need(12);
                    unsigned word = get16(p + pos);
                    // The top six bits count the digits and the low ten hold the exponent plus
                    // 309. The exponent is that of the first digit: digits 1, 2, 5 with a field of
                    // 311 give 125 * 10^(2 - 2) = 125.
                    int digits = int(word >> 10), exponent = int(word & 0x3FF) - 309;
                    // Two digits to a byte, 20 digits fill the ten bytes after the word; more
                    // would run past the record.
                    if (digits > 20) raise_error(err::MEMORY_FILE_INVALID);
                    double v = 0;
                    for (int i = 0; i < digits; ++i) {
                        unsigned char b = p[pos + 2 + i / 2];
                        // The high half of each byte comes first.
                        v = v * 10 + ((i % 2 == 0) ? (b >> 4) : (b & 0x0F));
                    }
                    v *= std::pow(10.0, exponent - (digits - 1));
                    cell.type = 'N';
                    cell.real = v;
                    cell.width = 20;
                    // No decimals are read from this form, so the current setting is used.
                    cell.aux = settings().decimals;
                    pos += 12;
                } else if (subtype == 2) {
                    need(2);
                    cell.type = 'I';
                    cell.ival = int16_t(get16(p + pos));
                    cell.width = 10;
                    pos += 2;
                } else {
                    raise_error(err::MEMORY_FILE_INVALID);
                }
                break;
            }
            default: raise_error(err::MEMORY_FILE_INVALID);
        }
        // While an array is being filled, records go to its elements in order and their names are
        // ignored. No slot is created meanwhile, so array_slot stays right.
        if (array_slot >= 0) {
            if (is_array || is_screen) raise_error(err::MEMORY_FILE_INVALID);
            store_cell(array_slot, int(array_next++), cell);
            if (array_next >= slots()[array_slot].count()) array_slot = -1;
            continue;
        }
        uint16_t index = names().intern(name);
        if (system_index(index) >= 0) {
            // A record of a system variable's name never overwrites it;
            // an array of that name is skipped with its elements.
            if (is_array) {
                std::size_t count = std::size_t(rows) * (cols ? cols : 1);
                for (std::size_t i = 0; i < count && pos < size; ++i) {
                    need(32);
                    char et = char(p[pos + 11] & 0x7F);
                    uint32_t l = get32(p + pos + 12);
                    // Data size by type; 0 marks a type that cannot be an element and is refused.
                    std::size_t d = et == 'C' ? p[pos + 16] : et == 'H' ? l : et == 'L' ? 1 : et == 'N' || et == 'D' ? 8 : 0;
                    if (!d) raise_error(err::MEMORY_FILE_INVALID);
                    pos += 32;
                    need(d);
                    pos += d;
                }
            }
            continue;
        }
        int n = find_raw(index);
        // Only a variable of this level is overwritten. One of another level is left alone and a
        // new one goes in front, and a reference is not followed, so its target keeps its value.
        if (n < 0 || (slots()[n].level & 0x7F) != level_ || slots()[n].type == kTypeReference)
            n = create(index, false);
        // An old array is dropped first, so dimension builds a fresh one with .F. elements instead
        // of keeping old values.
        if (slots()[n].type == 'A') {
            Slot& s = slots()[n];
            free_blocks(s);
            s.type = 'L';
            std::memset(s.value, 0, sizeof s.value);
        }
        if (is_array) {
            // Both limits are tested here so that bad sizes are reported as an invalid file, not
            // with the errors dimension would raise.
            if (rows == 0) raise_error(err::MEMORY_FILE_INVALID);
            long count = long(rows) * (cols ? cols : 1);
            if (count > kMaxArrayElements) raise_error(err::MEMORY_FILE_INVALID);
            dimension(index, rows, cols);
            array_slot = find(index);
            array_next = 0;
        } else {
            store_cell(n, -1, cell);
        }
    }
}

// ---------------------------------------------------------------------------
// The memory listing

namespace {

// Pads only the last line of s, counting columns from its newline; a line already that long is
// left alone.
std::string pad_to(std::string s, std::size_t col) {
    std::size_t line_start = s.rfind('\n');
    line_start = line_start == std::string::npos ? 0 : line_start + 1;
    std::size_t c = s.size() - line_start;
    if (c < col) s.append(col - c, ' ');
    return s;
}
std::size_t column_of(const std::string& s) {
    std::size_t line_start = s.rfind('\n');
    return s.size() - (line_start == std::string::npos ? 0 : line_start + 1);
}

void value_text(std::string& out, const Cell& c) {
    switch (c.type) {
        case 'C': {
            out += '"';
            // Longer strings are cut to ten characters, followed by their length.
            if (c.str.size() > 255) {
                out += c.str.substr(0, 10) + "...\"";
                out += format_message(" %7u %r", {unsigned(c.str.size()), int(8 * 1024 + 143)});
                return;
            }
            std::size_t start = column_of(out);
            std::size_t i = 0;
            while (i < c.str.size()) {
                std::size_t col = column_of(out);
                // Text wraps at column 60 and goes on under its first character: if it starts in
                // column 20, each line holds 40. At least one character is always taken, so the
                // loop ends.
                std::size_t room = col < 60 ? 60 - col : 1;
                out += c.str.substr(i, room);
                i += room;
                if (i < c.str.size()) out += "\n" + std::string(start, ' ');
            }
            out += '"';
            return;
        }
        case 'N':
        case 'I': {
            Value v = c.value();
            out += expr::default_plain_display(v);
            char buf[64];
            // Numbers appear twice, in their display form and then with eight decimals.
            std::snprintf(buf, sizeof buf, "  (%19.8f)", v.as_double());
            out += buf;
            return;
        }
        default: out += expr::default_plain_display(c.value()); return;
    }
}

}  // namespace

// Lists the bottom region upward and the top region from the end downward. The totals and system
// variables follow only when no skeleton is given. owner turns a level into the text shown beside
// a private variable.
std::string Variables::memory_listing(const std::string* like, const std::function<std::string(int)>& owner) {
    std::string out;
    int listed = 0;
    long bytes = 0;
    auto one = [&](int i) {
        const Slot s = slots()[i];  // a copy: the listing allocates nothing in the arena, but stays safe
        const std::string& name = names().text(s.name);
        if (like && !skeleton_match(*like, name)) return;
        ++listed;
        char buf[32];
        std::snprintf(buf, sizeof buf, "\n%-12s", name.c_str());
        out += buf;
        // A hidden variable is labelled as such whether it is public or private.
        out += s.hidden ? group8(21) : (s.level & kPublic) ? group8(19) : group8(20);
        char type = s.type == 'I' ? 'N' : s.type == kTypeReference ? '@' : s.type;
        std::snprintf(buf, sizeof buf, "%c  ", type);
        out += buf;
        // A string counts as 7 bytes plus its length, so abc adds 10. Strings inside arrays are
        // not counted.
        if (s.type == 'C') bytes += 7 + long(s.aux);
        if (s.type == kTypeReference) {
            if (s.target() < count_) out += names().text(slots()[s.target()].name);
        } else if (s.type == 'S') {
            out += format_message("%d by %d", {s.word(0) >> 8, s.word(0) & 0xFF});
        } else if (s.type != 'A') {
            value_text(out, cell_of(s));
        }
        if (!(s.level & kPublic) && s.type != kTypeReference) {
            out = pad_to(out, 61);
            // Text that ends exactly at the column gets a space, so it does not run into the
            // owner.
            if (column_of(out) == 61 && out.back() != ' ') out += ' ';
            if (owner) out += owner(s.level & 0x7F);
        }
        if (s.type == 'A') {
            for (int k = 0; k < s.count(); ++k) {
                out += "\n  ";
                // Turns the element number back into subscripts: element 5 with 3 columns is shown
                // as (2,3).
                if (s.cols())
                    std::snprintf(buf, sizeof buf, "(%4d,%4d)     ", k / s.cols() + 1, k % s.cols() + 1);
                else
                    std::snprintf(buf, sizeof buf, "     (%4d)     ", int(k) + 1);
                out += buf;
                const Cell e = cell_of(elements_of(slots()[i])[k]);
                out += char(e.type == 'I' ? 'N' : e.type);
                out += "  ";
                value_text(out, e);
            }
        }
    };
    for (int i = 0; i < bottom_; ++i)
        if (!slots()[i].free()) one(i);
    for (int i = count_ - 1; i >= top_; --i)
        if (!slots()[i].free()) one(i);
    if (like) return out;
    out += format_message(message_text(MessageId(8 * 1024 + 17)), {listed, bytes});
    out += format_message(message_text(MessageId(8 * 1024 + 18)),
                          {slot_count() - listed});
    out += "\n" + group8(139) + "\n";
    int count = 0;
    for (const SystemVariable& v : system_) {
        ++count;
        // Each saved value counts besides the current one. _CLIPTEXT is counted too, though it is
        // not listed.
        count += int(v.saved.size());
        if (std::string_view(v.name) == "_CLIPTEXT") continue;
        char buf[32];
        std::snprintf(buf, sizeof buf, "\n%-12s", v.name);
        out += buf;
        // A system variable appears as private once some level has saved its value, and as public
        // otherwise.
        out += v.saved.empty() ? group8(19) : group8(20);
        out += v.type;
        out += "  ";
        if (v.keyword) {
            out += "\"" + keyword_text(v.value.ival) + "\"";
        } else {
            value_text(out, v.value);
        }
        if (!v.saved.empty()) {
            out = pad_to(out, 61);
            if (owner) out += owner(v.saved.back().level);
            // The saved values follow newest first, labelled as hidden.
            for (auto it = v.saved.rbegin(); it != v.saved.rend(); ++it) {
                std::snprintf(buf, sizeof buf, "\n%-12s", v.name);
                out += buf;
                out += group8(21);
                out += v.type;
                out += "  ";
                if (v.keyword) out += "\"" + keyword_text(it->value.ival) + "\"";
                else value_text(out, it->value);
            }
        }
    }
    out += "\n\n" + format_message(message_text(MessageId(8 * 1024 + 140)), {count});
    return out;
}

}  // namespace tarnic::vars
