/*
 * Keeps an index as a tree of fixed-size nodes in a file. An entry is a key followed by a
 * four-byte number, a record number in a leaf and the file offset of a child above it; the key of
 * an upper entry is the highest key of its child, and the nodes of a level are chained both ways.
 * Inserting and removing recurse from the root, and each level returns a Report that tells its
 * parent what to change. Searches leave a hint, a leaf and a position in it, from which step moves
 * along the leaves; each insert or remove clears it. A bulk load runs as load_begin, load for each
 * entry in ascending order, then load_end.
 */
#include "indexes/standard_index.h"

#include <algorithm>
#include <cstring>

#include "language/errors.h"
#include "platform/bytes.h"
#include "tables/file_layer.h"

namespace tarnic::indexes {

namespace {

using tables::file_length;
using tables::file_read_at;
using tables::file_write_at;

// Bounds each descent, so that child offsets that form a loop in a damaged file end in an error
// and not in an endless search.
constexpr int kMaxDepth = 40;

// The numbers inside entries have their high byte first, unlike those of the header and the node
// heads, which put16 and put32 write low byte first.
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void put_be32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    put16(p, uint16_t(v));
    put16(p + 2, uint16_t(v >> 16));
}

[[noreturn]] void damaged() { raise_error(err::INDEX_MISMATCH_RECREATE); }

// Attributes are at byte 0, the entry count at 2, the left and right neighbours at 4 and 8, and
// the entries begin at 12. Attribute 1 marks the root and 2 a leaf, so a root that is also a leaf
// has 3.
struct Node {
    uint8_t bytes[kNodeSize];
    uint16_t attributes() const { return platform::get16(bytes); }
    void set_attributes(uint16_t a) { put16(bytes, a); }
    bool leaf() const { return attributes() & 2; }
    int count() const { return platform::get16(bytes + 2); }
    void set_count(int n) { put16(bytes + 2, uint16_t(n)); }
    uint32_t left() const { return platform::get32(bytes + 4); }
    uint32_t right() const { return platform::get32(bytes + 8); }
    void set_left(uint32_t v) { put32(bytes + 4, v); }
    void set_right(uint32_t v) { put32(bytes + 8, v); }
};

// Works on the block b it was made for: callers read exact and at_end from it after a call, and
// its key length sets the size of the entries. The three offsets of the header are kept in memory
// and written back whenever a node is allocated or freed.
class StandardTree final : public IndexTree {
public:
    using IndexTree::IndexTree;

    void read_header() override {
        uint8_t h[kNodeSize] = {};
        if (file_read_at(b.file, b.header, h, kNodeSize) < kStandardCreated) damaged();
        root_ = platform::get32(h);
        free_ = platform::get32(h + 4);
        eof_ = platform::get32(h + 8);
        b.key_length = platform::get16(h + 12);
        b.options = h[14];
        b.key_text = text_at(h + kStandardKeyText);
        b.for_text = text_at(h + kStandardForText);
        const uint32_t size = file_length(b.file);
        // Root and free list must be whole node offsets between the header and eof_, though the
        // free list may be empty. A file longer than eof_ is refused but a shorter one is not,
        // since allocate raises eof_ before the new node is written.
        if (b.key_length < 1 || b.key_length > kStandardMaxKey || root_ % kNodeSize || root_ < kNodeSize ||
            root_ >= eof_ || eof_ % kNodeSize || size > eof_ || (free_ != kNone && (free_ % kNodeSize || free_ < kNodeSize || free_ >= eof_)))
            damaged();
        // Comes after the key length has been read and checked, as the entry size and capacity
        // follow from it.
        set_sizes();
        clear_hint();
    }

    void create() override {
        uint8_t h[kStandardCreated] = {};
        // The root comes right after the header's block, and the first node to be allocated will
        // follow it at eof_.
        root_ = kNodeSize;
        free_ = kNone;
        eof_ = 2 * kNodeSize;
        fill_header(h);
        // At most one byte less than the room is copied into the zeroed buffer, so each text ends
        // with a zero byte, where text_at stops.
        std::memcpy(h + kStandardKeyText, b.key_text.data(), std::min<std::size_t>(b.key_text.size(), kStandardTextSize - 1));
        std::memcpy(h + kStandardForText, b.for_text.data(), std::min<std::size_t>(b.for_text.size(), kStandardTextSize - 1));
        file_write_at(b.file, b.header, h, kStandardCreated);
        // An empty tree is a root that is also a leaf, with no entries and no neighbours.
        Node root{};
        root.set_attributes(3);
        root.set_left(kNone);
        root.set_right(kNone);
        write(root_, root);
        set_sizes();
        clear_hint();
    }

    uint32_t search(const uint8_t* key, int length, unsigned mode) override {
        b.exact = false;
        clear_hint();
        if (length > b.key_length) return 0;
        // A search by order becomes one for the last equal key in a descending index and for the
        // first otherwise.
        if (mode & kSearchByOrder) mode = (mode & ~kSearchByOrder) | (b.descending ? kSearchLast : kSearchFirst);
        if (mode & kSearchLast) return search_last(key, length, mode & kSearchNearest);
        uint32_t off = 0;
        int pos = 0;
        if (!descend_first(key, length, off, pos)) return 0;
        const Node& n = peek(off);
        const int c = std::memcmp(entry(n, pos), key, std::size_t(length));
        // The entry found is less than the key when all keys in the tree are; there is then no
        // nearest record and no hint.
        if (c < 0) return 0;
        hint_leaf_ = off;
        hint_pos_ = pos;
        // Just the bytes sought are compared, so "SM" matches "SMITH" exactly. Without
        // kSearchNearest a greater key gives 0, though the hint stays on it.
        b.exact = c == 0;
        return b.exact || (mode & kSearchNearest) ? record(n, pos) : 0;
    }

    uint32_t first() override { return end_entry(false); }
    uint32_t last() override { return end_entry(true); }

    bool at_hint(uint32_t rec) override {
        if (hint_leaf_ == kNone) return false;
        // The hint may be out of date, so the leaf is looked at again and must still hold this
        // record at this place. Testing the offset first gives a plain false where peek would
        // raise.
        if (!valid(hint_leaf_)) return false;
        const Node& n = peek(hint_leaf_);
        return n.leaf() && hint_pos_ < n.count() && record(n, hint_pos_) == rec;
    }

    bool locate(const uint8_t* key, uint32_t rec) override {
        clear_hint();
        uint32_t off = root_;
        for (int depth = 0;; ++depth) {
            if (depth > kMaxDepth) damaged();
            const Node& n = peek(off);
            const int c = n.count();
            if (n.leaf()) break;
            if (c == 0) damaged();
            int i = lower_bound(n, key, b.key_length);
            // A key greater than each separator belongs after the last child's keys, so the last
            // child is taken.
            if (i == c) i = c - 1;
            off = pointer(n, i);
        }
        // Forward through the equal keys, across leaves, to the record.
        bool placed = false;
        // No chain can have more nodes than the file has room for; more hops than that mean a loop
        // in the links.
        const uint32_t limit = eof_ / kNodeSize + 1;
        for (uint32_t hops = 0; off != kNone && hops <= limit; ++hops) {
            const Node& n = peek(off);
            const int c = n.count();
            int i = lower_bound(n, key, b.key_length);
            for (; i < c; ++i) {
                const int cmp = std::memcmp(entry(n, i), key, b.key_length);
                // The first entry not less than the key becomes the hint at once. If the record is
                // not found, the caller can count its move from there; if there is no such entry,
                // the hint stays empty.
                if (!placed) {
                    placed = true;
                    hint_leaf_ = off;
                    hint_pos_ = i;
                }
                if (cmp != 0) return false;
                if (record(n, i) == rec) {
                    hint_leaf_ = off;
                    hint_pos_ = i;
                    return true;
                }
            }
            // Equal keys may fill more than one leaf, so the search goes on to the right until a
            // different key or the end of the chain.
            off = n.right();
            if (off != kNone && !n.leaf()) damaged();
        }
        return false;
    }

    uint32_t step(int32_t by, bool checked) override {
        b.at_end = false;
        if (hint_leaf_ == kNone) {
            b.at_end = true;
            return 0;
        }
        // The position may lie outside the leaf and is brought back in on the way along the chain.
        // From position 8 of a leaf with 10 entries, a step of 5 gives 13, which is position 3 of
        // the next leaf. Being 64 bits wide, it cannot overflow.
        int64_t pos = int64_t(hint_pos_) + by;
        uint32_t off = hint_leaf_;
        for (;;) {
            // A copy and not a peek, because its links and count are still needed after the
            // neighbour has been peeked at.
            const Node n = read(off);
            const int c = n.count();
            if (c == 0 && off != root_) damaged();
            if (pos >= c) {
                const uint32_t next = n.right();
                if (next == kNone) {
                    hint_leaf_ = off;
                    // Past the end the hint rests on the last entry and the answer is 0. Past the
                    // start the answer is the first record, with at_end set as well; ordered_skip
                    // relies on this difference.
                    hint_pos_ = std::max(c - 1, 0);
                    b.at_end = true;
                    return 0;
                }
                const Node& s = peek(next);
                if (!s.leaf()) damaged();
                // With `checked`, a neighbour that does not point back shows that the chain has
                // changed around the hint. kNone then tells the caller to find the place again by
                // key.
                if (checked && s.left() != off) return kNone;
                pos -= c;
                off = next;
                continue;
            }
            if (pos < 0) {
                const uint32_t prev = n.left();
                if (prev == kNone) {
                    hint_leaf_ = off;
                    hint_pos_ = 0;
                    b.at_end = true;
                    return c ? record(n, 0) : 0;
                }
                const Node& s = peek(prev);
                if (!s.leaf()) damaged();
                if (checked && s.right() != off) return kNone;
                // Going back, the neighbour's count is added: position -3 before a leaf of 10
                // entries is position 7 in it.
                pos += s.count();
                if (s.count() == 0) damaged();
                off = prev;
                continue;
            }
            hint_leaf_ = off;
            hint_pos_ = int(pos);
            return record(n, int(pos));
        }
    }

    int insert(const uint8_t* key, uint32_t rec) override {
        // Entries are about to move within and between nodes, so a remembered position would no
        // longer be right.
        clear_hint();
        uint8_t e[kMaxKeyLength + 4];
        std::memcpy(e, key, b.key_length);
        put_be32(e + b.key_length, rec);
        Report r = insert_at(root_, e, 0);
        // The key is already in a unique index: nothing was written, and the caller gets 4.
        if (r.kind == kRefused) return 4;
        if (r.kind == kSplit) split_root(r);
        return 0;
    }

    void remove(const uint8_t* key, uint32_t rec) override {
        clear_hint();
        uint8_t e[kMaxKeyLength + 4];
        std::memcpy(e, key, b.key_length);
        put_be32(e + b.key_length, rec);
        // The root has no parent to tell, so the report is dropped. An entry that is not in the
        // tree changes nothing.
        Report r = remove_at(root_, e, 0);
        (void)r;
    }

    void load_begin() override {
        buffer_off_ = kNone;
        have_last_ = false;
    }

    void load(const uint8_t* e) override {
        // In a unique index the first of several equal keys stays. As the entries come sorted by
        // key and record number, that is the one with the lowest number.
        if (b.unique() && have_last_ && std::memcmp(last_key_, e, b.key_length) == 0) return;
        std::memcpy(last_key_, e, b.key_length);
        have_last_ = true;
        // The rightmost leaf is kept in memory, so that ascending entries are appended without a
        // descent or a write for each one.
        if (buffer_off_ == kNone) {
            buffer_off_ = rightmost_leaf();
            buffer_ = read(buffer_off_);
        }
        const int c = buffer_.count();
        if (c < capacity_) {
            std::memcpy(entry(buffer_, c), e, size_);
            buffer_.set_count(c + 1);
            return;
        }
        // The full leaf is written out first, because insert_entry reads the nodes from the file.
        // The entry then splits that leaf the usual way, which also sets the separators above, and
        // the next load picks up the new rightmost leaf.
        write(buffer_off_, buffer_);
        buffer_off_ = kNone;
        insert_entry(e);
    }

    void load_end() override {
        if (buffer_off_ == kNone) return;
        const int c = buffer_.count();
        if (c == 0) {
            buffer_off_ = kNone;
            return;
        }
        uint8_t e[kMaxKeyLength + 4];
        std::memcpy(e, entry(buffer_, c - 1), size_);
        // The last entry is taken out and inserted again the usual way. Appending to the buffer
        // left the separators above unchanged, and this insertion carries the leaf's highest key
        // up to them.
        buffer_.set_count(c - 1);
        write(buffer_off_, buffer_);
        buffer_off_ = kNone;
        insert_entry(e);
    }

    std::string check(std::vector<std::string>* entries) override {
        // An error raised by a damaged node becomes a text like the other findings, so a check
        // does not end the command.
        try {
            return check_tree(entries);
        } catch (...) {
            return "a node cannot be read";
        }
    }

    bool has_hint() const override { return hint_leaf_ != kNone; }

    void clear_hint() override {
        hint_leaf_ = kNone;
        hint_pos_ = 0;
    }

private:
    // What a level tells its parent: kNewHigh, the child's highest key is now key1; kSplit, the
    // child became two nodes, key1 at ptr1 and key2 at ptr2; kEmptied, the child was freed and its
    // entry must go; kGoOn, the equal keys may continue in the next child. After kNothing,
    // kRefused and kMissing the parent has nothing to do.
    enum Kind { kNothing, kNewHigh, kSplit, kRefused, kEmptied, kMissing, kGoOn };
    struct Report {
        Kind kind = kNothing;
        uint8_t key1[kMaxKeyLength + 4];
        uint32_t ptr1 = 0;
        uint8_t key2[kMaxKeyLength + 4];
        uint32_t ptr2 = 0;
    };

    static std::string text_at(const uint8_t* p) {
        std::size_t n = 0;
        while (n < kStandardTextSize - 1 && p[n]) ++n;
        return std::string(reinterpret_cast<const char*>(p), n);
    }

    void set_sizes() {
        size_ = b.key_length + 4;
        // A node has 500 bytes for entries: a key of 10 bytes makes entries of 14, and 35 of them
        // fit.
        capacity_ = int(500 / size_);
    }

    void fill_header(uint8_t* h) const {
        put32(h, root_);
        put32(h + 4, free_);
        put32(h + 8, eof_);
        put16(h + 12, b.key_length);
        h[14] = b.options;
        h[15] = 0;
    }
    // Writes just the first 16 bytes, so that the key and FOR texts stay as create wrote them.
    void write_header() {
        uint8_t h[16];
        fill_header(h);
        file_write_at(b.file, b.header, h, 16);
    }

    bool valid(uint32_t off) const {
        // The header's block, offsets inside a node and those from eof_ on are refused.
        return off % kNodeSize == 0 && off >= kNodeSize && off < eof_ && off + kNodeSize <= std::max(eof_, file_length(b.file));
    }

    Node read(uint32_t off) const {
        if (!valid(off)) damaged();
        Node n;
        const uint32_t got = file_read_at(b.file, off, n.bytes, kNodeSize);
        // A node that was allocated but not written yet may lie past the end of the file; what is
        // missing reads as zeros.
        if (got < kNodeSize) std::memset(n.bytes + got, 0, kNodeSize - got);
        // A count above the capacity would send entry() past the end of the node.
        if (n.count() > capacity_) damaged();
        return n;
    }
    // The node in the file layer's cache, read in place (valid until the
    // next call of the file layer), or a copy when it cannot be pointed at.
    const Node& peek(uint32_t off) {
        if (!valid(off)) damaged();
        if (const uint8_t* p = tables::file_point(b.file, off, kNodeSize)) {
            const Node& n = *reinterpret_cast<const Node*>(p);
            if (n.count() > capacity_) damaged();
            return n;
        }
        // There is a single spare node, so a second peek may overwrite what the first one
        // returned. Callers that need two nodes at once read a copy of one.
        spare_ = read(off);
        return spare_;
    }
    void write(uint32_t off, const Node& n) { file_write_at(b.file, off, n.bytes, kNodeSize); }

    uint8_t* entry(Node& n, int i) const { return n.bytes + 12 + std::size_t(i) * size_; }
    const uint8_t* entry(const Node& n, int i) const { return n.bytes + 12 + std::size_t(i) * size_; }
    uint32_t record(const Node& n, int i) const { return be32(entry(n, i) + b.key_length); }
    // The same four bytes as record(): in a node above the leaves they are the child's offset.
    uint32_t pointer(const Node& n, int i) const { return be32(entry(n, i) + b.key_length); }

    // The first entry whose first `length` bytes are not less than `key`.
    int lower_bound(const Node& n, const uint8_t* key, int length) const {
        // A length below the key length makes this a search by beginning. Among "ADAMS", "SMITH"
        // and "SMYTH", the key "SM" with length 2 gives 1.
        int lo = 0, hi = n.count();
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (std::memcmp(entry(n, mid), key, std::size_t(length)) < 0) lo = mid + 1;
            else hi = mid;
        }
        return lo;
    }
    // The first of entries [0, end) whose key is greater than `key`.
    int upper_bound(const Node& n, const uint8_t* key, int end) const {
        // Stops after the equal keys, so a new entry with the same key goes behind those already
        // there.
        int lo = 0, hi = end;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (std::memcmp(entry(n, mid), key, b.key_length) <= 0) lo = mid + 1;
            else hi = mid;
        }
        return lo;
    }

    bool descend_first(const uint8_t* key, int length, uint32_t& off, int& pos) {
        off = root_;
        for (int depth = 0;; ++depth) {
            if (depth > kMaxDepth) damaged();
            const Node& n = peek(off);
            const int c = n.count();
            if (c == 0) {
                if (!n.leaf()) damaged();
                return false;
            }
            int i = lower_bound(n, key, length);
            // If each key is less than the one sought, the last entry is given even so; the
            // callers compare it again to notice this. An empty tree gives false.
            if (i == c) i = c - 1;
            if (n.leaf()) {
                pos = i;
                return true;
            }
            off = pointer(n, i);
        }
    }

    uint32_t search_last(const uint8_t* key, int length, bool nearest) {
        // Looks for the last entry not greater than the key by seeking the first one at or after
        // the key's successor and stepping back. The successor is the key plus one as a number
        // with carry: "AB" becomes "AC", and the bytes 41 FF become 42 00.
        uint8_t up[kMaxKeyLength];
        std::memcpy(up, key, std::size_t(length));
        int i = length - 1;
        for (; i >= 0; --i)
            if (++up[i] != 0) break;
        uint32_t off = 0;
        int pos = 0;
        // A key made of FF bytes alone has no successor of its length. The last entry of the tree
        // is then the candidate, as it is when all keys lie below the successor.
        bool beyond = i < 0;
        if (!beyond) {
            beyond = !descend_first(up, length, off, pos);
            if (!beyond && std::memcmp(entry(peek(off), pos), up, std::size_t(length)) < 0) beyond = true;
        }
        if (beyond) {
            if (!last()) return 0;
        } else {
            hint_leaf_ = off;
            hint_pos_ = pos;
            if (pos > 0) {
                --hint_pos_;
            } else {
                const Node n = read(off);
                const uint32_t prev = n.left();
                // Nothing comes before the first entry, so no key is equal or less.
                if (prev == kNone) {
                    clear_hint();
                    return 0;
                }
                const Node& s = peek(prev);
                if (s.count() == 0) damaged();
                hint_leaf_ = prev;
                hint_pos_ = s.count() - 1;
            }
        }
        const Node n = read(hint_leaf_);
        // The candidate is equal to the key or less, never greater. A lesser one counts only when
        // the nearest was asked for.
        const int c = std::memcmp(entry(n, hint_pos_), key, std::size_t(length));
        b.exact = c == 0;
        if (c < 0 && !nearest) return 0;
        return b.exact || nearest ? record(n, hint_pos_) : 0;
    }

    uint32_t end_entry(bool at_last) {
        b.at_end = false;
        clear_hint();
        uint32_t off = root_;
        for (int depth = 0;; ++depth) {
            if (depth > kMaxDepth) damaged();
            const Node& n = peek(off);
            const int c = n.count();
            if (c == 0) {
                if (!n.leaf()) damaged();
                // An empty tree answers 0 with at_end set and no hint; otherwise the hint is left
                // on the entry returned, ready for step.
                b.at_end = true;
                return 0;
            }
            const int i = at_last ? c - 1 : 0;
            if (n.leaf()) {
                hint_leaf_ = off;
                hint_pos_ = i;
                return record(n, i);
            }
            off = pointer(n, i);
        }
    }

    uint32_t rightmost_leaf() {
        uint32_t off = root_;
        for (int depth = 0;; ++depth) {
            if (depth > kMaxDepth) damaged();
            const Node& n = peek(off);
            if (n.leaf()) return off;
            if (n.count() == 0) damaged();
            off = pointer(n, n.count() - 1);
        }
    }

    void insert_entry(const uint8_t* e) {
        Report r = insert_at(root_, e, 0);
        if (r.kind == kSplit) split_root(r);
    }

    uint32_t allocate() {
        uint32_t off;
        // Freed nodes form a chain through their left links and are used again before the file
        // grows. If the next link is not a node's offset, the rest of the chain is given up.
        if (free_ != kNone) {
            off = free_;
            const Node n = read(off);
            free_ = n.left();
            if (free_ != kNone && !valid(free_)) free_ = kNone;
        } else {
            off = eof_;
            // Offsets have 32 bits, so the file may not grow to where eof_ would wrap around.
            if (eof_ > 0xFFFFFFFFu - 2 * kNodeSize) raise_error(err::OUT_OF_DISK);
            eof_ += kNodeSize;
        }
        // Written before the new node is used, so that the file does not go on listing it as free.
        write_header();
        return off;
    }

    Report insert_at(uint32_t off, const uint8_t* e, int depth) {
        if (depth > kMaxDepth) damaged();
        Node n = read(off);
        const int c = n.count();
        if (n.leaf()) {
            const int pos = upper_bound(n, e, c);
            if (b.unique()) {
                // The place is behind any equal keys, so a duplicate can only be the entry just
                // before it.
                if (pos > 0 && std::memcmp(entry(n, pos - 1), e, b.key_length) == 0) return refused();
                // A key equal to a separator is sent on to the next child, so its duplicate may be
                // the last entry of the leaf to the left.
                if (pos == 0 && n.left() != kNone) {
                    const Node& l = peek(n.left());
                    if (l.count() && std::memcmp(entry(l, l.count() - 1), e, b.key_length) == 0) return refused();
                }
            }
            return put(off, n, pos, e);
        }
        if (c == 0) damaged();
        // The last separator is left out of the search, so that a key above all of them still goes
        // to the last child.
        const int pos = upper_bound(n, e, c - 1);
        Report r = insert_at(pointer(n, pos), e, depth + 1);
        if (r.kind == kNothing || r.kind == kRefused) return r;
        n = read(off);
        if (r.kind == kNewHigh) {
            std::memcpy(entry(n, pos), r.key1, b.key_length);
            write(off, n);
            Report up;
            // The separator above describes the last entry of this node, so the change travels
            // further up only when that entry was the one changed.
            if (pos == n.count() - 1) {
                up.kind = kNewHigh;
                std::memcpy(up.key1, r.key1, b.key_length);
            }
            return up;
        }
        // Two entries for the child: the first replaces its entry, the
        // second goes right after it.
        std::memcpy(entry(n, pos), r.key1, b.key_length);
        put_be32(entry(n, pos) + b.key_length, r.ptr1);
        uint8_t second[kMaxKeyLength + 4];
        std::memcpy(second, r.key2, b.key_length);
        put_be32(second + b.key_length, r.ptr2);
        // The added entry may fill this node in turn, and the split then goes on to the level
        // above.
        return put(off, n, pos + 1, second);
    }

    static Report refused() {
        Report r;
        r.kind = kRefused;
        return r;
    }

    // Puts entry `e` at `pos` of node `n` (at `off`), splitting when full.
    Report put(uint32_t off, Node& n, int pos, const uint8_t* e) {
        const int c = n.count();
        Report r;
        if (c < capacity_) {
            std::memmove(entry(n, pos + 1), entry(n, pos), std::size_t(c - pos) * size_);
            std::memcpy(entry(n, pos), e, size_);
            n.set_count(c + 1);
            write(off, n);
            // An entry put at the end is the node's new highest key, and the parent's separator
            // has to follow.
            if (pos == c) {
                r.kind = kNewHigh;
                std::memcpy(r.key1, e, b.key_length);
            }
            return r;
        }
        // The c + 1 entries in order.
        std::vector<uint8_t> all(std::size_t(c + 1) * size_);
        std::memcpy(all.data(), entry(n, 0), std::size_t(pos) * size_);
        std::memcpy(all.data() + std::size_t(pos) * size_, e, size_);
        std::memcpy(all.data() + std::size_t(pos + 1) * size_, entry(n, pos), std::size_t(c - pos) * size_);
        auto at = [&](int i) { return all.data() + std::size_t(i) * size_; };
        const uint32_t right_off = n.right();
        const int total = c + 1;
        if (right_off != kNone) {
            Node rn = read(right_off);
            const int rc = rn.count();
            if (rc < capacity_) {
                // The right neighbour has room, so the entries are shared evenly and no node is
                // added. With 36 here and 20 there, 8 move and each has 28. They go in front of
                // the neighbour's own, so its highest key and separator stay; this node's becomes
                // lower, which kNewHigh also reports.
                const int move = (total + rc) / 2 - rc;
                const int keep = total - move;
                std::memmove(entry(rn, move), entry(rn, 0), std::size_t(rc) * size_);
                std::memcpy(entry(rn, 0), at(keep), std::size_t(move) * size_);
                rn.set_count(rc + move);
                std::memcpy(entry(n, 0), all.data(), std::size_t(keep) * size_);
                n.set_count(keep);
                write(off, n);
                write(right_off, rn);
                r.kind = kNewHigh;
                std::memcpy(r.key1, at(keep - 1), b.key_length);
                return r;
            }
            // Both nodes are full, so two become three. With 36 and 35 entries the new node gets
            // 23, 12 from this one and 11 from the neighbour, which leaves 24 and 24.
            const int t = (total + rc) / 3;
            const int a = t / 2;
            const int from_node = t - a;
            const int keep = total - from_node;
            const uint32_t new_off = allocate();
            Node nn{};
            nn.set_attributes(n.leaf() ? 2 : 0);
            std::memcpy(entry(nn, 0), at(keep), std::size_t(from_node) * size_);
            std::memcpy(entry(nn, from_node), entry(rn, 0), std::size_t(a) * size_);
            nn.set_count(from_node + a);
            nn.set_left(off);
            nn.set_right(right_off);
            std::memmove(entry(rn, 0), entry(rn, a), std::size_t(rc - a) * size_);
            rn.set_count(rc - a);
            // The new node stands between the two, so each must point to it; step and remove_at
            // depend on links that agree in both directions.
            rn.set_left(new_off);
            std::memcpy(entry(n, 0), all.data(), std::size_t(keep) * size_);
            n.set_count(keep);
            n.set_right(new_off);
            write(off, n);
            write(new_off, nn);
            write(right_off, rn);
            return split_report(n, off, nn, new_off);
        }
        // The rightmost node of its level: the new right node takes one
        // entry, or two when small entries sit in an odd-numbered block.
        const int move = size_ < 50 && (off & kNodeSize) ? 2 : 1;
        // Leaving nearly all entries behind keeps the nodes full when keys arrive in ascending
        // order, as in a bulk load. A capacity of 35 leaves 35 entries when one moves, or 34 when
        // two do.
        const int keep = total - move;
        const uint32_t new_off = allocate();
        Node nn{};
        nn.set_attributes(n.leaf() ? 2 : 0);
        std::memcpy(entry(nn, 0), at(keep), std::size_t(move) * size_);
        nn.set_count(move);
        nn.set_left(off);
        nn.set_right(kNone);
        // If this node is the root it stops being one here; split_root makes the new root.
        n.set_attributes(n.leaf() ? 2 : 0);
        std::memcpy(entry(n, 0), all.data(), std::size_t(keep) * size_);
        n.set_count(keep);
        n.set_right(new_off);
        write(off, n);
        write(new_off, nn);
        return split_report(n, off, nn, new_off);
    }

    Report split_report(const Node& left, uint32_t left_off, const Node& right, uint32_t right_off) const {
        Report r;
        r.kind = kSplit;
        // The separators are the last keys of the two halves, in line with the rule that an upper
        // entry holds its child's highest key.
        std::memcpy(r.key1, entry(left, left.count() - 1), b.key_length);
        r.ptr1 = left_off;
        std::memcpy(r.key2, entry(right, right.count() - 1), b.key_length);
        r.ptr2 = right_off;
        return r;
    }

    // The root returned two entries: it is split in place.
    void split_root(const Report& r) {
        // The root keeps its offset: the left half moves to a new node, and a root with two
        // entries is written in its place. This is how the tree gains a level.
        Node old = read(root_);
        const uint32_t moved = allocate();
        old.set_attributes(old.leaf() ? 2 : 0);
        write(moved, old);
        // The right half was linked to the root's offset as its left neighbour and must now point
        // to where the left half went.
        if (old.right() != kNone) {
            Node rn = read(old.right());
            rn.set_left(moved);
            write(old.right(), rn);
        }
        Node root{};
        root.set_attributes(1);
        root.set_left(kNone);
        root.set_right(kNone);
        std::memcpy(entry(root, 0), r.key1, b.key_length);
        // The offset moved to is used and not ptr1, which is still the root's own.
        put_be32(entry(root, 0) + b.key_length, moved);
        std::memcpy(entry(root, 1), r.key2, b.key_length);
        put_be32(entry(root, 1) + b.key_length, r.ptr2);
        root.set_count(2);
        write(root_, root);
    }

    Report remove_at(uint32_t off, const uint8_t* e, int depth) {
        if (depth > kMaxDepth) damaged();
        Node n = read(off);
        const int c = n.count();
        Report r;
        if (n.leaf()) {
            // Equal keys are told apart by record number, so each is looked at until the number
            // matches as well.
            int i = lower_bound(n, e, b.key_length);
            for (; i < c; ++i) {
                if (std::memcmp(entry(n, i), e, b.key_length) != 0) {
                    r.kind = kMissing;
                    return r;
                }
                if (std::memcmp(entry(n, i) + b.key_length, e + b.key_length, 4) == 0) return take(off, n, i);
            }
            r.kind = kGoOn;  // the equal keys may go on in the next leaf
            return r;
        }
        if (c == 0) damaged();
        int i = lower_bound(n, e, b.key_length);
        // The key is above the highest key of each child, so it is not in the tree.
        if (i == c) {
            r.kind = kMissing;
            return r;
        }
        // The equal keys may spread over several children; each one that answers kGoOn passes the
        // search to the next.
        for (; i < c; ++i) {
            Report below = remove_at(pointer(n, i), e, depth + 1);
            if (below.kind == kGoOn) {
                n = read(off);
                if (i + 1 < n.count() && std::memcmp(entry(n, i + 1), e, b.key_length) < 0) break;
                continue;
            }
            if (below.kind == kNothing || below.kind == kMissing) return below;
            n = read(off);
            // The child is already freed, so its entry goes from this node too; that may empty
            // this node in turn.
            if (below.kind == kEmptied) return take(off, n, i);
            // A new highest key of the child.
            std::memcpy(entry(n, i), below.key1, b.key_length);
            write(off, n);
            if (i == n.count() - 1) {
                r.kind = kNewHigh;
                std::memcpy(r.key1, below.key1, b.key_length);
            }
            return r;
        }
        // Even the last child ended in equal keys, so the parent has to try the next node of this
        // level.
        r.kind = kGoOn;
        return r;
    }

    // Removes entry i of node n.
    Report take(uint32_t off, Node& n, int i) {
        const int c = n.count();
        Report r;
        std::memmove(entry(n, i), entry(n, i + 1), std::size_t(c - i - 1) * size_);
        n.set_count(c - 1);
        // Nodes with few entries are not joined; a node leaves the tree when its last entry goes.
        // The root is never freed but becomes an empty leaf again, whatever it was before.
        if (c - 1 == 0) {
            if (off == root_) {
                n.set_attributes(3);
                write(off, n);
                return r;
            }
            // The neighbours are linked to each other before the node is freed, so that the walk
            // along the level skips it.
            if (n.left() != kNone) {
                Node l = read(n.left());
                l.set_right(n.right());
                write(n.left(), l);
            }
            if (n.right() != kNone) {
                Node rn = read(n.right());
                rn.set_left(n.left());
                write(n.right(), rn);
            }
            // The freed node is cleared and put at the head of the free list; its left link holds
            // the former head, which is where allocate looks for it.
            Node f{};
            f.set_left(free_);
            f.set_right(kNone);
            write(off, f);
            free_ = off;
            write_header();
            r.kind = kEmptied;
            return r;
        }
        write(off, n);
        // The highest key went away, so the one before becomes the highest: of 5 entries the last
        // was number 4, and number 3, c - 2, takes its place.
        if (i == c - 1) {
            r.kind = kNewHigh;
            std::memcpy(r.key1, entry(n, c - 2), b.key_length);
        }
        return r;
    }

    std::string check_tree(std::vector<std::string>* entries) {
        // Level by level from the root: each level's chain from its first
        // node, the counts, the order, and each separator against the
        // highest key of its child.
        std::vector<uint32_t> level{root_};
        const Node r0 = read(root_);
        if (!(r0.attributes() & 1)) return "the root is not marked as root";
        if (r0.left() != kNone || r0.right() != kNone) return "the root has siblings";
        const uint32_t limit = eof_ / kNodeSize + 1;
        for (int depth = 0; depth <= kMaxDepth; ++depth) {
            std::vector<uint32_t> children;
            std::vector<uint8_t> high;  // the separators of the level above
            // Carried from node to node along a level, so that the order is also checked between
            // the last key of one node and the first of the next.
            uint8_t previous[kMaxKeyLength + 4];
            bool have_previous = false;
            bool leaves = false;
            uint32_t expected_left = kNone;
            for (std::size_t k = 0; k < level.size(); ++k) {
                const uint32_t off = level[k];
                const Node n = read(off);
                if (k == 0 && n.left() != kNone) return "the first node of a level has a left sibling";
                if (n.left() != expected_left) return "a left link does not point back";
                if (k + 1 < level.size() && n.right() != level[k + 1]) return "a right link skips a node";
                if (k + 1 == level.size() && n.right() != kNone) return "the last node of a level has a right sibling";
                expected_left = off;
                if (k == 0) leaves = n.leaf();
                else if (n.leaf() != leaves) return "leaves and interior nodes share a level";
                if (n.count() == 0 && off != root_) return "an empty node is in the tree";
                if (n.count() > capacity_) return "a node holds too many entries";
                for (int i = 0; i < n.count(); ++i) {
                    const uint8_t* e = entry(n, i);
                    if (have_previous) {
                        const int c = std::memcmp(previous, e, b.key_length);
                        if (c > 0) return "keys out of order";
                        if (leaves && c == 0 && b.unique()) return "a duplicate in a UNIQUE index";
                    }
                    std::memcpy(previous, e, size_);
                    have_previous = true;
                    if (leaves) {
                        // Each string is a whole leaf entry, the key bytes and then the four bytes
                        // of the record number, in index order.
                        if (entries) entries->emplace_back(reinterpret_cast<const char*>(e), size_);
                    } else {
                        children.push_back(pointer(n, i));
                        high.insert(high.end(), e, e + b.key_length);
                    }
                }
                if (level.size() > limit) return "a level has more nodes than the file";
            }
            // An empty text means that nothing was found. The leaves are the last level, so there
            // are no children to go on with.
            if (leaves) return {};
            // Each separator must be the highest key of its child.
            for (std::size_t k = 0; k < children.size(); ++k) {
                const Node c = read(children[k]);
                if (c.count() == 0) return "an empty child";
                // Each child's last key is compared with the separator collected from the level
                // above; a lookup led by a wrong separator would enter the wrong child.
                if (std::memcmp(entry(c, c.count() - 1), high.data() + k * b.key_length, b.key_length) != 0)
                    return "a separator is not its child's highest key";
            }
            level = std::move(children);
        }
        return "the tree is too deep";
    }

    uint32_t root_ = kNodeSize, free_ = kNone, eof_ = 2 * kNodeSize;
    uint32_t size_ = 0;
    int capacity_ = 0;
    // The leaf and the entry that the last search or step stopped at; kNone means no place is
    // held.
    uint32_t hint_leaf_ = kNone;
    int hint_pos_ = 0;
    Node spare_{};
    // The build's buffer: the rightmost leaf.
    Node buffer_{};
    // kNone when no leaf is buffered. While one is, the file's copy of that leaf lags behind
    // buffer_, until load or load_end writes it.
    uint32_t buffer_off_ = kNone;
    uint8_t last_key_[kMaxKeyLength] = {};
    bool have_last_ = false;
};

}  // namespace

std::unique_ptr<IndexTree> make_standard_tree(IndexBlock& b) { return std::make_unique<StandardTree>(b); }

}  // namespace tarnic::indexes
