// Memo text written straight through the memo files into a record's
// field, for tests that need memo data while the commands cannot store
// it. Apart from the table headers, as the memo files' header is.
#pragma once
#include <cstdint>
#include <string>

namespace tarnic::test {

void put_memo_text(int memo_file, uint32_t block_size, bool dbase, uint8_t* field, const std::string& text);

}  // namespace tarnic::test
