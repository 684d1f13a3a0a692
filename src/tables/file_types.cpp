/*
 * Turns file-type codes into extensions and back through one ordered table, and derives a memo
 * file's name from its table's name. Lookups go by position, so the order of kExtensions must
 * agree with the codes in the header.
 */
#include "tables/file_types.h"

#include "platform/bytes.h"
#include "platform/paths.h"

namespace tarnic::tables {

namespace {

constexpr std::string_view kExtensions[kFileTypeCount] = {
    "PRG", "TQX", "L4X", "F4X", "LBG", "DBF", "DBT", "IDX", "NDX", "FMT", "PRX", "FRM", "MEM", "TXT",
    "HEX", "BAK", "TBK", "LBL", "BIN", "VUE", "FRG", "FRX", "KEY", "FKY", "LBX", "ERR", "LBV", "FRV",
    "SCX", "SCV", "FRT", "SCT", "LBT", "PJX", "PJT", "CDX", "MDX", "MNX", "MNT", "PLB", "QRY", "QRX",
};

}  // namespace

std::string_view file_type_extension(int code) {
    if (code < 1 || code > kFileTypeCount) return {};
    return kExtensions[code - 1];
}

int file_type_of(std::string_view extension) {
    std::string up = platform::upper_ascii(extension);
    for (int i = 0; i < kFileTypeCount; ++i)
        if (kExtensions[i] == up) return i + 1;
    return 0;
}

std::string memo_file_name(std::string_view table_name, bool dbase_memo) {
    platform::NameParts parts = platform::split_name(table_name);
    // The extension comes with its dot; the size test makes an empty one or a lone dot count as
    // none.
    std::string ext = parts.ext.size() > 1 ? platform::upper_ascii(parts.ext.substr(1)) : std::string();
    struct Pair {
        int table, memo;
    };
    static constexpr Pair kForms[] = {{kTypeSCX, kTypeSCT}, {kTypeFRX, kTypeFRT}, {kTypeMNX, kTypeMNT},
                                      {kTypeLBX, kTypeLBT}, {kTypePJX, kTypePJT}, {kTypeBAK, kTypeTBK}};
    // Only a default: a match in kForms replaces it even for dbase_memo, so SCX, code 29, gives
    // code 32, SCT.
    std::string_view memo = dbase_memo ? file_type_extension(kTypeDBT) : kNativeMemoExtension;
    int code = file_type_of(ext);
    for (const Pair& p : kForms)
        if (code == p.table) memo = file_type_extension(p.memo);
    return platform::force_extension(table_name, memo);
}

}  // namespace tarnic::tables
