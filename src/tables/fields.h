// Fields: reading a field of the current record into a value, storing a
// value into one, and the field layer of name resolution.
//
// A field is read in place from the area's record buffer: C as a string of
// the field's width, N and F as a number with the field's width and
// decimals (an integer when it has no decimals and at most 9 digits; text
// that starts with "*", an overflow mark, reads as the largest double), D
// from its eight digits YYYYMMDD (blanks: the empty date), L true for Y, y,
// T or t. M and P fields are the memo files' (read_memo_field()).
//
// Every write of a value into a field goes through field_store(), which
// checks the type, formats the value into the field's bytes and marks the
// record dirty (appending on the phantom record).
//
// The field layer of name resolution (rank expr::kFieldLayer) answers a
// bare name with the field of the selected area when there is one, so a
// field hides a memory variable of the same name; M->NAME and M.NAME go to
// the memory variables, B->NAME and alias->NAME to the fields of that area.
#pragma once
#include <cstdint>

#include "expr/evaluator.h"
#include "expr/value.h"
#include "tables/table_file.h"
#include "tables/work_area.h"

namespace tarnic::tables {

// The value of field `field` (0-based) of the current record of `area`.
void read_field(const WorkArea& a, const FieldEntry& f, expr::Value& out);
void read_field(int area, int field, expr::Value& out);

// A memo or picture field's value: what the memo files read from the
// reference in the record (tables/memo_fields.h).
void read_memo_field(const WorkArea& a, const FieldEntry& f, expr::Value& out);

// Stores `v` into field `field` (0-based) of the current record of `area`:
// C takes a string or a memo's text (cut or padded with blanks), N and F a
// number (an integer into a field without decimals right-aligned as it is,
// any other number rounded to the field's decimals, with "." whatever SET
// POINT holds; asterisks and the numeric overflow flag when it does not
// fit), D a date (8 blanks for the empty date), L a logical (T or F); any
// other pairing is "Data type mismatch." and leaves the record untouched.
// The record is marked changed before its bytes change (mark_dirty(),
// which lets the indexes save the record's keys). `additive` is REPLACE's
// ADDITIVE (memo fields).
void field_store(int area, int field, const expr::Value& v, bool additive = false);

// The value that a copy between fields (or from a memory variable) stores
// into a field of type `f`: C into N or F reads the number as VAL does,
// into D the date in the SET DATE form, into L true when it begins with T
// or Y; a number into C is right-aligned to the field's width with its own
// decimals, a logical T or F, a date its text in the SET DATE form; values
// of the field's own type pass as they are. False for any other pair: the
// field keeps what it holds.
bool convert_for_field(const FieldEntry& f, const expr::Value& v, expr::Value& out);
// convert_for_field() and field_store(), for the commands that copy values
// (GATHER, the copies between tables, the import readers); nothing is
// stored when the pair does not convert.
void field_store_copy(int area, int field, const expr::Value& v);

// The field of a REPLACE target as compiled (a name, B->NAME or
// alias->NAME, `length` bytes from its FC): the area and the 0-based
// field number. "Variable not found." when the name is no field there,
// "Syntax error." for code of another form.
struct FieldRef {
    int area = 0;
    int field = 0;
};
FieldRef field_of_target(const uint8_t* code, std::size_t length);
// The same for code whose length is read from it (at most 8 bytes).
FieldRef field_of_target(const uint8_t* code);

// The field layer.
class FieldResolver final : public expr::NameResolver {
public:
    FieldResolver();
    void fetch(uint16_t name, expr::Value& out, unsigned flags) override;
    void fetch_area_field(int area, uint16_t name, expr::Value& out) override;
    void fetch_alias_field(uint16_t alias, uint16_t name, expr::Value& out) override;
    void fetch_field_number(int area, int field, expr::Value& out) override;
    void read_reference(const expr::Reference& ref, expr::Value& out) override;
    bool answers(uint16_t name) override;
    // Fields are no arrays: the question goes to the layer below at once.
    bool read_array_element(uint16_t name, const expr::Value* subscripts, int count, expr::Value& out) override;
    // A memo value's text, from the memo file it names.
    void read_memo(expr::Value& v) override;
    // An area opened or closed: while no area has a table, bare names pass
    // this layer (set_passing_names()).
    void note_open_areas();
};
FieldResolver& field_resolver();

}  // namespace tarnic::tables
