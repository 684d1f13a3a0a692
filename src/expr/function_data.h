// The static entries of the function table, in the order of their texts in
// message group 7 (generated into function_data.cpp).
#pragma once
#include <cstdint>

namespace tarnic::expr {

// Entry flags.
constexpr uint8_t kFnFunction = 0x01;  // a built-in function
constexpr uint8_t kFnOperator = 0x08;  // an operator or punctuation mark
constexpr uint8_t kFnExact = 0x10;     // the argument count must equal the minimum

struct FunctionSource {
    uint16_t text;  // index of the name in group 7
    uint16_t code;  // token code; for functions also the opcode of the call
    uint8_t min_args;
    uint8_t max_args;  // the largest count the function takes
    uint8_t flags;
};

extern const FunctionSource kFunctionSource[];
extern const unsigned kFunctionSourceCount;

}  // namespace tarnic::expr
