// A small stand-in for the expression compiler, so that the line compiler
// is tested on its own: literals, names, parentheses and a flat chain of
// binary operators, in postfix expression code.
#pragma once
#include <map>
#include <string>

#include "language/clauses.h"
#include "language/operators.h"

namespace tarnic::test {

// The numbers last for the whole process, so a name gets the same bytes in each line and two
// compiled lines can be compared.
inline std::map<std::string, uint16_t>& fake_names() {
    static std::map<std::string, uint16_t> names;
    return names;
}

inline int fake_primary(Scanner& s, ByteSink& out) {
    const Token& t = s.look();
    if (t.kind == kTokLiteral && t.code == kLiteralInteger && t.ivalue <= 255) {
        out.put(0xF8);
        out.put(t.length);
        out.put(static_cast<uint8_t>(t.ivalue));
    } else if (t.kind == kTokLiteral && t.code == kLiteralInteger) {
        out.put(0xE9);
        out.put(t.length);
        out.put32(static_cast<uint32_t>(t.ivalue));
    } else if (t.kind == kTokString) {
        out.text(t.view());
    } else if (t.kind == kTokWord) {
        // The new number is worked out before the insertion, so the first name gets 1. A known
        // name keeps its old number, because emplace leaves existing entries alone.
        auto [it, fresh] = fake_names().emplace(t.text, static_cast<uint16_t>(fake_names().size() + 1));
        out.put(0xF7);
        out.put16(it->second);
    } else if (t.is_op(".T.") || t.is_op(".F.")) {
        out.put(static_cast<uint8_t>(t.code));
    } else {
        return 0;
    }
    s.consume();
    return 1;
}

// Returns the bytes written, 0 if no expression starts here, or a negative error; after a failure
// the output is cut back to where it began. Operators have no precedence and each follows its
// right operand, so 1 + 2 * 3 comes out as 1 2 + 3 *, which means (1 + 2) * 3.
inline int fake_compile(Scanner& s, ByteSink& out, unsigned) {
    std::size_t begin = out.size();
    if (s.look().kind == kTokInvalid) return -219;
    out.put(kExprStart);
    if (!fake_primary(s, out)) {
        out.truncate(begin);
        return 0;
    }
    for (;;) {
        const Token& t = s.look();
        static const char* ops[] = {"+", "-", "*", "/", ">", "<", "=", "<>", ">=", "<="};
        uint8_t code = 0;
        for (const char* o : ops)
            if (t.is_op(o)) code = static_cast<uint8_t>(t.code);
        if (!code) break;
        s.consume();
        if (!fake_primary(s, out)) {
            out.truncate(begin);
            return -231;
        }
        out.put(code);
    }
    out.put(kExprEnd);
    return static_cast<int>(out.size() - begin);
}

}  // namespace tarnic::test
