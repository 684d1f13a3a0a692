// A checker for the tests of indexes: walks every node of an open index
// and checks order, counts and links, and gives its entries.
#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include "indexes/indexes.h"
#include "tables/work_area.h"

namespace tarnic::test {

struct IndexContents {
    std::string fault;                 // empty when the tree holds together
    std::vector<std::string> entries;  // key bytes and big-endian record number
};

// The index named `name` (base name, upper case) of the table in `area`.
inline IndexContents index_contents(int area, const std::string& name) {
    IndexContents c;
    for (auto& b : indexes::index_list(tables::area(area).table))
        if (b->name == name) {
            c.fault = b->tree->check(&c.entries);
            return c;
        }
    c.fault = "no index " + name;
    return c;
}

// The entries as a sorted list, for comparing two indexes whose equal keys
// came in different orders.
inline std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace tarnic::test
