// Lookups in the error table. The entries (src/language/error_data.cpp) and
// the texts of message groups 10 to 14 are generated from one table by
// tools/errors/errors.py; the layout of the texts is described in
// error_table.h.
#include "language/error_table.h"

#include <algorithm>

namespace tarnic {

std::span<const ErrorInfo> error_table() { return kErrorEntries; }

const ErrorInfo* find_error(int number) {
    const ErrorInfo* end = std::end(kErrorEntries);
    const ErrorInfo* it = std::lower_bound(std::begin(kErrorEntries), end, number,
                                           [](const ErrorInfo& e, int n) { return e.number < n; });
    return it != end && it->number == number ? it : nullptr;
}

int program_visible_number(int number) {
    const ErrorInfo* e = find_error(number);
    return e ? e->visible : number + 1000;
}

bool error_is_fatal(int number) {
    const ErrorInfo* e = find_error(number);
    return e && (e->flags & kErrorFatal) != 0;
}

MessageId error_message_id(int number) {
    const ErrorInfo* e = find_error(number);
    return e ? e->message : kUnknownErrorMessage;
}

}  // namespace tarnic
