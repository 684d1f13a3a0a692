// The bulk load of a compact index: sorted entries appended to a buffered
// rightmost leaf, the tree above it touched only when the leaf is full.
#include <cstring>

#include "indexes/compact_tree.h"

namespace tarnic::indexes {

CompactLoader::CompactLoader(CompactTree& tree) : tree_(tree) {
    tree_.statistics = BuildStatistics{};
    take_rightmost();
}

void CompactLoader::take_rightmost() {
    compact_last(tree_);
    leaf_ = tree_.hint_leaf;
    compact_read_node(tree_, leaf_, buffer_);
}

void CompactLoader::add(const uint8_t* key, uint32_t record) {
    const int k = tree_.key_length;
    // Equal keys, compared whole: a key whose bytes after the shared part
    // are all pad bytes is not always equal to the one before (its bytes
    // there may sort below the pad byte).
    if ((tree_.options & kOptionUnique) && loaded_ > 0 && std::memcmp(key, previous_, size_t(k)) == 0) return;
    int dup = 0, trail = 0;
    compute_counts(loaded_ ? previous_ : nullptr, key, k, tree_.pad, dup, trail);
    if (!leaf_append(buffer_, k, tree_.pad, previous_, key, record)) {
        // The leaf is full: written back, and the ordinary insertion splits
        // off a new rightmost leaf holding this entry.
        compact_write_node(tree_, leaf_, buffer_);
        compact_insert(tree_, key, record);
        take_rightmost();
    }
    BuildStatistics& s = tree_.statistics;
    ++s.keys;
    if (k - dup - trail != 0) ++s.differing;
    if (loaded_ > 0) {
        int64_t delta = int64_t(record) - int64_t(previous_record_);
        if (delta < 0) {
            ++s.decreasing;
            delta = -delta;
        }
        s.record_differences += uint32_t(delta);
        if (loaded_ > 1) s.signs += delta > previous_delta_ ? 1 : delta < previous_delta_ ? -1 : 0;
        previous_delta_ = delta;
    }
    std::memcpy(previous_, key, size_t(k));
    previous_record_ = record;
    ++loaded_;
}

void CompactLoader::finish() {
    const int count = node_count(buffer_);
    if (count > 0) {
        // The last entry comes out of the buffer and goes back in through
        // the tree, which brings every separator above up to date.
        uint8_t key[256];
        const uint32_t record = last_key(buffer_, tree_.key_length, tree_.pad, key);
        const LeafEntry last = decode_entry(buffer_, count - 1);
        const uint32_t e = uint32_t(leaf_shape(buffer_).entry_bytes);
        const uint32_t stored = uint32_t(tree_.key_length - last.dup - last.trail);
        const uint32_t free_bytes = get16(buffer_ + 12);
        // Its stored bytes lie lowest, right above the free bytes.
        std::memset(buffer_ + kLeafHeaderSize + (count - 1) * e, 0, e);
        std::memset(buffer_ + kLeafHeaderSize + count * e + free_bytes, 0, stored);
        put16(buffer_ + 2, uint32_t(count - 1));
        put16(buffer_ + 12, free_bytes + e + stored);
        compact_write_node(tree_, leaf_, buffer_);
        compact_insert(tree_, key, record);
    }
    compact_write_header(tree_);
}

}  // namespace tarnic::indexes
