// Copies between tables and files: COPY TO a table (and COPY STRUCTURE
// TO), APPEND FROM a table, and the two text forms both ways: SDF (each
// field at its full width, no separators) and DELIMITED (items separated
// by a separator, character items between delimiters).
//
// COPY TO writes a new file; an open table or file of that name is never
// cut ("File is in use."), and with SET SAFETY ON an existing file is only
// replaced when the overwrite question is answered yes. In a DELIMITED
// file a delimiter inside a character value is written twice, and the
// reader takes two delimiters inside an item as one, so that such a value
// comes back whole into its own field.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnic {
struct Module;
}

namespace tarnic::tables {

// The form of a delimited file.
struct Delimiting {
    char separator = ',';
    char delimiter = '"';
    bool enclose = true;  // false: WITH BLANK, character items written bare
};

// One field of a text line: where its bytes are and how they are read.
struct TextField {
    uint16_t offset = 0;
    uint8_t length = 0;
    uint8_t decimals = 0;
    char type = 'C';
};

// Appends the DELIMITED items of one record (its bytes `record`) to `out`,
// without the line end.
void delimited_line(const uint8_t* record, const std::vector<TextField>& fields, const Delimiting& d,
                    std::string& out);

// Splits one DELIMITED line (no line end) into its items; at most `count`
// items are taken, each cut at 256 characters.
std::vector<std::string> delimited_items(std::string_view line, const Delimiting& d, std::size_t count);

// Cuts the bytes of a text file into lines: bytes up to a line feed, the
// carriage returns and 8D bytes dropped wherever they are; a 1A byte ends
// the file (after the line it ends). `read` fills a buffer and returns the
// bytes read, 0 at the end.
class LineCutter {
public:
    enum Result { Line, End, TooLong };
    using Reader = uint32_t (*)(void* context, uint8_t* buffer, uint32_t count);
    static constexpr std::size_t kMaxLine = 4000;
    LineCutter(Reader read, void* context) : read_(read), context_(context) {}
    Result next(std::string& line);

private:
    Reader read_;
    void* context_;
    uint8_t buffer_[16384];
    uint32_t at_ = 0, filled_ = 0;
    bool ended_ = false;
};

// Appends the lines of COPY and APPEND that name a table or a text file.
void add_table_copy(Module& m);

}  // namespace tarnic::tables
