#include "tables/records_state.h"

#include "tables/tables_state.h"
#include "tables/work_area.h"

namespace tarnic::tables {

RecordsState& records_state() { return tables_state().records; }

EvaluationArea::EvaluationArea(int area) : saved_(work_area_table().current) { work_area_table().current = area; }

EvaluationArea::~EvaluationArea() { work_area_table().current = saved_; }

}  // namespace tarnic::tables
