// Building the function table from the resource container (start-up).
#include <cstring>

#include "expr/function_texts.h"
#include "expr/functions.h"
#include "memory/handles.h"
#include "startup/resources.h"

namespace tarnic::expr {

void init_function_table_from_container() {
    std::vector<std::string> texts;
    unsigned n = group_string_count(kFunctionGroup);
    texts.reserve(n);
    for (unsigned i = 0; i < n; ++i) texts.push_back(message_text(msg_id(kFunctionGroup, i)));
    init_function_table(texts);
}

}  // namespace tarnic::expr
