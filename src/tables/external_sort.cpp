// The external sort: memory loads sorted by a radix sort over slot chains,
// runs spread polyphase over seven work files, merged six ways through a
// tree of losers.
#include "tables/external_sort.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "language/errors.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "startup/format.h"
#include "startup/settings.h"
#include "tables/file_layer.h"
#include "tables/record_counter.h"
#include "startup/resources.h"
#include "tables/tables_state.h"

namespace tarnic::tables {

namespace {

// A slot is named by a link: its block in the top 8 bits, its number in
// that block below. A block holds at most 16 MB, so at most 2^21 slots.
constexpr uint32_t kNoSlot = 0xFFFFFFFF;
constexpr int kSlotBits = 24;
constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;
constexpr int kInputs = kSortFiles - 1;
// Memory left to the rest of the system when there is plenty.
constexpr uint64_t kMemoryKept = 100000;
// Entries between two looks at the keyboard while entries stream.
constexpr uint32_t kPollInterval = 1024;
// "+keys merged at level %d"
constexpr MessageId kMsgKeysMerged = msg_id(3, 22);

struct WorkFile {
    int file = -1;      // file number, -1 while not created
    uint32_t a = 0;     // ideal number of runs
    uint32_t d = 0;     // dummy runs
};

// ESC with SET ESCAPE ON. `always` looks at once; otherwise only when the
// clock ticked since the last look, so that streaming entries costs a
// clock read every kPollInterval entries.
class EscapeWatch {
public:
    bool pressed(bool always) {
        if (!settings().escape) return false;
        if (!always) {
            uint32_t t = platform::ticks_of_ns(platform::elapsed_ns());
            if (t == last_tick_) return false;
            last_tick_ = t;
        }
        auto& in = platform::input();
        in.collect();
        return in.take_break_key();
    }

private:
    uint32_t last_tick_ = 0;
};

class Sorter {
public:
    explicit Sorter(SortDescriptor& d)
        : d_(d), r_((d.entry_size + 3) / 4 * 4), s_(r_ + 4) {
        tables_state().sort.active.push_back(&d_);
    }
    ~Sorter() {
        // Work files are our own: what they hold is never wanted again.
        for (WorkFile& f : files_) {
            if (f.file < 0) continue;
            try {
                file_discard(f.file, false);
                file_close(f.file);
            } catch (...) {
            }
            f.file = -1;
        }
        free_blocks();
        std::erase(tables_state().sort.active, &d_);
    }
    Sorter(const Sorter&) = delete;
    Sorter& operator=(const Sorter&) = delete;

    bool run();

private:
    uint8_t* slot(uint32_t link) const { return base_[link >> kSlotBits] + (link & kSlotMask) * s_; }
    static uint32_t link_of(const uint8_t* slot) { return platform::get32(slot); }
    static void set_link(uint8_t* slot, uint32_t link) { platform::set32(slot, link); }
    const uint8_t* key(const uint8_t* entry) const { return entry + d_.key_offset; }

    void plan_memory();
    uint32_t take_blocks(uint64_t allowed, uint32_t wanted);
    void free_blocks();
    void chain_free_slots();
    uint32_t fill();
    void radix_sort();
    void consume_chain();
    bool distribute();
    bool merge();
    bool merge_step(int level);
    int work_file(int index);
    void write_run(int index);
    bool has_run(int index);
    uint32_t read_u32(int file);
    void read_entry(int file, uint8_t* into);

    SortDescriptor& d_;
    const uint32_t r_;  // the entry size rounded up to a multiple of 4
    const uint32_t s_;  // the slot size
    uint32_t load_ = 0;
    std::array<uint8_t*, kSortBlocks> base_{};
    std::array<uint32_t, kSortBlocks> slots_in_{};
    uint32_t free_ = kNoSlot;   // the free chain
    uint32_t head_ = kNoSlot;   // the filled (then sorted) chain
    uint32_t filled_ = 0;
    uint32_t lookahead_ = kNoSlot;  // the last slot, kept out of the loads
    bool carried_ = false;      // it holds the first entry of the next load
    bool ended_ = false;        // the producer reported its end
    std::array<WorkFile, kSortFiles> files_{};  // files 1 to 7
    int level_ = 0;
    EscapeWatch escape_;
    // Entry buffers of a merge step when the slots are fewer than inputs.
    std::vector<uint8_t> scratch_;
};

// --- memory ---------------------------------------------------------------

void Sorter::plan_memory() {
    const uint64_t a = uint64_t{mem::memory_stat(13)} + mem::purgeable_bytes();
    const uint64_t m = std::max(a / 2, a > kMemoryKept ? a - kMemoryKept : 0);
    const uint64_t need = uint64_t{d_.expected} * s_;
    uint64_t loads = m ? (need + m - 1) / m : d_.expected;
    if (loads == 0) loads = 1;
    load_ = static_cast<uint32_t>(d_.expected / loads + 2);
    const uint32_t enough = std::min(load_, d_.expected);
    uint32_t got = take_blocks(m, load_);
    if (got < enough) {
        // Caches may hold what a load needs: give them up and try once more.
        free_blocks();
        mem::purge_all_and_compact();
        got = take_blocks(m, load_);
    }
    if (got < 2) raise_error(err::INSUFFICIENT_MEMORY);
    const int last = d_.block_count - 1;
    lookahead_ = (static_cast<uint32_t>(last) << kSlotBits) | (slots_in_[static_cast<size_t>(last)] - 1);
    chain_free_slots();
}

uint32_t Sorter::take_blocks(uint64_t allowed, uint32_t wanted) {
    uint32_t got = 0;
    while (d_.block_count < kSortBlocks && got < wanted) {
        uint64_t n = mem::memory_stat(14) / s_;
        n = std::min<uint64_t>(n, allowed / s_);
        n = std::min<uint64_t>(n, wanted - got);
        n = std::min<uint64_t>(n, kSlotMask);
        if (n == 0) break;
        const auto bytes = static_cast<uint32_t>(n * s_);
        mem::Handle h = mem::handle_alloc(bytes, mem::kOwnerTemp | mem::kLocked | mem::kTemporary);
        if (!h) break;
        const int b = d_.block_count++;
        d_.blocks[b] = h;
        base_[b] = static_cast<uint8_t*>(mem::handle_deref(h));
        slots_in_[b] = static_cast<uint32_t>(n);
        got += static_cast<uint32_t>(n);
        const uint64_t taken = mem::block_bytes(bytes);
        allowed = allowed > taken ? allowed - taken : 0;
    }
    return got;
}

void Sorter::free_blocks() {
    for (int b = 0; b < d_.block_count; ++b) {
        if (mem::memory_ready()) mem::handle_free(d_.blocks[b]);
        d_.blocks[b] = nullptr;
    }
    d_.block_count = 0;
}

// Chains every slot into the free chain in the order of memory, so that a
// load is filled, and its first radix pass walks, front to back.
void Sorter::chain_free_slots() {
    uint32_t next = kNoSlot;
    for (int b = d_.block_count - 1; b >= 0; --b) {
        for (uint32_t i = slots_in_[b]; i-- > 0;) {
            const uint32_t link = (static_cast<uint32_t>(b) << kSlotBits) | i;
            if (link == lookahead_) continue;
            set_link(slot(link), next);
            next = link;
        }
    }
    free_ = next;
    head_ = kNoSlot;
    filled_ = 0;
}

// --- forming runs -----------------------------------------------------------

// Fills free slots from the producer until it ends or no slot is left;
// returns the number filled. The filled chain keeps the producer's order.
// When every slot is filled the producer is asked once more, into the
// lookahead slot, so that a load that holds the last entry knows it: that
// entry, when there is one, opens the next load.
uint32_t Sorter::fill() {
    uint32_t tail = kNoSlot;
    head_ = kNoSlot;
    filled_ = 0;
    auto append = [&](uint32_t link) {
        set_link(slot(link), kNoSlot);
        if (tail == kNoSlot) head_ = link;
        else set_link(slot(tail), link);
        tail = link;
        ++filled_;
    };
    if (carried_) {
        const uint32_t link = free_;
        uint8_t* s = slot(link);
        free_ = link_of(s);
        std::memcpy(s + 4, slot(lookahead_) + 4, r_);
        append(link);
        carried_ = false;
    }
    while (free_ != kNoSlot) {
        uint8_t* s = slot(free_);
        if (d_.producer(d_, s + 4) != 0) {
            ended_ = true;
            return filled_;
        }
        const uint32_t link = free_;
        free_ = link_of(s);
        append(link);
        if ((filled_ % kPollInterval) == 0 && escape_.pressed(false)) {
            d_.escaped = true;
            return filled_;
        }
    }
    if (d_.producer(d_, slot(lookahead_) + 4) != 0) ended_ = true;
    else carried_ = true;
    return filled_;
}

// A least-significant-byte radix sort of the filled chain: for each key
// byte from the last to the first, the chain is dealt into 256 chains by
// that byte, each keeping its order, and they are joined in byte order.
// Only links move. A byte that every entry has alike leaves the order as it
// is, so it is passed over.
void Sorter::radix_sort() {
    if (filled_ < 2 || d_.key_length == 0) return;
    std::vector<uint8_t> differs(d_.key_length, 0);
    {
        const uint8_t* first = key(slot(head_) + 4);
        for (uint32_t l = head_; l != kNoSlot;) {
            const uint8_t* s = slot(l);
            const uint8_t* k = key(s + 4);
            for (uint32_t i = 0; i < d_.key_length; ++i) differs[i] |= static_cast<uint8_t>(k[i] ^ first[i]);
            l = link_of(s);
        }
    }
    std::array<uint32_t, 256> heads, tails;
    for (uint32_t pos = d_.key_length; pos-- > 0;) {
        if (!differs[pos]) continue;
        heads.fill(kNoSlot);
        const uint32_t at = 4 + d_.key_offset + pos;
        for (uint32_t l = head_; l != kNoSlot;) {
            uint8_t* s = slot(l);
            const uint32_t next = link_of(s);
            const uint8_t v = s[at];
            if (heads[v] == kNoSlot) heads[v] = l;
            else set_link(slot(tails[v]), l);
            tails[v] = l;
            l = next;
        }
        uint32_t tail = kNoSlot;
        head_ = kNoSlot;
        for (int v = 0; v < 256; ++v) {
            if (heads[v] == kNoSlot) continue;
            if (tail == kNoSlot) head_ = heads[v];
            else set_link(slot(tail), heads[v]);
            tail = tails[v];
        }
        set_link(slot(tail), kNoSlot);
    }
}

void Sorter::consume_chain() {
    for (uint32_t l = head_; l != kNoSlot;) {
        const uint8_t* s = slot(l);
        const uint32_t next = link_of(s);
        d_.consumer(d_, s + 4);
        l = next;
    }
}

// --- work files ---------------------------------------------------------------

int Sorter::work_file(int index) {
    WorkFile& f = files_[static_cast<size_t>(index)];
    if (f.file < 0) {
        f.file = file_temp(settings().sortwork);
        file_set_bulk(f.file, true);
    }
    return f.file;
}

void Sorter::write_run(int index) {
    const int f = work_file(index);
    uint8_t length[4];
    platform::set32(length, filled_);
    file_write(f, length, 4);
    for (uint32_t l = head_; l != kNoSlot;) {
        const uint8_t* s = slot(l);
        file_write(f, s + 4, r_);
        l = link_of(s);
    }
}

uint32_t Sorter::read_u32(int file) {
    uint8_t b[4];
    if (file_read(file, b, 4) != 4) raise_error(err::FILE_READ_ERROR);
    return platform::get32(b);
}

void Sorter::read_entry(int file, uint8_t* into) {
    if (file_read(file, into, r_) != r_) raise_error(err::FILE_READ_ERROR);
}

// A dummy run, or data not yet read.
bool Sorter::has_run(int index) {
    const WorkFile& f = files_[static_cast<size_t>(index)];
    if (f.d > 0) return true;
    return f.file >= 0 && file_tell(f.file) < file_length(f.file);
}

// Spreads the runs over files 1 to 6 by the polyphase plan with horizontal
// distribution; the first run is in the slots already. False when ESC
// stopped it.
bool Sorter::distribute() {
    for (int j = 0; j < kInputs; ++j) files_[static_cast<size_t>(j)].a = files_[static_cast<size_t>(j)].d = 1;
    files_[kInputs].a = files_[kInputs].d = 0;
    level_ = 0;
    int j = 0;
    for (;;) {
        if (d_.escaped || escape_.pressed(true)) {
            d_.escaped = true;
            return false;
        }
        write_run(j);
        --files_[static_cast<size_t>(j)].d;
        level_ = std::max(level_, 1);
        if (ended_) return true;
        if (files_[static_cast<size_t>(j)].d < files_[static_cast<size_t>(j + 1)].d) {
            ++j;
        } else if (files_[static_cast<size_t>(j)].d != 0) {
            j = 0;
        } else {
            ++level_;
            const uint32_t z = files_[0].a;
            for (int i = 0; i < kInputs; ++i) {
                WorkFile& f = files_[static_cast<size_t>(i)];
                const uint32_t next = files_[static_cast<size_t>(i + 1)].a;
                f.d = z + next - f.a;
                f.a = z + next;
            }
            j = 0;
        }
        chain_free_slots();
        const uint32_t n = fill();
        if (d_.escaped) return false;
        if (n == 0) return true;
        radix_sort();
    }
}

// --- merging ----------------------------------------------------------------

bool Sorter::merge() {
    for (WorkFile& f : files_)
        if (f.file >= 0) file_seek(f.file, 0);
    for (int level = level_; level >= 1; --level) {
        if (level > 1) record_counter().show(format_message(message_text(kMsgKeysMerged), {level}));
        while (has_run(kInputs - 1)) {
            if (escape_.pressed(true)) {
                d_.escaped = true;
                return false;
            }
            if (!merge_step(level)) return false;
        }
        // The output becomes the first input, each input the next, and the
        // emptied sixth the new output.
        WorkFile& out = files_[kInputs];
        if (out.file >= 0) file_seek(out.file, 0);
        WorkFile& emptied = files_[kInputs - 1];
        if (emptied.file >= 0) {
            file_seek(emptied.file, 0);
            file_truncate(emptied.file, 0);
        }
        std::rotate(files_.begin(), files_.begin() + kInputs, files_.end());
    }
    return true;
}

// One merge step: the next run of each of files 1 to 6 (a dummy counts as
// empty) merged into one, written to file 7 above level 1, handed to the
// consumer at level 1. False when ESC stopped it.
bool Sorter::merge_step(int level) {
    std::array<uint32_t, kInputs> left{};
    std::array<int, kInputs> file{};
    bool all_dummy = true;
    for (int i = 0; i < kInputs; ++i) {
        WorkFile& f = files_[static_cast<size_t>(i)];
        file[static_cast<size_t>(i)] = f.file;
        if (f.d > 0) {
            --f.d;
            continue;
        }
        all_dummy = false;
        if (f.file >= 0 && file_tell(f.file) < file_length(f.file)) {
            left[static_cast<size_t>(i)] = read_u32(f.file);
            // A run longer than what the file still holds is damage.
            if (uint64_t{left[static_cast<size_t>(i)]} * r_ > file_length(f.file) - file_tell(f.file))
                raise_error(err::FILE_READ_ERROR);
        }
    }
    if (all_dummy) {
        ++files_[kInputs].d;
        return true;
    }

    // The entry buffers of this step: one per input, in the slots' memory,
    // which holds no entries while runs are merged.
    std::array<uint8_t*, kInputs> entry{};
    {
        uint32_t need = kInputs;
        for (int b = 0; b < d_.block_count && need; ++b) {
            for (uint32_t i = 0; i < slots_in_[b] && need; ++i) {
                entry[static_cast<size_t>(kInputs - need)] = slot((static_cast<uint32_t>(b) << kSlotBits) | i);
                --need;
            }
        }
        if (need) {
            scratch_.resize(size_t{need} * r_);
            for (uint32_t k = 0; k < need; ++k)
                entry[static_cast<size_t>(kInputs - need + k)] = scratch_.data() + size_t{k} * r_;
        }
    }
    std::array<bool, kInputs> done{};
    for (int i = 0; i < kInputs; ++i) {
        const auto u = static_cast<size_t>(i);
        if (left[u] == 0) done[u] = true;
        else read_entry(file[u], entry[u]);
    }
    // held_first(h, c): the entry held at a node stays ahead of the one
    // climbing only when its key stretch is smaller; an exhausted input
    // ranks after every entry.
    auto held_first = [&](int h, int c) {
        if (done[static_cast<size_t>(h)]) return false;
        if (done[static_cast<size_t>(c)]) return true;
        return std::memcmp(key(entry[static_cast<size_t>(h)]), key(entry[static_cast<size_t>(c)]), d_.key_length) < 0;
    };
    // The tree of losers: node 0 the winner, 1 to 5 the losers, the leaf of
    // input i is node 6 + i. Every input climbs once to fill it.
    std::array<int, kInputs> tree;
    tree.fill(-1);
    auto climb = [&](int c) {
        for (int node = (kInputs + c) / 2; node >= 1; node /= 2) {
            int& held = tree[static_cast<size_t>(node)];
            if (held < 0) {
                // Filling: the node keeps the first comer; the second decides.
                held = c;
                return -1;
            }
            if (held_first(held, c)) std::swap(held, c);
        }
        return c;
    };
    for (int i = 0; i < kInputs; ++i) {
        int w = climb(i);
        if (w >= 0) tree[0] = w;
    }

    const bool to_file = level > 1;
    int out = -1;
    uint32_t placeholder = 0, count = 0;
    if (to_file) {
        out = work_file(kInputs);
        placeholder = file_tell(out);
        const uint8_t zero[4] = {0, 0, 0, 0};
        file_write(out, zero, 4);
    }
    RecordCounter& counter = record_counter();
    for (;;) {
        const int w = tree[0];
        const auto u = static_cast<size_t>(w);
        if (done[u]) break;
        if (to_file) {
            file_write(out, entry[u], r_);
            counter.tick();
        } else {
            d_.consumer(d_, entry[u]);
        }
        ++count;
        if (--left[u] == 0) done[u] = true;
        else read_entry(file[u], entry[u]);
        tree[0] = climb(w);
        if ((count % kPollInterval) == 0 && escape_.pressed(false)) {
            d_.escaped = true;
            return false;
        }
    }
    if (to_file) {
        const uint32_t end = file_tell(out);
        uint8_t length[4];
        platform::set32(length, count);
        file_write_at(out, placeholder, length, 4);
        file_seek(out, end);
    }
    return true;
}

bool Sorter::run() {
    plan_memory();
    fill();
    if (d_.escaped) return false;
    radix_sort();
    if (ended_) {
        // Everything fitted one load: no work file is made.
        consume_chain();
        return true;
    }
    if (!distribute()) return false;
    return merge();
}

}  // namespace

bool sort_entries(SortDescriptor& d) {
    d.escaped = false;
    if (d.expected == 0) return true;
    if (d.entry_size == 0 || d.key_offset + d.key_length > d.entry_size) raise_error(err::INVALID_KEY_LENGTH);
    Sorter sorter(d);
    return sorter.run();
}

void release_sort_blocks() {
    TablesState* t = current_tables_state();
    if (!t) return;
    for (SortDescriptor* d : t->sort.active) {
        for (int b = 0; b < d->block_count; ++b) {
            if (mem::memory_ready()) mem::handle_free(d->blocks[b]);
            d->blocks[b] = nullptr;
        }
        d->block_count = 0;
    }
}

}  // namespace tarnic::tables
