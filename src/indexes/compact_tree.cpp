// The compact B+ tree over the file layer: header, node reads and writes
// with their checks, search and moves, insertion with byte-measured splits
// and deletion by key and record number.
#include "indexes/compact_tree.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "language/error_numbers.h"
#include "language/errors.h"
#include "tables/file_layer.h"

namespace tarnic::indexes {

namespace {

using tables::file_length;
using tables::file_point;

// No real tree is this deep: even two entries a node for 2^32 records
// stays far below it.
constexpr int kMaxDepth = 48;

// Marks the index file as unusable. It does not return, so the checks in this file call it and go
// on as if the condition held.
[[noreturn]] void damaged() { raise_error(err::INDEX_MISMATCH_RECREATE); }

// A private copy of one node. Work is done on copies, so a pointer handed out by file_point is not
// held across later reads, writes or allocations. A plain declaration leaves the bytes unset;
// write Node{} where zeros are needed.
struct Node {
    uint8_t b[kNodeSize];
};

// An upper bound on how many nodes the file can hold. Walks along sibling links count their steps
// against it, so a chain that loops ends in an error instead of running on.
uint32_t node_limit(const CompactTree& t) { return file_length(t.file) / kNodeSize + 1; }

// An interior node has 12 bytes of header, which leaves 500 for entries of key, 4-byte record
// number and 4-byte child offset. A 10-byte key gives 500 / 18 = 27 entries; the longest key
// taken, 238 bytes, still gives 2, and grow_root needs at least 2 to finish.
int interior_capacity(const CompactTree& t) { return int(500 / uint32_t(t.key_length + 8)); }

// Entries have a fixed size and begin right after the right link, at byte 12. With 10-byte keys
// entry 2 starts at 12 + 2 * 18 = 48, its record number at 58 and its child at 62.
uint8_t* interior_entry(uint8_t* b, const CompactTree& t, int i) { return b + 12 + size_t(i) * (t.key_length + 8); }
const uint8_t* interior_entry(const uint8_t* b, const CompactTree& t, int i) {
    return b + 12 + size_t(i) * (t.key_length + 8);
}
// The record number and child offset inside an entry are big-endian, unlike the little-endian
// count and sibling links of the same node.
uint32_t interior_record(const uint8_t* b, const CompactTree& t, int i) {
    return get_be32(interior_entry(b, t, i) + t.key_length);
}
uint32_t interior_child(const uint8_t* b, const CompactTree& t, int i) {
    return get_be32(interior_entry(b, t, i) + t.key_length + 4);
}

// Reads a node and checks what every use of it relies on.
void read_node(const CompactTree& t, uint32_t at, Node& n) {
    // The sum is taken in 64 bits, as an offset near the top of the 32-bit range would wrap and
    // seem to lie inside the file.
    if (at < kCompactHeaderSize || at % kNodeSize != 0 || uint64_t(at) + kNodeSize > file_length(t.file)) damaged();
    // A node inside its own header would be overwritten by the header.
    if (at + kNodeSize > t.header && at < uint64_t(t.header) + kCompactHeaderSize) damaged();
    // A null from file_point means the bytes must be read by file_read_at instead; a short read
    // there counts as damage.
    if (const uint8_t* p = file_point(t.file, at, kNodeSize))
        std::memcpy(n.b, p, kNodeSize);
    else if (tables::file_read_at(t.file, at, n.b, kNodeSize) != kNodeSize)
        damaged();
    // The leaf functions do no checks of their own, so leaf_valid has to pass first. For an
    // interior node a count of at least 1 matters because descents clamp to entry count - 1, and
    // the upper bound keeps entry addresses inside the node.
    if (node_is_leaf(n.b)) {
        if (!leaf_valid(n.b, t.key_length)) damaged();
    } else if (node_count(n.b) < 1 || node_count(n.b) > interior_capacity(t)) {
        damaged();
    }
}

// Writes through the pointer when the node lies inside the file and can be pointed at, and then
// has to mark the file dirty itself. Otherwise file_write_at does the work. The node's content is
// not checked here, only when it is next read.
void write_node(const CompactTree& t, uint32_t at, const Node& n) {
    if (uint64_t(at) + kNodeSize <= file_length(t.file)) {
        if (uint8_t* p = file_point(t.file, at, kNodeSize)) {
            std::memcpy(p, n.b, kNodeSize);
            tables::file_mark_dirty(t.file, kNodeSize);
            return;
        }
    }
    tables::file_write_at(t.file, at, n.b, kNodeSize);
}

// A new node at the file's end; the header records the new end.
uint32_t allocate(CompactTree& t) {
    const uint32_t length = file_length(t.file);
    // Rounds the length up to a node boundary: a file of 1537 bytes gives 2048, one of 1536 bytes
    // gives 1536.
    const uint64_t at = (uint64_t(length) + kNodeSize - 1) / kNodeSize * kNodeSize;
    // Keeps node offsets within 32 bits and apart from kNoNode, which is all ones.
    if (at + kNodeSize > 0xFFFFFE00u) raise_error(err::OUT_OF_DISK);
    // Writing the blank node lengthens the file, so that the next call yields a different offset.
    // Until the caller fills it, the node reads as an interior node with no entries, which
    // read_node refuses.
    Node blank{};
    tables::file_write_at(t.file, uint32_t(at), blank.b, kNodeSize);
    t.end = uint32_t(at) + kNodeSize;
    compact_write_header(t);
    return uint32_t(at);
}

void set_links(Node& n, uint32_t left, uint32_t right) {
    put32(n.b + 4, left);
    put32(n.b + 8, right);
}

// Points the left link of `at` (when there is a node) at `left`.
void relink_left(const CompactTree& t, uint32_t at, uint32_t left) {
    // Callers pass a sibling link as it stands, so the ends of a level need no special case on
    // their side.
    if (at == kNoNode) return;
    Node n;
    read_node(t, at, n);
    put32(n.b + 4, left);
    write_node(t, at, n);
}
void relink_right(const CompactTree& t, uint32_t at, uint32_t right) {
    if (at == kNoNode) return;
    Node n;
    read_node(t, at, n);
    put32(n.b + 8, right);
    write_node(t, at, n);
}

// The order of the whole tree: key bytes as unsigned values, then the record number. Equal keys
// with records 7 and 12 therefore have distinct places, and a pair names one entry.
int compare_pair(const CompactTree& t, const uint8_t* a, uint32_t ra, const uint8_t* b, uint32_t rb) {
    if (int c = std::memcmp(a, b, size_t(t.key_length))) return c;
    return ra < rb ? -1 : ra > rb ? 1 : 0;
}

// The first interior entry whose pair is not below (key, record), or the
// count when there is none.
int first_not_below(const CompactTree& t, const uint8_t* b, const uint8_t* key, uint32_t record) {
    int low = 0, high = node_count(b);
    // Entries before low are below the pair and entries from high on are not, so low ends at the
    // first that is not. As a separator holds the highest pair of its child, that child is where
    // the pair belongs.
    while (low < high) {
        const int mid = (low + high) / 2;
        if (compare_pair(t, interior_entry(b, t, mid), interior_record(b, t, mid), key, record) < 0)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

// The first interior entry whose first `length` key bytes are not below
// `key`, or the count.
int first_prefix_not_below(const CompactTree& t, const uint8_t* b, const uint8_t* key, int length) {
    int low = 0, high = node_count(b);
    while (low < high) {
        const int mid = (low + high) / 2;
        // Record numbers are left out on purpose: equal keys may spread over several children, and
        // this finds the leftmost one that can hold a match.
        if (std::memcmp(interior_entry(b, t, mid), key, size_t(length)) < 0)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

// A (key, record, node) triple handed up from a changed subtree.
struct Piece {
    // Room for the longest key, 238 bytes; only the first key_length bytes are set.
    uint8_t key[256];
    uint32_t record = 0;
    uint32_t node = kNoNode;
};

// The most nodes one insertion may turn a node into. It bounds the piece array, so a split is
// checked against it before the array is filled.
constexpr int kMaxPieces = 4;

// What a changed subtree tells its parent. After kNone the parent's separator still holds. After
// kNewHigh piece[0] carries the new highest pair, and the parent supplies the node offset. After
// kSplit there is one piece for each node, left to right. After kEmptied the child is already out
// of its sibling chain and the parent drops its entry.
struct Outcome {
    enum Kind { kNone, kNewHigh, kSplit, kRefused, kNotFound, kEmptied } kind = kNone;
    int pieces = 0;
    Piece piece[kMaxPieces];
};

// The caller keeps the entries in order and the node's count in step; this only fills the slot.
void set_interior_entry(uint8_t* b, const CompactTree& t, int i, const Piece& p) {
    uint8_t* e = interior_entry(b, t, i);
    std::memcpy(e, p.key, size_t(t.key_length));
    put_be32(e + t.key_length, p.record);
    put_be32(e + t.key_length + 4, p.node);
}

Piece interior_piece(const uint8_t* b, const CompactTree& t, int i) {
    Piece p;
    std::memcpy(p.key, interior_entry(b, t, i), size_t(t.key_length));
    p.record = interior_record(b, t, i);
    p.node = interior_child(b, t, i);
    return p;
}

// Writes `entries` as interior nodes: the first into `at` (keeping its
// attributes' root bit clear and its left link), the rest into new nodes
// to its right. Fills `out` with one piece per node.
void write_interior_run(CompactTree& t, uint32_t at, uint32_t left, uint32_t right, const std::vector<Piece>& entries,
                        int first_count, Outcome& out) {
    const int cap = interior_capacity(t);
    std::vector<int> sizes{first_count};
    // After the first node the rest is cut into full nodes. With room for 27 and 28 entries, a
    // first count of 27 gives sizes 27 and 1, while 14 gives 14 and 14.
    for (int rest = int(entries.size()) - first_count; rest > 0; rest -= cap) sizes.push_back(std::min(rest, cap));
    if (int(sizes.size()) > kMaxPieces) damaged();
    // The first run stays at the old offset, so the left neighbour's right link needs no change.
    // The others are allocated before anything is written, because each node stores the offset of
    // the next.
    std::vector<uint32_t> nodes{at};
    for (size_t i = 1; i < sizes.size(); ++i) nodes.push_back(allocate(t));
    size_t next = 0;
    out.pieces = int(sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i) {
        Node n{};
        put16(n.b, 0);
        put16(n.b + 2, uint32_t(sizes[i]));
        set_links(n, i == 0 ? left : nodes[i - 1], i + 1 < nodes.size() ? nodes[i + 1] : right);
        for (int j = 0; j < sizes[i]; ++j) set_interior_entry(n.b, t, j, entries[next++]);
        write_node(t, nodes[i], n);
        // The last entry of a run is its highest pair, which makes it the separator for the level
        // above; only the offset changes, from the child to the node just written.
        out.piece[i] = entries[next - 1];
        out.piece[i].node = nodes[i];
    }
    if (nodes.size() > 1) relink_left(t, right, nodes.back());
}

void insert_node(CompactTree& t, uint32_t at, const uint8_t* key, uint32_t record, int depth, Outcome& out);

void insert_leaf(CompactTree& t, uint32_t at, Node& n, const uint8_t* key, uint32_t record, Outcome& out) {
    // Searching with the record number gives the place that keeps equal keys in record order. If
    // the pair is already there, the new entry goes in front of it.
    const LeafHit hit = leaf_search(n.b, t.key_length, t.pad, key, t.key_length, record, false);
    const int position = hit.position;
    const int old_count = node_count(n.b);
    const LeafShape shape = leaf_shape(n.b);
    const uint16_t attributes = node_attributes(n.b);
    const uint32_t left = node_left(n.b), right = node_right(n.b);
    // The list is shared scratch space in the tree. Each use resets it, so its content must not be
    // relied on after a call that unpacks another leaf.
    LeafList& list = t.work;
    list.reset(t.key_length, t.pad);
    leaf_unpack(n.b, list);
    list.insert(position, key, record);
    // The whole leaf is packed again, since the entry after the new one now shares its leading
    // bytes with a different key. A failed pack leaves the leaf unchanged, and the split below
    // works from the list.
    if (leaf_pack(n.b, list, 0, list.count, shape, attributes, left, right)) {
        write_node(t, at, n);
        t.hint_leaf = at;
        t.hint_position = position;
        // The new pair is now the highest of the leaf, so the separators above must rise to it.
        // The first entry of an empty root also comes through here, with no parent to tell.
        if (position == old_count) {
            out.kind = Outcome::kNewHigh;
            std::memcpy(out.piece[0].key, key, size_t(t.key_length));
            out.piece[0].record = record;
            out.pieces = 1;
        }
        return;
    }
    // The leaf splits. The sizes of the runs it splits into are measured in
    // bytes: the entries are kept whole and every run is packed anew.
    const int total = list.count;
    std::vector<int> sizes;
    // The old entries fitted this leaf before and fit it again; only the new one moves out.
    if (position == old_count) {
        // A key past the end: the new node holds it alone, so that leaves
        // filled in ascending order stay full.
        sizes = {old_count, 1};
    } else {
        // Widths that suit all the entries together are at least as wide as either half needs, so
        // a cut that fits by this measure also fits when each half is packed with its own widths.
        const LeafShape all = shape_for(list, 0, total, shape);
        // stored[i]: the key bytes of entry i after entry i - 1; whole[i]:
        // its bytes as the first of a leaf.
        std::vector<uint32_t> stored(static_cast<size_t>(total)), whole(static_cast<size_t>(total));
        // The first entry of a leaf has no key before it and must store its leading bytes in full,
        // so a cut costs extra bytes on the right side. Both sizes are kept for each entry to
        // weigh that cost.
        for (int i = 0; i < total; ++i) {
            int dup = 0, trail = 0;
            compute_counts(i ? list.key(i - 1) : nullptr, list.key(i), t.key_length, t.pad, dup, trail);
            stored[size_t(i)] = uint32_t(t.key_length - dup - trail);
            whole[size_t(i)] = uint32_t(t.key_length - trail);
        }
        uint64_t sum = 0;
        for (int i = 1; i < total; ++i) sum += stored[size_t(i)];
        int best = 0;
        uint64_t best_size = UINT64_MAX;
        uint64_t left_bytes = whole[0] + all.entry_bytes;  // entries [0, s)
        // At the top of each round sum holds the stored bytes of entries s and up. Take 3-byte
        // entries, whole sizes 10, 10, 10 and stored sizes 4 and 2 for entries 1 and 2. Cut 1
        // gives 13 left and 6 + 10 + 2 = 18 right; cut 2 gives 20 and 13. Cut 1 wins with the
        // smaller maximum, 18.
        for (int s = 1; s < total; ++s) {
            // right: entries [s, total), entry s whole.
            const uint64_t right_bytes =
                uint64_t(total - s) * all.entry_bytes + whole[size_t(s)] + (sum - stored[size_t(s)]);
            // Both sides must fit the 488 bytes. The strict comparison keeps the earlier of two
            // equally good cuts, and best stays 0 when no cut fits.
            if (left_bytes <= kLeafSpace && right_bytes <= kLeafSpace && std::max(left_bytes, right_bytes) < best_size) {
                best = s;
                best_size = std::max(left_bytes, right_bytes);
            }
            sum -= stored[size_t(s)];
            left_bytes += stored[size_t(s)] + all.entry_bytes;
        }
        if (best > 0) {
            sizes = {best, total - best};
        } else {
            // No cut in two fits: runs as long as fit, one after another.
            for (int first = 0; first < total;) {
                // A run starts with one entry untested, as the limit on key length lets a single
                // entry fit. The widths are worked out anew for each longer run, because one large
                // record number can widen every entry in it.
                int n_entries = 1;
                while (first + n_entries < total &&
                       packed_bytes(list, first, n_entries + 1, shape_for(list, first, n_entries + 1, shape)) <=
                           kLeafSpace)
                    ++n_entries;
                sizes.push_back(n_entries);
                first += n_entries;
            }
        }
    }
    if (int(sizes.size()) > kMaxPieces) damaged();
    std::vector<uint32_t> nodes{at};
    for (size_t i = 1; i < sizes.size(); ++i) nodes.push_back(allocate(t));
    int first = 0;
    out.kind = Outcome::kSplit;
    out.pieces = int(sizes.size());
    // The pieces become children, so none may keep the root bit, not even the first, which still
    // lies at the root's offset until grow_root moves it.
    const uint16_t plain = uint16_t(attributes & ~kNodeRoot);
    for (size_t i = 0; i < sizes.size(); ++i) {
        Node piece;
        const uint32_t piece_left = i == 0 ? left : nodes[i - 1];
        const uint32_t piece_right = i + 1 < nodes.size() ? nodes[i + 1] : right;
        if (!leaf_pack(piece.b, list, first, sizes[i], shape, plain, piece_left, piece_right)) damaged();
        write_node(t, nodes[i], piece);
        std::memcpy(out.piece[i].key, list.key(first + sizes[i] - 1), size_t(t.key_length));
        out.piece[i].record = list.records[size_t(first + sizes[i] - 1)];
        out.piece[i].node = nodes[i];
        // The hint follows the new entry into its piece: position 5 with runs of 3 and 4 entries
        // becomes position 2 of the second node.
        if (position >= first && position < first + sizes[i]) {
            t.hint_leaf = nodes[i];
            t.hint_position = position - first;
        }
        first += sizes[i];
    }
    // The first piece keeps the old offset, so the left neighbour is still right; the right
    // neighbour has to point back at the last piece.
    relink_left(t, right, nodes.back());
}

void insert_interior(CompactTree& t, uint32_t at, Node& n, const uint8_t* key, uint32_t record, int depth,
                     Outcome& out) {
    const int count = node_count(n.b);
    // A pair above every separator has no entry of its own and goes into the last child, whose
    // separator is then raised.
    const int i = std::min(first_not_below(t, n.b, key, record), count - 1);
    Outcome child;
    insert_node(t, interior_child(n.b, t, i), key, record, depth + 1, child);
    if (child.kind == Outcome::kNone || child.kind == Outcome::kRefused) {
        out.kind = child.kind;
        return;
    }
    // The child's writes may have moved the file's cache: read again.
    read_node(t, at, n);
    // The child reports its highest pair but not its offset, so the offset is taken from the entry
    // being replaced. Only the last entry is this node's own highest pair, hence only then does
    // the news travel further up.
    if (child.kind == Outcome::kNewHigh) {
        Piece p = child.piece[0];
        p.node = interior_child(n.b, t, i);
        set_interior_entry(n.b, t, i, p);
        write_node(t, at, n);
        if (i == count - 1) out = child;
        return;
    }
    // The child's pieces take the place of its single entry. The first piece has the child's old
    // offset, so keeping entry i as well would list that node twice.
    std::vector<Piece> entries;
    for (int j = 0; j < i; ++j) entries.push_back(interior_piece(n.b, t, j));
    for (int j = 0; j < child.pieces; ++j) entries.push_back(child.piece[j]);
    for (int j = i + 1; j < count; ++j) entries.push_back(interior_piece(n.b, t, j));
    const int cap = interior_capacity(t);
    const int total = int(entries.size());
    if (total <= cap) {
        put16(n.b + 2, uint32_t(total));
        for (int j = 0; j < total; ++j) set_interior_entry(n.b, t, j, entries[size_t(j)]);
        write_node(t, at, n);
        // When the last child split, the highest pair may have changed. The piece's node here is a
        // child of this node; the parent overwrites it with this node's offset.
        if (i == count - 1) {
            out.kind = Outcome::kNewHigh;
            out.pieces = 1;
            out.piece[0] = entries.back();
        }
        return;
    }
    // Split: past the end the node stays full; elsewhere it is halved.
    const int first_count = i == count - 1 ? cap : (total + 1) / 2;
    out.kind = Outcome::kSplit;
    write_interior_run(t, at, node_left(n.b), node_right(n.b), entries, first_count, out);
}

void insert_node(CompactTree& t, uint32_t at, const uint8_t* key, uint32_t record, int depth, Outcome& out) {
    // Child offsets that form a loop would recurse without end; the depth limit turns that into an
    // error.
    if (depth > kMaxDepth) damaged();
    Node n;
    read_node(t, at, n);
    if (node_is_leaf(n.b))
        insert_leaf(t, at, n, key, record, out);
    else
        insert_interior(t, at, n, key, record, depth, out);
}

// The root returned several pieces: its contents move to a new node and
// the root, at the same offset, becomes an interior node above them.
void grow_root(CompactTree& t, Outcome& out) {
    // At this point the root's offset holds the first piece, already written without its root bit.
    // It moves so that the offset can be reused, which keeps t.root and the header's root field
    // valid.
    Node old;
    read_node(t, t.root, old);
    const uint32_t moved = allocate(t);
    put16(old.b, node_attributes(old.b) & ~kNodeRoot);
    write_node(t, moved, old);
    // The second piece still links left to the root's offset and must follow the move, as must the
    // hint if it pointed there.
    if (out.pieces > 1) relink_left(t, out.piece[1].node, moved);
    if (t.hint_leaf == t.root) t.hint_leaf = moved;
    out.piece[0].node = moved;
    std::vector<Piece> level(out.piece, out.piece + out.pieces);
    const int cap = interior_capacity(t);
    // This occurs with long keys: with room for 2 entries and 3 pieces, nodes of 2 and 1 entries
    // go in between, and the root then holds 2. Each round shortens the level because a node takes
    // at least two entries.
    while (int(level.size()) > cap) {
        // More pieces than the root holds: a level of interior nodes between.
        std::vector<Piece> above;
        uint32_t previous = kNoNode;
        Node prev_node{};
        for (size_t first = 0; first < level.size(); first += size_t(cap)) {
            const size_t n_entries = std::min(level.size() - first, size_t(cap));
            const uint32_t at = allocate(t);
            // A node's right link is known only when the next one has been allocated, so the
            // previous node is written a second time with the link filled in.
            if (previous != kNoNode) {
                put32(prev_node.b + 8, at);
                write_node(t, previous, prev_node);
            }
            Node n{};
            put16(n.b + 2, uint32_t(n_entries));
            set_links(n, previous, kNoNode);
            for (size_t j = 0; j < n_entries; ++j) set_interior_entry(n.b, t, int(j), level[first + j]);
            write_node(t, at, n);
            Piece p = level[first + n_entries - 1];
            p.node = at;
            above.push_back(p);
            previous = at;
            prev_node = n;
        }
        level = above;
    }
    Node root{};
    put16(root.b, kNodeRoot);
    put16(root.b + 2, uint32_t(level.size()));
    set_links(root, kNoNode, kNoNode);
    for (size_t j = 0; j < level.size(); ++j) set_interior_entry(root.b, t, int(j), level[j]);
    write_node(t, t.root, root);
}

// The tree becomes one empty leaf at the same offset, so the header needs no rewrite. Nodes that
// were below it stay in the file and are not used again, as allocate takes space only at the end.
void reset_root(CompactTree& t) {
    Node n;
    leaf_init(n.b, kNodeRoot | kNodeLeaf, kNoNode, kNoNode, new_leaf_shape(t.key_length));
    write_node(t, t.root, n);
    t.hint_leaf = kNoNode;
}

// Takes an emptied node out of its level's chain.
void unlink(const CompactTree& t, const Node& n) {
    // Both neighbours are joined by the links in the caller's copy. The copy must be the node's
    // current state, or a neighbour would be tied to a node that has since moved.
    relink_right(t, node_left(n.b), node_right(n.b));
    relink_left(t, node_right(n.b), node_left(n.b));
}

// Deletes the pair below this node and reports through out how the separators must change. Nodes
// that run low are not merged: a node goes only when its last entry does, and an interior root
// with a single child stays as it is.
void delete_node(CompactTree& t, uint32_t at, const uint8_t* key, uint32_t record, int depth, Outcome& out) {
    if (depth > kMaxDepth) damaged();
    Node n;
    read_node(t, at, n);
    const bool is_root = at == t.root;
    if (node_is_leaf(n.b)) {
        LeafList& list = t.work;
        list.reset(t.key_length, t.pad);
        leaf_unpack(n.b, list);
        int position = -1;
        const LeafHit hit = leaf_search(n.b, t.key_length, t.pad, key, t.key_length, record, false);
        // The search also stops at an equal key with a greater record number, so finding the key
        // is not enough; the record must match too.
        if (hit.found && hit.record == record) {
            position = hit.position;
        } else {
            // Equal keys out of record order (a file written elsewhere).
            for (int i = 0; i < list.count && position < 0; ++i)
                if (list.records[size_t(i)] == record && !std::memcmp(list.key(i), key, size_t(t.key_length)))
                    position = i;
        }
        if (position < 0) {
            out.kind = Outcome::kNotFound;
            return;
        }
        list.erase(position);
        // The entries behind the removed one shift down and the leaf may leave the tree, so a hint
        // on it would name the wrong entry. Hints on other leaves stay valid.
        if (t.hint_leaf == at) t.hint_leaf = kNoNode;
        if (list.count == 0) {
            if (is_root) {
                reset_root(t);
                out.kind = Outcome::kNone;
            } else {
                unlink(t, n);
                out.kind = Outcome::kEmptied;
            }
            return;
        }
        // Packing anew gives the entry after the gap its duplicate count against its new
        // predecessor. After removing ABD from ABC, ABD, ABE, the last key is measured against
        // ABC.
        if (!leaf_pack(n.b, list, 0, list.count, leaf_shape(n.b), node_attributes(n.b), node_left(n.b),
                       node_right(n.b)))
            damaged();
        write_node(t, at, n);
        out.kind = Outcome::kNone;
        // The list has already shrunk, so equality means that the last entry was removed. The
        // separator above must come down to the new last pair.
        if (position == list.count) {
            out.kind = Outcome::kNewHigh;
            out.pieces = 1;
            std::memcpy(out.piece[0].key, list.key(list.count - 1), size_t(t.key_length));
            out.piece[0].record = list.records[size_t(list.count - 1)];
        }
        return;
    }
    const int count = node_count(n.b);
    const int chosen = first_not_below(t, n.b, key, record);
    // A pair above the highest separator is above every entry of the subtree, so no child needs to
    // be tried.
    if (chosen == count) {
        out.kind = Outcome::kNotFound;
        return;
    }
    // The child the order names first; then, for a file whose equal keys
    // are not in record order, every other child that may hold the key.
    std::vector<int> candidates{chosen};
    // For key K and separators A, K, K, P this adds children 1, 2 and 3. The first separator above
    // the key still counts, since its child may begin with equal keys; the ones after it cannot
    // hold the key.
    for (int j = first_prefix_not_below(t, n.b, key, t.key_length); j < count; ++j) {
        if (j != chosen) candidates.push_back(j);
        if (std::memcmp(interior_entry(n.b, t, j), key, size_t(t.key_length)) > 0) break;
    }
    Outcome child;
    int i = -1;
    // A try that ends in kNotFound has changed nothing, so the next candidate can be tried on the
    // same tree. The first other outcome ends the loop, and one entry at most is deleted.
    for (int j : candidates) {
        child = Outcome{};
        delete_node(t, interior_child(n.b, t, j), key, record, depth + 1, child);
        if (child.kind != Outcome::kNotFound) {
            i = j;
            break;
        }
        read_node(t, at, n);
    }
    if (i < 0) {
        out.kind = Outcome::kNotFound;
        return;
    }
    out.kind = Outcome::kNone;
    if (child.kind == Outcome::kNone) return;
    read_node(t, at, n);
    // Here the highest pair has gone down, because the child lost its last entry; the separator is
    // replaced just as after an insertion.
    if (child.kind == Outcome::kNewHigh) {
        Piece p = child.piece[0];
        p.node = interior_child(n.b, t, i);
        set_interior_entry(n.b, t, i, p);
        write_node(t, at, n);
        if (i == count - 1) out = child;
        return;
    }
    // The child emptied: its entry goes.
    if (count == 1) {
        // Removing the only entry would leave an interior node with a count of 0, which read_node
        // refuses. The root turns back into an empty leaf; another node leaves its chain and
        // passes the emptying upwards.
        if (is_root) {
            reset_root(t);
        } else {
            unlink(t, n);
            out.kind = Outcome::kEmptied;
        }
        return;
    }
    // The ranges overlap, hence memmove. For the last entry the length is 0 and nothing moves; the
    // lower count alone drops it.
    std::memmove(interior_entry(n.b, t, i), interior_entry(n.b, t, i + 1),
                 size_t(count - 1 - i) * (t.key_length + 8));
    put16(n.b + 2, uint32_t(count - 1));
    write_node(t, at, n);
    // The entry before the removed one is now the last, so its pair becomes this node's highest.
    if (i == count - 1) {
        out.kind = Outcome::kNewHigh;
        out.pieces = 1;
        out.piece[0] = interior_piece(n.b, t, count - 2);
    }
}

// Descends by the first (or last) entry of every interior node.
uint32_t edge_leaf(CompactTree& t, bool last, Node& n) {
    // Leaves the leaf's content in n for the caller along with its offset. An empty tree gives the
    // root leaf with a count of 0.
    uint32_t at = t.root;
    for (int depth = 0;; ++depth) {
        if (depth > kMaxDepth) damaged();
        read_node(t, at, n);
        if (node_is_leaf(n.b)) return at;
        at = interior_child(n.b, t, last ? node_count(n.b) - 1 : 0);
    }
}

// The first-match descent: the leaf and the position of the first entry
// whose first `length` bytes are not below `key` (the count when none).
LeafHit descend_first(CompactTree& t, const uint8_t* key, int length, uint32_t& leaf, Node& n) {
    uint32_t at = t.root;
    for (int depth = 0;; ++depth) {
        if (depth > kMaxDepth) damaged();
        read_node(t, at, n);
        if (node_is_leaf(n.b)) break;
        const int count = node_count(n.b);
        // A key above every separator leads to the last child, and in its leaf the search runs to
        // the count. Callers read that as the end of the index.
        at = interior_child(n.b, t, std::min(first_prefix_not_below(t, n.b, key, length), count - 1));
    }
    leaf = at;
    // Record number 0 asks for the first match of the key bytes alone.
    return leaf_search(n.b, t.key_length, t.pad, key, length, 0, false);
}

bool prefix_equals(const CompactTree& t, const uint8_t* leaf, int position, const uint8_t* key, int length) {
    uint8_t full[256];
    // The leaf holds only the bytes that differ from the key before, so the key has to be rebuilt
    // before it can be compared.
    key_at(leaf, position, t.key_length, t.pad, full);
    return std::memcmp(full, key, size_t(length)) == 0;
}

}  // namespace

void compact_read_node(const CompactTree& tree, uint32_t at, uint8_t* node) {
    // The local copy means that the caller's buffer is left alone when a check fails and an error
    // is raised.
    Node n;
    read_node(tree, at, n);
    std::memcpy(node, n.b, kNodeSize);
}

void compact_write_node(const CompactTree& tree, uint32_t at, const uint8_t* node) {
    Node n;
    std::memcpy(n.b, node, kNodeSize);
    write_node(tree, at, n);
}

void compact_create(int file, uint32_t at, const CompactHeader& h, CompactTree& t) {
    if (h.key_length < 1 || h.key_length > kMaxCompactKeyLength) raise_error(err::INVALID_KEY_LENGTH);
    // The key text and the FOR text, each with its NUL, share the pool.
    if (h.key_text.size() + 1 + h.for_text.size() + 1 > kExpressionPool)
        raise_error(err::INDEX_EXPRESSION_TOO_BIG);
    // The header and the first node must both lie below the highest offset that allocate may hand
    // out.
    if (uint64_t(at) + kCompactHeaderSize + kNodeSize > 0xFFFFFE00u) raise_error(err::OUT_OF_DISK);
    t = CompactTree{};
    t.file = file;
    t.header = at;
    t.root = at + kCompactHeaderSize;
    t.end = t.root + kNodeSize;
    t.key_length = h.key_length;
    t.options = uint8_t(h.options | kOptionCompact);
    if (!h.for_text.empty()) t.options |= kOptionFor;
    t.pad = h.pad;
    t.descending = h.descending;
    uint8_t b[kCompactHeaderSize] = {};
    put32(b, t.root);
    put32(b + 4, kNoNode);
    put32(b + 8, t.end);
    put16(b + 12, uint32_t(t.key_length));
    b[14] = t.options;
    b[15] = 1;
    put16(b + 502, h.descending ? 1 : 0);
    // The key text starts at 0 in the pool and the FOR text follows its NUL. A key text of 4
    // characters puts the FOR text at 5, which is also the key text's length with its NUL, so the
    // same value serves both fields. The zeroed buffer supplies the NULs.
    const uint32_t for_at = uint32_t(h.key_text.size() + 1);
    put16(b + 504, for_at);
    put16(b + 506, uint32_t(h.for_text.size() + 1));
    put16(b + 508, 0);
    put16(b + 510, for_at);
    std::memcpy(b + kExpressionPool, h.key_text.data(), h.key_text.size());
    std::memcpy(b + kExpressionPool + for_at, h.for_text.data(), h.for_text.size());
    tables::file_write_at(file, at, b, kCompactHeaderSize);
    Node root;
    leaf_init(root.b, kNodeRoot | kNodeLeaf, kNoNode, kNoNode, new_leaf_shape(t.key_length));
    tables::file_write_at(file, t.root, root.b, kNodeSize);
}

// Fills the tree and the description from a header on file and raises an error when a field cannot
// be right. No header field carries the pad byte, so t.pad and h.pad keep their default values
// here.
void compact_open(int file, uint32_t at, CompactTree& t, CompactHeader& h) {
    uint8_t b[kCompactHeaderSize];
    if (uint64_t(at) + kCompactHeaderSize > file_length(file) ||
        tables::file_read_at(file, at, b, kCompactHeaderSize) != kCompactHeaderSize)
        damaged();
    t = CompactTree{};
    t.file = file;
    t.header = at;
    t.root = get32(b);
    t.end = get32(b + 8);
    t.key_length = get16(b + 12);
    t.options = b[14];
    t.descending = get16(b + 502) & 1;
    t.statistics = {get32(b + 16), get32(b + 20), get32(b + 24), int32_t(get32(b + 28)), get32(b + 32)};
    if (t.key_length < 1 || t.key_length > kMaxCompactKeyLength || !(t.options & kOptionCompact) ||
        t.root < kCompactHeaderSize || t.root % kNodeSize != 0 || uint64_t(t.root) + kNodeSize > file_length(file))
        damaged();
    // A text of the pool: its offset and length (with the NUL) must lie in
    // the pool; it ends at its first NUL.
    auto pool_text = [&](int field) {
        const uint32_t offset = get16(b + field), length = get16(b + field + 2);
        // Both fields are 16 bits wide, so their sum cannot overflow. The length counts the NUL: a
        // length of 5 yields at most 4 characters.
        if (length < 1 || offset + length > kExpressionPool) damaged();
        const char* s = reinterpret_cast<const char*>(b + kExpressionPool + offset);
        return std::string(s, strnlen(s, length - 1));
    };
    h = CompactHeader{};
    h.key_text = pool_text(508);
    if (t.options & kOptionFor) h.for_text = pool_text(504);
    h.key_length = t.key_length;
    h.options = t.options;
    h.descending = t.descending;
}

// Rewrites only the first 36 bytes. The descending flag, the text offsets and the pool are written
// by compact_create and stay untouched, so a change to them in memory does not reach the file from
// here.
void compact_write_header(CompactTree& t) {
    uint8_t b[36] = {};
    put32(b, t.root);
    put32(b + 4, kNoNode);
    put32(b + 8, t.end);
    put16(b + 12, uint32_t(t.key_length));
    b[14] = t.options;
    b[15] = 0;
    put32(b + 16, t.statistics.keys);
    put32(b + 20, t.statistics.differing);
    put32(b + 24, t.statistics.record_differences);
    put32(b + 28, uint32_t(t.statistics.signs));
    put32(b + 32, t.statistics.decreasing);
    tables::file_write_at(t.file, t.header, b, sizeof b);
}

// Returns the record number of the first entry and puts the hint on it. In an empty index it
// returns 0 with at_end set, and the hint rests on the empty root at position 0.
uint32_t compact_first(CompactTree& t) {
    Node n;
    const uint32_t leaf = edge_leaf(t, false, n);
    t.at_end = node_count(n.b) == 0;
    t.hint_leaf = leaf;
    t.hint_position = 0;
    return t.at_end ? 0 : entry_record(n.b, 0);
}

uint32_t compact_last(CompactTree& t) {
    Node n;
    const uint32_t leaf = edge_leaf(t, true, n);
    const int count = node_count(n.b);
    t.at_end = count == 0;
    t.hint_leaf = leaf;
    // Keeps the position from becoming -1 in an empty leaf.
    t.hint_position = std::max(count - 1, 0);
    return t.at_end ? 0 : entry_record(n.b, count - 1);
}

// Returns the record number found, or 0. exact_hit tells whether the entry matches, at_end whether
// the search ran past the last entry. A length outside 0 to key_length finds nothing and leaves
// the hint alone.
uint32_t compact_search(CompactTree& t, const uint8_t* key, int length, unsigned mode) {
    t.exact_hit = false;
    t.at_end = false;
    if (length > t.key_length || length < 0) return 0;
    Node n;
    uint32_t leaf = kNoNode;
    if (!(mode & kSearchLast)) {
        const LeafHit hit = descend_first(t, key, length, leaf, n);
        if (hit.position >= node_count(n.b)) {
            t.at_end = true;
            return 0;  // beyond the end of the index
        }
        // The hint is set even without a match, on the first greater entry. With kSearchNearest
        // its record number is returned too, while exact_hit stays false.
        t.hint_leaf = leaf;
        t.hint_position = hit.position;
        t.exact_hit = hit.found;
        return hit.found || (mode & kSearchNearest) ? hit.record : 0;
    }
    // The last match: the entry before the first one not below the key
    // incremented as a big-endian number.
    uint8_t next[256];
    // The bytes are incremented with carry: 41 42 becomes 41 43, and 41 FF becomes 42 00. The
    // entry just before the first one not below that value is the last that can begin with the
    // key.
    std::memcpy(next, key, size_t(length));
    int i = length - 1;
    while (i >= 0 && next[i] == 0xFF) next[i--] = 0;
    uint32_t record = 0;
    // Every byte was FF, or the length was 0, so nothing sorts above the matches and the last
    // entry of the index is the candidate. The leaf is read into n for the comparison at the end.
    if (i < 0) {
        record = compact_last(t);
        if (t.at_end) return 0;
        read_node(t, t.hint_leaf, n);
    } else {
        ++next[i];
        const LeafHit hit = descend_first(t, next, length, leaf, n);
        if (hit.position >= node_count(n.b)) {
            record = compact_last(t);
            if (t.at_end) return 0;
            read_node(t, t.hint_leaf, n);
        } else if (hit.position > 0) {
            t.hint_leaf = leaf;
            t.hint_position = hit.position - 1;
            record = entry_record(n.b, hit.position - 1);
        } else {
            // The first entry not below the incremented key opens its leaf, so the one before it
            // is the last entry of the left sibling.
            const uint32_t left = node_left(n.b);
            if (left == kNoNode) return 0;  // nothing before it
            read_node(t, left, n);
            if (node_count(n.b) == 0 || !node_is_leaf(n.b)) damaged();
            t.hint_leaf = left;
            t.hint_position = node_count(n.b) - 1;
            record = entry_record(n.b, t.hint_position);
        }
    }
    // The candidate may be smaller than the key: searching AB among AA and AD steps back from AD
    // to AA. The result is then 0, with the hint left on AA.
    t.exact_hit = prefix_equals(t, n.b, t.hint_position, key, length);
    return t.exact_hit ? record : 0;
}

// Tells whether the remembered place still holds this record number, as entries may have moved
// since. The key is not compared, and a hint leaf that fails the node checks raises an error
// instead of giving false.
bool compact_hint_holds(CompactTree& t, uint32_t record) {
    if (t.hint_leaf == kNoNode) return false;
    Node n;
    read_node(t, t.hint_leaf, n);
    return node_is_leaf(n.b) && t.hint_position >= 0 && t.hint_position < node_count(n.b) &&
           entry_record(n.b, t.hint_position) == record;
}

namespace {

// Puts the hint on the first entry whose key is greater than `key`, or
// nowhere when there is none.
void hint_after(CompactTree& t, const uint8_t* key) {
    t.hint_leaf = kNoNode;
    uint8_t next[256];
    std::memcpy(next, key, size_t(t.key_length));
    int i = t.key_length - 1;
    while (i >= 0 && next[i] == 0xFF) next[i--] = 0;
    // A key of all FF bytes has nothing after it, and the hint stays cleared.
    if (i < 0) return;
    ++next[i];
    // The search resets both flags and would hide what the caller's own search found, so they are
    // saved around it. If it runs off the end it sets no hint, and the cleared one remains.
    const bool at_end = t.at_end, exact = t.exact_hit;
    compact_search(t, next, t.key_length, kSearchNearest);
    t.at_end = at_end;
    t.exact_hit = exact;
}

bool locate_exactly(CompactTree& t, const uint8_t* key, uint32_t record);

}  // namespace

// On success the hint is on the pair itself. On failure it is on the first greater key, past any
// equal keys with other record numbers, or cleared.
bool compact_locate(CompactTree& t, const uint8_t* key, uint32_t record) {
    if (locate_exactly(t, key, record)) return true;
    hint_after(t, key);
    return false;
}

namespace {

bool locate_exactly(CompactTree& t, const uint8_t* key, uint32_t record) {
    uint32_t leaf = kNoNode;
    Node n;
    // Starts at the first equal key whatever its record number, so the pair is also found in a
    // file whose equal keys are out of record order.
    LeafHit hit = descend_first(t, key, t.key_length, leaf, n);
    // Forward through the equal keys until the record number matches.
    for (uint32_t steps = 0, limit = node_limit(t); steps <= limit; ++steps) {
        const int count = node_count(n.b);
        LeafList& list = t.work;
        list.reset(t.key_length, t.pad);
        leaf_unpack(n.b, list);
        for (int i = hit.position; i < count; ++i) {
            // Keys are in order, so the first different one ends the run of equal keys.
            if (std::memcmp(list.key(i), key, size_t(t.key_length)) != 0) return false;
            if (list.records[size_t(i)] == record) {
                t.hint_leaf = leaf;
                t.hint_position = i;
                return true;
            }
        }
        const uint32_t right = node_right(n.b);
        if (right == kNoNode) return false;
        read_node(t, right, n);
        // The neighbour must be a leaf that links back to the one just left; a link into another
        // part of the file is caught here.
        if (!node_is_leaf(n.b) || node_left(n.b) != leaf) damaged();
        leaf = right;
        hit.position = 0;
    }
    // Reached only when the walk has taken more steps than the file has nodes, which means that
    // the chain loops.
    damaged();
}

}  // namespace

// Moves the hint by n_keys entries, backwards when negative, and returns the record number there.
// With checked set, a broken sibling chain gives kNoNode and leaves the hint where it was, instead
// of raising an error. Without a hint it returns 0.
uint32_t compact_skip(CompactTree& t, int64_t n_keys, bool checked) {
    t.at_end = false;
    if (t.hint_leaf == kNoNode) return 0;
    Node n;
    uint32_t leaf = t.hint_leaf;
    read_node(t, leaf, n);
    if (!node_is_leaf(n.b)) damaged();
    // The target is counted from the start of the current leaf. From position 3 of a 5-entry leaf,
    // a skip of 4 gives 7, which is position 2 of the right sibling.
    int64_t position = t.hint_position + n_keys;
    const uint32_t limit = node_limit(t);
    uint32_t steps = 0;
    while (position >= node_count(n.b)) {
        const uint32_t right = node_right(n.b);
        // Past the last entry the hint stays on that entry and the result is 0.
        if (right == kNoNode) {
            t.at_end = true;
            t.hint_leaf = leaf;
            t.hint_position = std::max(node_count(n.b) - 1, 0);
            return 0;
        }
        position -= node_count(n.b);
        read_node(t, right, n);
        if (!node_is_leaf(n.b) || node_left(n.b) != leaf || ++steps > limit) {
            if (checked) return kNoNode;
            damaged();
        }
        leaf = right;
    }
    while (position < 0) {
        const uint32_t left = node_left(n.b);
        // Before the first entry the hint goes to the first one and its record number is returned,
        // unlike the 0 given at the other end; at_end tells the caller that the move fell short.
        if (left == kNoNode) {
            t.at_end = true;
            position = 0;
            break;
        }
        read_node(t, left, n);
        if (!node_is_leaf(n.b) || node_right(n.b) != leaf || ++steps > limit) {
            if (checked) return kNoNode;
            damaged();
        }
        // The position was counted back from the start of the leaf on the right: -2 with 10
        // entries in this one becomes 8.
        position += node_count(n.b);
        leaf = left;
    }
    t.hint_leaf = leaf;
    t.hint_position = int(position);
    if (node_count(n.b) == 0) {
        t.at_end = true;
        return 0;
    }
    return entry_record(n.b, int(position));
}

// Returns 0 when the entry was added, or 4 when the index is unique and the key is already there
// under any record number; the hint is then on the existing entry. A new highest pair at the root
// needs no further work, as nothing lies above it.
int compact_insert(CompactTree& t, const uint8_t* key, uint32_t record) {
    if (t.options & kOptionUnique) {
        compact_search(t, key, t.key_length, 0);
        if (t.exact_hit) return 4;
    }
    Outcome out;
    insert_node(t, t.root, key, record, 0, out);
    if (out.kind == Outcome::kSplit) grow_root(t, out);
    return 0;
}

bool compact_delete(CompactTree& t, const uint8_t* key, uint32_t record) {
    Outcome out;
    delete_node(t, t.root, key, record, 0, out);
    return out.kind != Outcome::kNotFound;
}

// Checks the whole tree and returns an empty string when it holds together, otherwise the first
// fault met. Through entries it appends each key followed by its big-endian record number, in
// index order; after a fault that text may be incomplete.
std::string compact_verify(CompactTree& t, std::string* entries) {
    std::string fault;
    std::set<uint32_t> seen;
    // The walk goes down depth first and from left to right, so each level's list ends up in
    // sibling order and can be compared with the links afterwards.
    std::vector<std::vector<uint32_t>> levels;
    std::vector<uint8_t> previous_key(size_t(t.key_length));
    uint32_t previous_record = 0;
    bool have_previous = false;
    // Returns the subtree's highest pair through `high`.
    auto walk = [&](auto& self, uint32_t at, int depth, Piece& high) -> bool {
        if (depth > kMaxDepth) return fault = "too deep", false;
        // Catches loops as well as a node shared by two parents.
        if (!seen.insert(at).second) return fault = "a node is reached twice", false;
        Node n;
        try {
            read_node(t, at, n);
        } catch (const TarnicError&) {
            return fault = "node " + std::to_string(at) + " does not read", false;
        }
        if (size_t(depth) >= levels.size()) levels.resize(size_t(depth) + 1);
        levels[size_t(depth)].push_back(at);
        const bool root_bit = node_attributes(n.b) & kNodeRoot;
        if (root_bit != (at == t.root)) return fault = "root flag of " + std::to_string(at), false;
        const int count = node_count(n.b);
        if (node_is_leaf(n.b)) {
            if (count == 0 && at != t.root) return fault = "empty leaf " + std::to_string(at), false;
            LeafList list;
            list.reset(t.key_length, t.pad);
            leaf_unpack(n.b, list);
            for (int i = 0; i < count; ++i) {
                const uint32_t r = list.records[size_t(i)];
                // The previous pair is kept from leaf to leaf, so the order is checked across leaf
                // borders too. An equal pair counts as a fault.
                if (have_previous && compare_pair(t, previous_key.data(), previous_record, list.key(i), r) >= 0)
                    return fault = "entries out of order in leaf " + std::to_string(at), false;
                std::memcpy(previous_key.data(), list.key(i), size_t(t.key_length));
                previous_record = r;
                have_previous = true;
                if (entries) {
                    entries->append(reinterpret_cast<const char*>(list.key(i)), size_t(t.key_length));
                    uint8_t be[4];
                    put_be32(be, r);
                    entries->append(reinterpret_cast<const char*>(be), 4);
                }
            }
            if (count) {
                std::memcpy(high.key, list.key(count - 1), size_t(t.key_length));
                high.record = list.records[size_t(count - 1)];
            }
            return true;
        }
        for (int i = 0; i < count; ++i) {
            Piece below;
            if (!self(self, interior_child(n.b, t, i), depth + 1, below)) return false;
            // A separator must be exactly the highest pair below it, not merely an upper bound;
            // insertion and deletion keep it so.
            if (compare_pair(t, below.key, below.record, interior_entry(n.b, t, i), interior_record(n.b, t, i)) != 0)
                return fault = "separator " + std::to_string(i) + " of " + std::to_string(at), false;
            high = below;
        }
        return true;
    };
    Piece high;
    if (!walk(walk, t.root, 0, high)) return fault;
    // Each level, read left to right, is one chain of sibling links.
    for (size_t depth = 0; depth < levels.size(); ++depth) {
        const std::vector<uint32_t>& level = levels[depth];
        for (size_t i = 0; i < level.size(); ++i) {
            Node n;
            read_node(t, level[i], n);
            const uint32_t left = i ? level[i - 1] : kNoNode;
            const uint32_t right = i + 1 < level.size() ? level[i + 1] : kNoNode;
            if (node_left(n.b) != left || node_right(n.b) != right)
                return "links of " + std::to_string(level[i]) + " on level " + std::to_string(depth);
        }
        // Leaves must be on the lowest level and nowhere else, so that every search passes the
        // same number of nodes.
        if (depth + 1 < levels.size()) {
            for (uint32_t at : level) {
                Node n;
                read_node(t, at, n);
                if (node_is_leaf(n.b)) return "a leaf above the lowest level";
            }
        }
    }
    for (uint32_t at : levels.back()) {
        Node n;
        read_node(t, at, n);
        if (!node_is_leaf(n.b)) return "an interior node on the lowest level";
    }
    return {};
}

}  // namespace tarnic::indexes
