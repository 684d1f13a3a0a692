#include "tables/relations.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "expr/evaluator.h"
#include "expr/lister.h"
#include "language/clause_codes.h"
#include "language/clauses.h"
#include "language/errors.h"
#include "language/module.h"
#include "language/set_codes.h"
#include "language/variables.h"
#include "listings/output.h"
#include "startup/resources.h"
#include "startup/settings.h"
#include "tables/filters.h"
#include "tables/records_texts.h"
#include "tables/work_area.h"

namespace tarnic::tables {

using expr::Value;

namespace {

constexpr uint32_t bit(int n) { return uint32_t(1) << n; }

Relation* feeding(int child) {
    int r = area(child).relation;
    return r < 0 ? nullptr : &records_state().relations[r];
}

void remove_relation(int index) {
    records_state().relations[index] = Relation{};
}

// The relation tree below `p`: every relation whose parent is p gives its
// child; an area reached before keeps the relation that reached it first.
bool build_below(int p, uint32_t& seen) {
    RecordsState& r = records_state();
    bool valid = true;
    for (int i = 0; i < kRelationCount; ++i) {
        const Relation& rel = r.relations[i];
        if (!rel.in_use || rel.parent != p) continue;
        const int c = rel.child;
        if (seen & bit(c)) {
            valid = false;
            continue;
        }
        seen |= bit(c);
        area(c).relation = i;
        if (!build_below(c, seen)) valid = false;
        r.below[p] |= bit(c) | r.below[c];
    }
    return valid;
}

}  // namespace

bool recompute_relation_tree() {
    RecordsState& r = records_state();
    for (int i = 0; i < kAreaSlots; ++i) {
        area(i).relation = -1;
        r.below[i] = 0;
    }
    const int root = current_area();
    uint32_t seen = bit(root);
    const bool valid = build_below(root, seen);
    r.stale &= r.below[root];
    return valid;
}

void reposition_child(int c) {
    RecordsState& r = records_state();
    r.stale &= ~bit(c);
    Relation* rel = feeding(c);
    if (!rel || !area(c).in_use) return;
    const int p = rel->parent;
    reposition_if_stale(p);
    Value key;
    {
        uint8_t code[kMaxRelationCode];
        const std::size_t length = rel->length;
        std::memcpy(code, rel->code, length);
        const bool fields = settings().fields;
        try {
            EvaluationArea in(p);
            settings().fields = false;
            std::size_t pos = 0;
            key = expr::evaluator().evaluate(code, length, pos);
            settings().fields = fields;
        } catch (...) {
            settings().fields = fields;
            listings::output_new_line();
            listings::output_write(message_text(kMsgRelationBroken));
            remove_relation(area(c).relation);
            recompute_relation_tree();
            throw;
        }
    }
    const bool last = rel->backward;
    rel->backward = false;
    const RecordsIndexHooks& keyed = r.index_hooks;
    if (keyed.indexed && keyed.indexed(c)) {
        if (key.is_string()) rel->key_length = uint8_t(std::min<std::size_t>(key.text().size(), 255));
        keyed.seek(c, key, last);
        return;
    }
    if (!key.is_numeric()) raise_error(err::DATABASE_NOT_INDEXED);
    WorkArea& a = area(c);
    const uint32_t count = table_of(a).record_count;
    const double d = key.as_double();
    const uint32_t n = d >= 1 && d < double(count) + 1 ? uint32_t(d) : count + 1;
    go_record(c, n);
    a.bof = false;
    a.found = !a.eof;
}

void reposition_stale_areas() {
    RecordsState& r = records_state();
    for (int i = 0; i < kAreaSlots && r.stale; ++i) reposition_if_stale(i);
}

void forget_area(int n) {
    RecordsState& r = records_state();
    for (int i = 0; i < kRelationCount; ++i)
        if (r.relations[i].in_use && (r.relations[i].parent == n || r.relations[i].child == n)) remove_relation(i);
    for (uint32_t& list : r.skip_list) list &= ~bit(n);
    r.skip_list[n] = 0;
    clear_filter(n);
    recompute_relation_tree();
}

bool one_to_many(int n) {
    const RecordsState& r = records_state();
    return r.skip_list[n] != 0 && area(n).relation < 0 && r.index_hooks.current_key;
}

namespace {

// The areas below `p`, children before their parents, deeper first. The
// tree reaches each area once, so they fit in one slot an area.
struct Below {
    int areas[kAreaSlots];
    int count = 0;
};
void post_order(int p, Below& out) {
    const RecordsState& r = records_state();
    for (int i = 0; i < kRelationCount; ++i) {
        const Relation& rel = r.relations[i];
        if (!rel.in_use || rel.parent != p || area(rel.child).relation != i) continue;
        post_order(rel.child, out);
        if (out.count < kAreaSlots) out.areas[out.count++] = rel.child;
    }
}

}  // namespace

bool one_to_many_step(int n, int dir) {
    RecordsState& r = records_state();
    Below order;
    post_order(n, order);
    for (int k = 0; k < order.count; ++k) {
        const int c = order.areas[k];
        if (!(r.skip_list[n] & bit(c)) || !area(c).in_use) continue;
        reposition_if_stale(c);
        WorkArea& a = area(c);
        if (a.eof || a.bof) continue;
        const std::string key = r.index_hooks.current_key(c);
        const uint32_t at = a.recno;
        skip(c, dir);
        if (!a.eof && !a.bof && r.index_hooks.current_key(c) == key) {
            a.found = true;
            return true;
        }
        go_record(c, at);
        a.eof = a.bof = false;
        a.found = false;
    }
    // The parent moves: its children land on their first matching record,
    // or on their last one after a step back.
    for (int k = 0; k < order.count; ++k)
        if (Relation* rel = feeding(order.areas[k])) rel->backward = dir < 0;
    return false;
}

namespace {

// Whether `target` is reached from `from` through any relation.
bool reaches(int from, int target, int depth = 0) {
    if (from == target) return true;
    if (depth > kAreaSlots) return false;
    const RecordsState& r = records_state();
    for (const Relation& rel : r.relations)
        if (rel.in_use && rel.parent == from && reaches(rel.child, target, depth + 1)) return true;
    return false;
}

struct Pair {
    std::vector<uint8_t> code;
    std::vector<uint8_t> into;  // the area designation, compiled
};

// SET RELATION TO [expr INTO area {, expr INTO area}] [ADDITIVE]: the
// clauses come as the rest of the line.
void set_relation(uint8_t, const uint8_t* args) {
    const uint8_t* p = args;
    if (*p != clause::byte_of(clause::TO)) raise_error(err::SYNTAX_ERROR);
    ++p;
    const std::string text(*p == kTextLeader ? read_text(p) : std::string_view());
    Scanner s(text);
    std::vector<Pair> pairs;
    bool additive = false;
    while (s.look().kind != kTokEnd) {
        const Token& t = s.look();
        if (t.kind == kTokWord && t.code == clause::ADDITIVE) {
            s.consume();
            if (s.look().kind != kTokEnd) raise_error(err::SYNTAX_ERROR);
            additive = true;
            break;
        }
        Pair pair;
        ByteSink code;
        int n = compile_expression(s, code);
        if (n < 0) raise_error(-n);
        if (n == 0) raise_error(err::SYNTAX_ERROR);
        pair.code = code.bytes();
        const Token& into = s.look();
        if (into.kind != kTokWord || into.code != clause::INTO) raise_error(err::SYNTAX_ERROR);
        s.consume();
        ByteSink designation;
        n = compile_expression(s, designation);
        if (n < 0) raise_error(-n);
        if (n == 0) raise_error(err::SYNTAX_ERROR);
        pair.into = designation.bytes();
        pairs.push_back(std::move(pair));
        if (s.look().is_op(",")) {
            s.consume();
            if (s.look().kind == kTokEnd) raise_error(err::SYNTAX_ERROR);
        }
    }
    const int current = current_area();
    current_table_area();
    RecordsState& r = records_state();
    if (!additive) {
        for (int i = 0; i < kRelationCount; ++i)
            if (r.relations[i].in_use && r.relations[i].parent == current) remove_relation(i);
        recompute_relation_tree();
    }
    for (const Pair& pair : pairs) {
        Value v;
        {
            EvaluationArea in(current);
            std::size_t pos = 0;
            v = expr::evaluator().evaluate(pair.code.data(), pair.code.size(), pos);
        }
        const bool numeric = v.is_numeric();
        if (!numeric && !v.is_string() && v.type() != expr::Type::D) raise_error(err::DATA_TYPE_MISMATCH);
        if (pair.code.size() > kMaxRelationCode) raise_error(err::RELATIONAL_EXPRESSION_TOO_LONG);
        const int child = area_of_code(pair.into.data());
        if (child < 0 || child >= kAreaSlots || !area(child).in_use) raise_error(err::ALIAS_NOT_FOUND);
        const bool indexed = r.index_hooks.indexed && r.index_hooks.indexed(child);
        if (!numeric && !indexed) raise_error(err::DATABASE_NOT_INDEXED);
        if (child == current || reaches(child, current)) raise_error(err::CYCLIC_RELATION);
        int slot = -1;
        for (int i = 0; i < kRelationCount && slot < 0; ++i)
            if (!r.relations[i].in_use) slot = i;
        if (slot < 0) raise_error(err::TOO_MANY_RELATIONSHIPS);
        Relation& rel = r.relations[slot];
        rel = Relation{};
        rel.in_use = true;
        rel.parent = current;
        rel.child = child;
        rel.length = uint8_t(pair.code.size());
        std::memcpy(rel.code, pair.code.data(), pair.code.size());
        if (!recompute_relation_tree()) {
            remove_relation(slot);
            recompute_relation_tree();
            raise_error(err::TARGET_IN_RELATION);
        }
    }
    r.stale = r.below[current];
}

// SET SKIP TO [alias {, alias}]: the names come as the rest of the line.
void set_skip(uint8_t, const uint8_t* args) {
    const uint8_t* p = args;
    if (*p != clause::byte_of(clause::TO)) raise_error(err::SYNTAX_ERROR);
    ++p;
    const std::string text(*p == kTextLeader ? read_text(p) : std::string_view());
    const int current = current_area();
    current_table_area();
    RecordsState& r = records_state();
    uint32_t list = 0;
    Scanner s(text);
    while (s.look().kind != kTokEnd) {
        ByteSink designation;
        int n = compile_expression(s, designation);
        if (n < 0) raise_error(-n);
        if (n == 0) raise_error(err::SYNTAX_ERROR);
        int child = -1;
        const int e = with_error_frame([&] { child = area_of_code(designation.bytes().data()); });
        if (e || child < 0 || child >= kAreaSlots || !(r.below[current] & bit(child)) || !r.index_hooks.indexed ||
            !r.index_hooks.indexed(child))
            raise_error(err::ALIAS_NOT_FOUND);
        list |= bit(child);
        if (s.look().is_op(",")) s.consume();
        else if (s.look().kind != kTokEnd) raise_error(err::SYNTAX_ERROR);
    }
    r.skip_list[current] = list;
}

// The relations of an area in the order of their entries: the n-th one.
const Relation* nth_relation(expr::CallArgs& a) {
    const int n = a.int_arg(0, 0, 0x7FFFFFFF, 0);
    int parent = a.count() > 1 ? area_of(a[1]) : 0;
    if (parent == 0) parent = current_area();
    int seen = 0;
    for (const Relation& rel : records_state().relations)
        if (rel.in_use && rel.parent == parent && ++seen == n) return &rel;
    return nullptr;
}

}  // namespace

void add_relations(Module& m) {
    m.set_keywords.push_back({set_keyword::RELATION, set_relation});
    m.set_keywords.push_back({set_keyword::SKIP, set_skip});
    m.functions.add("RELATION", [](expr::CallArgs& a) {
        const Relation* rel = nth_relation(a);
        a.set_string(rel ? expr::list_expression(std::vector<uint8_t>(rel->code, rel->code + rel->length))
                         : std::string());
    });
    m.functions.add("TARGET", [](expr::CallArgs& a) {
        const Relation* rel = nth_relation(a);
        a.set_string(rel ? alias_text(area(rel->child)) : std::string());
    });
}

}  // namespace tarnic::tables
