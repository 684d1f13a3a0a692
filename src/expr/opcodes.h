// The opcodes of expression code. Expression code is stored in object files,
// so these values are a file format (docs/expression-code.md).
#pragma once
#include <cstdint>

#include "platform/bytes.h"

namespace tarnic::expr {

enum Opcode : uint8_t {
    kXUdfVariable = 0x00,   // + 0xF7 name16: variable argument of a user-defined function
    kXContains = 0x01,      // $
    kXParen = 0x03,         // closing parenthesis mark
    kXTimes = 0x04,
    kXPower = 0x05,
    kXPlus = 0x06,
    kXMinus = 0x08,
    kXAnd = 0x09,
    kXNot = 0x0A,
    kXOr = 0x0B,
    kXDivide = 0x0C,
    kXLess = 0x0D,
    kXLessEqual = 0x0E,
    kXNotEqual = 0x0F,
    kXEqual = 0x10,
    kXGreater = 0x11,
    kXGreaterEqual = 0x12,
    kXColumn = 0x13,        // "$" of @ coordinates: current column
    kXExactEqual = 0x14,
    kXRow = 0x15,           // "$" of @ coordinates: current row
    kXSqlIn = 0x16,
    kXByReference = 0x18,   // + reference form
    kXFirstFunction = 0x19,
    kXFalse = 0x2F,
    kXIif = 0x38,
    kXOpenFrame = 0x46,
    kXTrue = 0x65,
    kXNegate = 0x67,
    kXSqlAll = 0xE1,        // moved off 0xDB, which is PARAMETERS()
    kXAdjustDecimals = 0xE3,
    kXLastFunction = 0xE5,
    kXSqlLike = 0xE6,
    kXSqlSubquery1 = 0xE7,
    kXSqlSubquery2 = 0xE8,
    kXInt32 = 0xE9,         // width8, int32
    kXExtended = 0xEA,      // code - 256
    kXArrayArgument = 0xEB, // + reference form
    kXSystemInteger = 0xEC, // index8
    kXSystemVariable = 0xED,  // index8
    kXDate = 0xEE,          // double (Julian day)
    kXFieldNumber = 0xEF,   // area8, field8
    kXAndSkip = 0xF0,       // skip16
    kXOrSkip = 0xF1,        // skip16
    kXIifSkip = 0xF2,       // skip16
    kXSkip = 0xF3,          // skip16
    kXAliasField = 0xF4,    // alias16, 0xF7, name16
    kXAreaName = 0xF5,      // area8, 0xF7, name16
    kXCall = 0xF6,          // name16: array element or user-defined function
    kXName = 0xF7,          // name16
    kXUInt8 = 0xF8,         // width8, uint8
    kXInt16 = 0xF9,         // width8, int16
    kXReal = 0xFA,          // width8, decimals8, double
    kXString = 0xFB,        // length16, bytes
    kXBegin = 0xFC,
    kXEnd = 0xFD,
};

constexpr uint8_t kAreaMemvar = 13;  // work-area byte of M. / M->

// Size of the item that starts with `op` at code[pos] (opcode and operand
// bytes; prefixes 0x00, 0x18 and 0xEB count alone, as do 0xF4 and 0xF5
// without their trailing name), or 0 when the code ends inside it.
inline std::size_t item_size(const uint8_t* code, std::size_t pos, std::size_t size) {
    if (pos >= size) return 0;
    std::size_t n = 1;
    switch (code[pos]) {
        case kXInt32: n = 6; break;
        case kXExtended: case kXSystemInteger: case kXSystemVariable: n = 2; break;
        case kXDate: n = 9; break;
        case kXFieldNumber: n = 3; break;
        case kXAndSkip: case kXOrSkip: case kXIifSkip: case kXSkip: n = 3; break;
        case kXAliasField: n = 3; break;
        case kXAreaName: n = 2; break;
        case kXCall: case kXName: n = 3; break;
        case kXUInt8: n = 3; break;
        case kXInt16: n = 4; break;
        case kXReal: n = 11; break;
        case kXString:
            if (pos + 3 > size) return 0;
            n = 3 + platform::get16(code + pos + 1);
            break;
        default: break;
    }
    return pos + n <= size ? n : 0;
}

}  // namespace tarnic::expr
