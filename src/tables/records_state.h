// What the records part keeps for the work areas: each area's filter, the
// relation table with the needs-repositioning bits, and the skip lists of
// one-to-many relations. A part of the tables' state.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "expr/value.h"

namespace tarnic::tables {

constexpr int kRelationCount = 25;
constexpr std::size_t kMaxRelationCode = 60;  // compiled bytes of a relation expression
constexpr std::size_t kMaxFilterCode = 160;   // compiled bytes of a filter
constexpr int kAreaSlots = 28;

// One relation: the child follows the parent's record through the
// expression, evaluated in the parent.
struct Relation {
    bool in_use = false;
    int parent = -1;
    int child = -1;
    uint8_t key_length = 0;  // of the last lookup key
    bool backward = false;   // the parent's last one-to-many step went back
    uint8_t length = 0;      // of the code
    uint8_t code[kMaxRelationCode] = {};
};

// What the index files lend the records part; empty until they land.
// Without them a relation positions its child by record number, SET SKIP
// finds no indexed child, and PACK and ZAP have no index to rebuild.
struct RecordsIndexHooks {
    // Whether the area has a controlling index.
    bool (*indexed)(int area) = nullptr;
    // Seeks `key` (the relation's value) in the child's controlling index:
    // the first matching record, or the last one when `last`; the phantom
    // record when none matches. Sets the child's found flag.
    void (*seek)(int area, const expr::Value& key, bool last) = nullptr;
    // The key of the current record under the controlling index.
    std::string (*current_key)(int area) = nullptr;
    // Rebuilds every index of the table in `area` (after PACK and ZAP).
    void (*reindex)(int area) = nullptr;
    // Writes every index file of the table in `area` to the disk (FLUSH).
    void (*commit)(int area) = nullptr;
};

struct RecordsState {
    // The compiled filter of each area (length 0: none). Its size is
    // bounded, so it is kept here rather than in a block of its own.
    uint8_t filter[kAreaSlots][kMaxFilterCode] = {};
    uint32_t filter_length[kAreaSlots] = {};

    Relation relations[kRelationCount];
    // The areas below each area in the relation tree of the current area
    // (bit n: area n); a move of the area makes them stale.
    uint32_t below[kAreaSlots] = {};
    // Needs repositioning: bit n set when area n's position is stale.
    uint32_t stale = 0;
    // SET SKIP: the children of each area that take part in one-to-many
    // skipping (bit n: area n).
    uint32_t skip_list[kAreaSlots] = {};

    RecordsIndexHooks index_hooks;
    // The clock tick at which the record loops last looked at the keyboard.
    uint32_t polled_tick = 0;
    // The clock tick of the last automatic flush.
    uint32_t flushed_tick = 0;

    RecordsState() = default;
    RecordsState(const RecordsState&) = delete;
    RecordsState& operator=(const RecordsState&) = delete;
};

RecordsState& records_state();
inline RecordsIndexHooks& records_index_hooks() { return records_state().index_hooks; }

}  // namespace tarnic::tables

namespace tarnic::tables {

// Makes `area` the area whose fields bare names read, for an evaluation
// that belongs to that area (its filter, a relation's expression in the
// parent); nothing is flushed or repositioned. The previous one comes
// back at the end of the scope, also when the evaluation raises.
class EvaluationArea {
public:
    explicit EvaluationArea(int area);
    ~EvaluationArea();
    EvaluationArea(const EvaluationArea&) = delete;
    EvaluationArea& operator=(const EvaluationArea&) = delete;

private:
    int saved_;
};

}  // namespace tarnic::tables
