// The work areas as the command language sees them: which one is selected
// and how SCAN walks the records of one. The tables' module provides them
// (Module::work_areas); until a module does, no table is in use and SCAN
// raises "No database is in USE." as any record command does.
#pragma once
#include <cstdint>

namespace tarnic {

class WorkAreas {
public:
    virtual ~WorkAreas() = default;
    // The selected work area (0: none in use).
    virtual int selected() { return 0; }
    virtual bool in_use(int area) { return false; }
    virtual void select(int area) {}
    // Positions on the first (next) record of the scope that satisfies the
    // conditions (FOR and WHILE expression code, or nullptr); false when
    // there is none.
    virtual bool first(const uint8_t* scope, const uint8_t* for_code, const uint8_t* while_code) { return false; }
    virtual bool next(const uint8_t* scope, const uint8_t* for_code, const uint8_t* while_code) { return false; }
};

// The work areas a module provides, else ones with no table.
WorkAreas& work_areas();
// nullptr gives the default back.
void set_work_areas(WorkAreas* areas);

}  // namespace tarnic
