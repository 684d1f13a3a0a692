// Memo fields as the commands of the lower layers meet them: SAVE TO MEMO
// and RESTORE FROM MEMO (the memory variables), SAVE WINDOW ... TO MEMO and
// RESTORE WINDOW ... FROM MEMO (the windows) keep their bytes in a memo
// field of the current record instead of a file. The tables install the
// two services; until they do, those forms raise "Feature not available.".
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace tarnic {

struct MemoFieldHooks {
    // Writes `bytes` as the whole text of the memo field named `field`
    // ("Field must be a Memo field." for a field of another type).
    std::function<void(std::string_view field, std::string_view bytes)> store;
    // The text of the memo field named `field`.
    std::function<std::string(std::string_view field)> fetch;
};
MemoFieldHooks& memo_field_hooks();

}  // namespace tarnic
