// Reads the readable source of one message group (lines `INDEX "text"`,
// UTF-8) into code page 437 texts. The resource container builder does the
// same for the shipped container; tests and tools use this to take the
// texts straight from the source tree.
#pragma once
#include <map>
#include <string>

namespace tarnic::ui {

// Index -> text in code page 437. Characters without a code page 437 form
// become '?'. Returns an empty map when the file cannot be read.
std::map<int, std::string> read_message_file(const std::string& path);

// One UTF-8 text to code page 437.
std::string utf8_to_cp437(const std::string& utf8);

}  // namespace tarnic::ui
