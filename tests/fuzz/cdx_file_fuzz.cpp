// The compact index readers over a damaged file: a compound file's tag
// directory and each of its tags (at most four), or a single compact
// index. Each tree is walked, searched and moved through, then changed by
// a few insertions and deletions. A tree that walked clean before the
// changes must walk clean after them and hold exactly what was put in;
// any other tree may only fail with the index error.
//
// Input: one byte of choices (bit 0 numeric pad bytes, bit 1 a UNIQUE
// reading, bits 2-7 the seed of the keys), then the index file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "indexes/compact_tree.h"
#include "indexes/compound_file.h"
#include "language/error_numbers.h"
#include "language/errors.h"
#include "tables/file_layer.h"

using namespace tarnic;
using namespace tarnic::indexes;

namespace {

int last_error = 0;

void fail(const char* what) {
    std::fprintf(stderr, "cdx file: %s (error %d)\n", what, last_error);
    std::abort();
}

// Only the index error, or the file layer's own, may come out of a
// damaged file.
void expected(const TarnicError& e) {
    last_error = e.number();
    if (e.number() != err::INDEX_MISMATCH_RECREATE && e.number() != err::INDEX_FILE_MISMATCH &&
        e.number() != err::OUT_OF_DISK)
        fail("an unexpected error");
}

struct OpenFile {
    int file = -1;
    ~OpenFile() {
        try {
            if (file >= 0 && tables::file_in_use(file)) tables::file_close(file);
        } catch (const TarnicError&) {
        }
    }
};

using Entries = std::multiset<std::pair<std::string, uint32_t>>;

Entries parse(const std::string& flat, int key_length) {
    Entries out;
    const size_t width = size_t(key_length) + 4;
    for (size_t at = 0; at + width <= flat.size(); at += width)
        out.insert({flat.substr(at, size_t(key_length)),
                    get_be32(reinterpret_cast<const uint8_t*>(flat.data() + at + key_length))});
    return out;
}

void exercise(CompactTree& tree, uint8_t choices) {
    const int k = tree.key_length;
    tree.pad = choices & 1 ? 0 : ' ';
    if (choices & 2) tree.options |= kOptionUnique;
    std::string flat;
    std::string fault;
    try {
        fault = compact_verify(tree, &flat);
    } catch (const TarnicError& e) {
        expected(e);
        return;
    }
    try {
        compact_first(tree);
        for (int i = 0; i < 5 && compact_skip(tree, 1); ++i) {
        }
        compact_last(tree);
        compact_skip(tree, -3);
        const uint8_t probe[4] = {'A', 'B', 0x80, 0};
        compact_search(tree, probe, std::min(k, 2), kSearchNearest);
        compact_search(tree, probe, std::min(k, 3), kSearchLast);
    } catch (const TarnicError& e) {
        expected(e);
        if (fault.empty()) fail("a sound tree failed a search");
        return;
    }
    Entries want = parse(flat, k);
    uint32_t seed = choices >> 2;
    std::vector<std::pair<std::string, uint32_t>> added;
    try {
        for (int i = 0; i < 40; ++i) {
            seed = seed * 1103515245 + 12345;
            std::string key(size_t(k), char(tree.pad));
            key[0] = char('A' + (seed >> 16) % 4);
            if (k > 1) key[1] = char((seed >> 20) % 3 ? tree.pad : 'Z');
            const uint32_t record = 1 + (seed >> 8) % 5000;
            const bool duplicate = want.count({key, record});
            const int result = duplicate ? 4 : compact_insert(tree, reinterpret_cast<const uint8_t*>(key.data()), record);
            if (result == 0) {
                want.insert({key, record});
                added.push_back({key, record});
            }
        }
        for (size_t i = 0; i < added.size(); i += 2) {
            if (!compact_delete(tree, reinterpret_cast<const uint8_t*>(added[i].first.data()), added[i].second) &&
                fault.empty())
                fail("an inserted entry is not found again");
            want.erase(want.find(added[i]));
        }
    } catch (const TarnicError& e) {
        expected(e);
        if (fault.empty()) fail("a sound tree failed a change");
        return;
    }
    if (!fault.empty()) return;
    std::string after;
    if (!compact_verify(tree, &after).empty()) fail("a change left a fault");
    if (parse(after, k) != want) fail("the entries are not what was put in");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::host_once();
    if (size < 1) return 0;
    const uint8_t choices = data[0];
    const std::string path = fuzz::write_scratch("F.CDX", fuzz::view(data + 1, size - 1));
    OpenFile open;
    try {
        open.file = tables::file_open(path, tables::kFileExclusive);
    } catch (const TarnicError&) {
        return 0;
    }
    const uint32_t length = tables::file_length(open.file);
    try {
        if (compound_is_directory(open.file)) {
            const std::vector<TagEntry> tags = compound_tags(open.file);
            for (size_t i = 0; i < tags.size() && i < 4; ++i) {
                CompactTree tree;
                CompactHeader header;
                try {
                    compact_open(open.file, tags[i].header, tree, header);
                } catch (const TarnicError& e) {
                    expected(e);
                    continue;
                }
                exercise(tree, choices);
            }
            if (!tags.empty()) compound_remove_tag(open.file, tags[0].name);
        } else {
            CompactTree tree;
            CompactHeader header;
            compact_open(open.file, 0, tree, header);
            exercise(tree, choices);
        }
    } catch (const TarnicError& e) {
        expected(e);
    }
    // Nodes only ever go at the end: the file never shrinks.
    if (tables::file_length(open.file) < length) fail("the file shrank");
    return 0;
}
