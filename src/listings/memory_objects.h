// The window definitions of DISPLAY MEMORY and LIST MEMORY: every user
// window with its corners and the size of its contents. The output
// module lends the text to the memory listing of the language layer.
#pragma once
#include <string>

namespace tarnic::listings {

std::string memory_objects_listing();

}  // namespace tarnic::listings
