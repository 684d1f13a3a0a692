#include "language/operators.h"

#include <string_view>

#include "language/scanner.h"

namespace tarnic {

namespace {
struct OperatorSpelling {
    std::string_view text;
    uint32_t code;
};
constexpr OperatorSpelling kOperators[] = {
    {",", kOpComma},     {".", kOpArrow},       {"->", kOpArrow},     {"!", kOpNot},
    {".NOT.", kOpNot},   {"#", kOpNotEqual},    {"<>", kOpNotEqual},  {"!=", kOpNotEqual},
    {"$", kOpDollar},    {"(", kOpLParen},      {")", kOpRParen},     {"*", kOpTimes},
    {"**", kOpPower},    {"^", kOpPower},       {"+", kOpPlus},       {"-", kOpMinus},
    {".AND.", kOpAnd},   {".OR.", kOpOr},       {".T.", kOpTrue},     {".Y.", kOpTrue},
    {".F.", kOpFalse},   {".N.", kOpFalse},     {"/", kOpDivide},     {";", kOpSemicolon},
    {"<", kOpLess},      {"<=", kOpLessEq},     {"=", kOpEqual},      {"==", kOpExactEq},
    {">", kOpGreater},   {">=", kOpGreaterEq},  {"@", kOpAt},         {":", kOpColon},
    {"]", kOpRBracket},
};
}  // namespace

CodeAndFlags lookup_operator(std::string_view text) {
    for (const OperatorSpelling& o : kOperators)
        if (o.text == text) return {o.code, kFlagOperator};
    return {};
}

}  // namespace tarnic
