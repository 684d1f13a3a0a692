/*
 * Gives the type letter that programs see and stores strings in a value; both setters test the
 * length before they change the record, then make it an H with width and aux_ at 0.
 */
#include "expr/value.h"

#include "language/errors.h"

namespace tarnic::expr {

char Value::visible_type() const {
    switch (type_) {
        case Type::H: case Type::C: return 'C';
        case Type::I: return 'N';
        default: return static_cast<char>(type_);
    }
}

void Value::set_string(std::string_view s) {
    if (s.size() > kMaxString) raise_error(err::STRING_TOO_LONG);
    type_ = Type::H;
    str_.assign(s.data(), s.size());
    width_ = 0;
    aux_ = 0;
}

void Value::set_string(std::string&& s) {
    if (s.size() > kMaxString) raise_error(err::STRING_TOO_LONG);
    type_ = Type::H;
    str_ = std::move(s);
    width_ = 0;
    aux_ = 0;
}

}  // namespace tarnic::expr
