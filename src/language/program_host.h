// Sets up the command language without the start-up sequence: the keyword
// and function tables from a resource container, the verb handlers, the
// output to a sink, the variables and the interpreter. Tests and
// benchmarks use it to run programs in-process.
#pragma once
#include <string>

#include "listings/output.h"

namespace tarnic::interp {

// Opens the container at `container` (memory manager included) and
// installs everything; output goes to `sink`. False when the container
// cannot be opened.
bool host_language(const std::string& container, listings::OutputSink* sink);
// Runs DO `name` to its end and gives back what the program wrote.
void host_run(const std::string& name);
// Takes everything down again.
void unhost_language();

}  // namespace tarnic::interp
