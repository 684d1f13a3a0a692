/*
 * Carries one memo between two memo files by way of a string in memory.
 */
#include "tables/memo_copy.h"

#include <cstring>
#include <string>

#include "tables/memo.h"

namespace tarnic::tables {

void copy_memo(const MemoPlace& from, const MemoPlace& to, uint8_t* ref, char type) {
    std::string data;
    if (from.file >= 0 && memo_reference_block(ref) != 0) {
        MemoFile source;
        source.file = from.file;
        source.block_size = from.block_size;
        source.dbase = from.dbase;
        data = memo_text(memo_value(source, ref, type));
    }
    // Blanked first, or memo_store would take the source's block number for old data in the target
    // and could overwrite another memo.
    std::memset(ref, ' ', kMemoReferenceWidth);
    if (data.empty()) return;
    MemoFile target;
    target.file = to.file;
    target.block_size = to.block_size;
    target.dbase = to.dbase;
    memo_store(target, ref, data, type);
}

}  // namespace tarnic::tables
