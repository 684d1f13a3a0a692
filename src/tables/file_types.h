// The system's table of default file extensions, and the memo file that
// belongs to a table.
//
// Every command that supplies a default extension names it by its
// file-type code: the position (1 to 42) of the extension in one ordered
// table. The native memo extension TQT is not in the table; it is a
// constant of its own.
#pragma once
#include <string>
#include <string_view>

namespace tarnic::tables {

constexpr int kFileTypeCount = 42;

// The codes that the tables, memo and index files rely on.
enum FileType : int {
    kTypePRG = 1, kTypeTQX = 2, kTypeDBF = 6, kTypeDBT = 7, kTypeIDX = 8, kTypeNDX = 9,
    kTypeMEM = 13, kTypeTXT = 14, kTypeBAK = 16, kTypeTBK = 17, kTypeVUE = 20, kTypeFRX = 22,
    kTypeLBX = 25, kTypeSCX = 29, kTypeFRT = 31, kTypeSCT = 32, kTypeLBT = 33, kTypePJX = 34,
    kTypePJT = 35, kTypeCDX = 36, kTypeMDX = 37, kTypeMNX = 38, kTypeMNT = 39,
};

constexpr std::string_view kNativeMemoExtension = "TQT";

// The extension of a file-type code, three upper-case letters; empty for
// a code outside 1 to 42.
std::string_view file_type_extension(int code);
// The code of an extension (any case, without the dot), 0 when none.
int file_type_of(std::string_view extension);

// The memo file of a table: the table's path and base name with the
// extension its own extension calls for (SCX gives SCT, FRX FRT, MNX MNT,
// LBX LBT, PJX PJT, BAK TBK); any other gives DBT for a table in dBASE
// memo form and TQT otherwise.
std::string memo_file_name(std::string_view table_name, bool dbase_memo);

}  // namespace tarnic::tables
