// The work areas as the command language sees them: which one is selected
// and how SCAN walks the records of one. The tables' module provides them
// (Module::work_areas); until a module does, no table is in use and SCAN
// raises "No database is in USE." as any record command does.
#pragma once
#include <cstdint>

namespace tarnic {

// What SCAN keeps from its line to ENDSCAN: its clauses (nullptr when
// absent: the scope clause from its first byte, FOR and WHILE expression
// code) and how many records NEXT n has still to take (-1: no limit).
struct ScanState {
    const uint8_t* scope = nullptr;
    const uint8_t* for_code = nullptr;
    const uint8_t* while_code = nullptr;
    int64_t remaining = -1;
};

class WorkAreas {
public:
    virtual ~WorkAreas() = default;
    // The selected work area (0: none in use).
    virtual int selected() { return 0; }
    virtual bool in_use(int area) { return false; }
    virtual void select(int area) {}
    // Positions the selected area on the first (next) record of the scope
    // that satisfies the conditions; false when there is none.
    virtual bool first(ScanState& scan) { return false; }
    virtual bool next(ScanState& scan) { return false; }
};

// The work areas a module provides, else ones with no table.
WorkAreas& work_areas();
// nullptr gives the default back.
void set_work_areas(WorkAreas* areas);

}  // namespace tarnic
