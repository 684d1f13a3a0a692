// Built-in functions that report the host and the system itself: FILE,
// CURDIR, DISKSPACE, FULLPATH, OS, VERSION, MEMORY, ERROR and MESSAGE.
#pragma once

namespace tarnic {
struct Module;
}

namespace tarnic::expr {

const Module& host_functions_module();
// Installs that module alone (tests).
void install_host_functions();

}  // namespace tarnic::expr
