// The system without its start-up sequence: the modules of the system
// installed as start-up installs them, the texts from a resource container,
// output to a sink. Tests and benchmarks use it to run programs in-process.
#pragma once
#include <string>

#include "listings/output.h"

namespace tarnic::test {

// Opens the container at `container` (memory manager included) and
// installs the system's modules; output goes to `sink`. False when the
// container cannot be opened.
bool host_language(const std::string& container, listings::OutputSink* sink, std::size_t arena = std::size_t{16} << 20);
// Runs DO `name` to its end and gives back what the program wrote.
void host_run(const std::string& name);
// Takes everything down again.
void unhost_language();

}  // namespace tarnic::test
