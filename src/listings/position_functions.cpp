/*
 * Provides PROW and PCOL, which read the row and column of the installed printer sink at each
 * call, active or not, and give 0 when there is none.
 */
#include "listings/position_functions.h"

#include "expr/evaluator.h"
#include "listings/output.h"

namespace tarnic::listings {

using expr::CallArgs;
using expr::FunctionList;

FunctionList position_functions() {
    FunctionList fns;
    fns.add("PROW", [](CallArgs& a) {
        OutputSink* printer = output_sink(Stream::Printer);
        a.result().set_integer(printer ? printer->row() : 0, 10);
    });
    fns.add("PCOL", [](CallArgs& a) {
        OutputSink* printer = output_sink(Stream::Printer);
        a.result().set_integer(printer ? printer->column() : 0, 10);
    });
    return fns;
}

}  // namespace tarnic::listings
