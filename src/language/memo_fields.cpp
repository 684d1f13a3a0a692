/*
 * Gives access to the current language state's memo field services.
 */
#include "language/memo_fields.h"

#include "language/language_state.h"

namespace tarnic {

MemoFieldHooks& memo_field_hooks() { return language_state().memo_fields; }

}  // namespace tarnic
