#include "language/errors.h"

namespace tarnic {

[[noreturn]] void raise_error(int number) { throw TarnicError(number); }

}  // namespace tarnic
