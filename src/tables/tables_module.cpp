#include "tables/tables_module.h"

namespace tarnic::tables {

const Module& tables_module() {
    static const Module m = [] {
        Module m;
        m.name = "tables";
        return m;
    }();
    return m;
}

}  // namespace tarnic::tables
