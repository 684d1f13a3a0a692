// Building the keyword tables from the resource container (start-up).
#include "language/keyword_data.h"
#include "language/keywords.h"
#include "memory/handles.h"
#include "startup/resources.h"

namespace tarnic {

// Builds the three keyword tables over group 6 of the open container. The
// texts are compared in place in the group's purgeable copy, which is read
// again when a purge pass has freed it.
void init_keyword_tables_from_container() {
    KeywordTexts texts;
    unsigned n = group_string_count(kKeywordGroup);
    for (unsigned i = 0; i < n; ++i) texts.offsets.push_back(group_string_offset(kKeywordGroup, i));
    texts.base = [] { return static_cast<const char*>(mem::handle_deref(keyword_group(kKeywordGroup))); };
    init_keyword_tables(texts);
}

}  // namespace tarnic
