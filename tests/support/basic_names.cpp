/*
 * Resolves names for the expression evaluator out of plain containers that a test fills
 * beforehand. A name is first turned into a 16-bit index, and the variables, fields, aliases,
 * arrays and functions are all looked up by that index, so setters and lookups agree through the
 * one name table. Lookups copy the value found into the caller's `out`, and one that finds nothing
 * raises an error, except for memo texts and name texts, which come back empty.
 */
#include "support/basic_names.h"

#include "language/errors.h"

namespace tarnic::expr {

// Only the first 10 characters count: CUSTOMER_NAME and CUSTOMER_NUMBER are both stored as
// CUSTOMER_N and share an index. Case is not folded here, so names differing in case get different
// indexes.
uint16_t BasicNames::name_index(std::string_view name) {
    std::string key(name.substr(0, 10));
    auto it = index_.find(key);
    if (it != index_.end()) return it->second;
    if (names_.size() >= 65535) raise_error(err::INSUFFICIENT_MEMORY);
    uint16_t i = static_cast<uint16_t>(names_.size());
    names_.push_back(key);
    index_.emplace(key, i);
    return i;
}

std::string BasicNames::name_text(uint16_t index) {
    return index < names_.size() ? names_[index] : std::string();
}

// The name table stays, so indexes handed out earlier keep their meaning when new values are set.
void BasicNames::clear() {
    memvars_.clear();
    fields_.clear();
    aliases_.clear();
    arrays_.clear();
    udfs_.clear();
    memos_.clear();
}

void BasicNames::fetch(uint16_t name, Value& out, unsigned flags) {
    // A field of area 1 hides a variable of the same name; fetch_memvar() is the way past it.
    if (!fields_.empty()) {
        auto f = fields_.find({1, name});
        if (f != fields_.end()) {
            out = f->second;
            return;
        }
    }
    fetch_memvar(name, out, flags);
}

void BasicNames::fetch_memvar(uint16_t name, Value& out, unsigned) {
    if (name < memvars_.size() && memvars_[name].set) {
        out = memvars_[name].value;
        return;
    }
    // An array named without a subscript gives its first element; an empty array counts as not
    // found.
    auto a = arrays_.find(name);
    if (a != arrays_.end() && !a->second.empty()) {
        out = a->second.front();
        return;
    }
    raise_error(err::VARIABLE_NOT_FOUND);
}

void BasicNames::fetch_area_field(int area, uint16_t name, Value& out) {
    auto f = fields_.find({area, name});
    if (f == fields_.end()) raise_error(err::VARIABLE_NOT_FOUND);
    out = f->second;
}

void BasicNames::fetch_alias_field(uint16_t alias, uint16_t name, Value& out) {
    auto a = aliases_.find(alias);
    if (a == aliases_.end()) raise_error(err::ALIAS_NOT_FOUND);
    fetch_area_field(a->second, name, out);
}

NameResolver::Callable BasicNames::callable(uint16_t name) {
    if (arrays_.count(name)) return Callable::Array;
    if (udfs_.count(name)) return Callable::Function;
    return Callable::Unknown;
}

void BasicNames::array_element(uint16_t name, const Value* subscripts, int count, Value& out) {
    auto a = arrays_.find(name);
    if (a == arrays_.end()) raise_error(err::VARIABLE_NOT_FOUND);
    if (count != 1 || !subscripts[0].is_numeric()) raise_error(err::INVALID_SUBSCRIPT_REFERENCE);
    // Subscripts start at 1 and lose their fraction after the range check: with 3 elements, 2.7
    // reads the second, while 0.5 and 3.5 raise the error.
    double s = subscripts[0].as_double();
    if (s < 1 || s > double(a->second.size())) raise_error(err::INVALID_SUBSCRIPT_REFERENCE);
    out = a->second[std::size_t(s) - 1];
}

void BasicNames::call_function(uint16_t name, Value* args, int count, Value& result) {
    auto u = udfs_.find(name);
    if (u == udfs_.end()) raise_error(err::FILE_DOES_NOT_EXIST);  // no program of that name
    result = u->second(args, count);
}

void BasicNames::read_reference(const Reference& ref, Value& out) {
    switch (ref.kind) {
        case Reference::Name: fetch(ref.name, out, 0); break;
        case Reference::Memvar: fetch_memvar(ref.name, out, 0); break;
        case Reference::Field: fetch_area_field(ref.area, ref.name, out); break;
        case Reference::Alias: fetch_alias_field(ref.alias, ref.name, out); break;
        case Reference::Element: raise_error(err::FEATURE_NOT_AVAILABLE); break;
    }
}

// The value carries the position and length of its text, and is overwritten with the text itself,
// so both are read first. The length can only shorten: "hello" with length 3 gives "hel", with
// length 9 all of "hello", and a negative length gives an empty string.
void BasicNames::read_memo(Value& v) {
    auto m = memos_.find(v.memo_position());
    std::string text = m == memos_.end() ? std::string() : m->second;
    text.resize(std::min<std::size_t>(text.size(), std::size_t(std::max(v.memo_length(), 0))));
    v.set_string(std::move(text));
}

}  // namespace tarnic::expr
