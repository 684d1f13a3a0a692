// The error table: every error of the system with the message id of its
// text, the number that programs see through ERROR(), and its flags.
//
// Layout of the texts in the resource container (message groups 10 to 14,
// of 43, 93, 40, 74 and 66 strings, 316 slots for 313 errors):
//
//   10.0  - 10.12   errors 0 to 12 (the memory manager's)
//   10.13 - 11.34   errors 100 to 182 in number order; the numbers 106, 115
//                   and 161 are retired and keep their slots as empty texts
//                   (10.19, 10.28 and 11.31), so that 100 is 10.13 and 182
//                   "Insufficient memory." is 11.34
//   11.35 - 11.41   errors 200 to 206
//   11.42 - 11.92   the SQL errors 800 to 850, in number order
//   12.0  - 14.63   errors 208 to 707, then 901 to 999, in number order
//   14.64, 14.65    errors 98 and 99 (the extension interface's error and the
//                   cancelled procedure), the last two texts of group 14
//
// The text for a number that is not in the table, "Unknown error code %d",
// is the resident message 58 of group 0, so that it is at hand while an
// error is reported. When even fetching a text fails, the text is the
// built-in kErrorTextFallback.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "language/error_numbers.h"
#include "startup/resources.h"

namespace tarnic {

constexpr uint32_t kErrorFatal = 0x0001;    // ends the process after the alert
constexpr uint32_t kErrorFlag202 = 0x0002;  // set only on error 202; no effect on reporting

struct ErrorInfo {
    int number;         // the system's number, below 1000
    MessageId message;  // its text in groups 10 to 14
    int visible;        // the number that ERROR() returns
    uint32_t flags;
};

// Sorted by number (the generator sorts them).
extern const ErrorInfo kErrorEntries[kErrorCount];

constexpr MessageId kUnknownErrorMessage = msg_id(0, 58);  // "Unknown error code %d"
constexpr const char* kErrorTextFallback = "Help!";

// The whole table, sorted by number.
std::span<const ErrorInfo> error_table();
// The entry of `number`, or nullptr when the table has none.
const ErrorInfo* find_error(int number);
// The number that ERROR() returns: the table's program-visible number, or
// number + 1000 when the error has none of its own (or is not in the table).
int program_visible_number(int number);
bool error_is_fatal(int number);
// The message id of the error's text; kUnknownErrorMessage for a number
// not in the table (its text takes the number as "%d").
MessageId error_message_id(int number);

}  // namespace tarnic
