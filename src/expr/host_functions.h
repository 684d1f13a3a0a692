// Built-in functions that report the host and the system itself: FILE,
// CURDIR, DISKSPACE, FULLPATH, OS, VERSION, MEMORY, ERROR and MESSAGE.
#pragma once

namespace tarnic::expr {

void install_host_functions();

}  // namespace tarnic::expr
