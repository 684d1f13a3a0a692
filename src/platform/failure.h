// How the layers below the error reporter raise an error, and the last word
// of a program that cannot go on.
//
// The host layer and the memory manager raise errors by number like the
// rest of the system, but the reporter (language/errors.h) sits above
// them: it registers itself here, and platform::raise() hands the number
// on to it.
#pragma once
#include <string_view>

namespace tarnic::platform {

using ErrorRaiser = void (*)(int number);

// Installs the function that raises an error; it must not return.
void set_error_raiser(ErrorRaiser raiser);

// Raises error `number` through the installed raiser. With none installed
// (a program that links only the lowest layers) the text "error N" is
// written to standard error and the process aborts.
[[noreturn]] void raise(int number);

// Writes `text` and a new line to standard error and aborts.
[[noreturn]] void abort_with(std::string_view text);

}  // namespace tarnic::platform
