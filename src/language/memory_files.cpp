// The memory variable files: SAVE TO writes the variables to a MEM file,
// RESTORE FROM reads them back.
#include "language/interpreter_verbs.h"

#include "expr/compiler.h"
#include "language/dispatch.h"
#include "language/variables.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace tarnic::interp {

using expr::Type;
using expr::Value;
using vars::variables;
using namespace detail;

namespace {

Value evaluate_text(const std::string& text) {
    std::vector<uint8_t> code;
    int n = expr::compile_text(text, code);
    if (n < 0) raise_error(-n);
    if (n == 0) raise_error(err::SYNTAX_ERROR);
    return expr::evaluator().evaluate(code);
}

}  // namespace

struct MemoryFiles {
    static std::string file_word(std::string_view text, std::string& rest) {
        std::string t = trim(text);
        std::size_t e = t.find_first_of(" \t");
        std::string name = e == std::string::npos ? t : t.substr(0, e);
        rest = e == std::string::npos ? std::string() : trim(t.substr(e));
        if (name.size() >= 2 && (name[0] == '"' || name[0] == '\'')) name = name.substr(1, name.size() - 2);
        if (name.size() >= 2 && name[0] == '(') name = std::string(evaluate_text(name).text());
        return name;
    }

    static void save(const uint8_t* line) {
        auto [first, rest] = split_word(kept_text(line));
        if (upper_ascii(first) != "TO") raise_error(err::FEATURE_NOT_AVAILABLE);
        std::string tail;
        std::string file = file_word(rest, tail);
        if (file.empty()) raise_error(err::SYNTAX_ERROR);
        if (is_keyword(file, "MEMO")) raise_error(err::FEATURE_NOT_AVAILABLE);
        std::string skeleton;
        bool like = true, has = false;
        if (!tail.empty()) {
            NameList l = parse_names(tail);
            if (!l.all) raise_error(err::SYNTAX_ERROR);
            has = l.has_skeleton;
            like = l.like;
            skeleton = l.skeleton;
        }
        std::string bytes = variables().save_bytes(has ? &skeleton : nullptr, like);
        std::string name = platform::add_default_extension(file, "MEM");
        if (!platform::write_whole_file(name, bytes)) raise_error(err::CANNOT_CREATE_FILE);
    }

    static void restore(const uint8_t* line) {
        auto [first, rest] = split_word(kept_text(line));
        if (upper_ascii(first) != "FROM") raise_error(err::FEATURE_NOT_AVAILABLE);
        std::string tail;
        std::string file = file_word(rest, tail);
        if (file.empty()) raise_error(err::SYNTAX_ERROR);
        bool additive = false;
        if (!tail.empty()) {
            if (!is_keyword(tail, "ADDITIVE")) raise_error(err::SYNTAX_ERROR);
            additive = true;
        }
        std::string name = platform::add_default_extension(file, "MEM");
        std::string bytes;
        bool opened = false;
        if (!platform::read_whole_file(name, bytes, &opened))
            raise_error(opened ? err::FILE_READ_ERROR : err::FILE_DOES_NOT_EXIST);
        variables().restore_bytes(bytes, additive);
    }
};

std::vector<Module::Verb> memory_file_verbs() {
    // SAVE and RESTORE are shared with the window commands: the forms held
    // as text (memory variable files) are ours.
    return {
        {verb::SAVE, MemoryFiles::save, holds_kept_text},
        {verb::RESTORE, MemoryFiles::restore, holds_kept_text},
    };
}

}  // namespace tarnic::interp
