// Operator spellings and their codes in the function table. These are the
// operator entries of the function table; the expression side owns the
// whole table and its function names.
#pragma once
#include <cstdint>

namespace tarnic {

enum OperatorCode : uint32_t {
    kOpDollar = 1,      // $
    kOpLParen = 2,      // (
    kOpRParen = 3,      // )
    kOpTimes = 4,       // *
    kOpPower = 5,       // ** ^
    kOpPlus = 6,        // +
    kOpComma = 7,       // ,
    kOpMinus = 8,       // -
    kOpAnd = 9,         // .AND.
    kOpNot = 10,        // ! .NOT.
    kOpOr = 11,         // .OR.
    kOpDivide = 12,     // /
    kOpLess = 13,       // <
    kOpLessEq = 14,     // <=
    kOpNotEqual = 15,   // # <> !=
    kOpEqual = 16,      // =
    kOpGreater = 17,    // >
    kOpGreaterEq = 18,  // >=
    kOpExactEq = 20,    // ==
    kOpRBracket = 22,   // ]
    kOpSemicolon = 23,  // ;
    kOpAt = 24,         // @
    kOpFalse = 47,      // .F. .N.
    kOpTrue = 101,      // .T. .Y.
    kOpColon = 174,     // :
    kOpArrow = 244,     // . ->
};

constexpr uint32_t kFlagOperator = 0x08;  // flags of operator entries

}  // namespace tarnic
