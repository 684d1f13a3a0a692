/*
 * Wraps the caller's memo file in a local MemoFile and has memo_store write the text as type 'M'.
 */
#include "tables/memo_text_support.h"

#include "tables/memo.h"

namespace tarnic::test {

void put_memo_text(int memo_file, uint32_t block_size, bool dbase, uint8_t* field, const std::string& text) {
    tables::MemoFile m;
    m.file = memo_file;
    m.block_size = block_size;
    m.dbase = dbase;
    tables::memo_store(m, field, text, 'M');
}

}  // namespace tarnic::test
