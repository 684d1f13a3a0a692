// Compiles a numeric expression of 20 operators once and evaluates it
// 10,000,000 times; prints evaluations per second.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "support/basic_names.h"
#include "expr/compiler.h"
#include "expr/evaluator.h"
#include "expr/functions.h"
#include "language/keywords.h"
#include "platform/files.h"
#include "startup/system_state.h"

using namespace tarnic;
using namespace tarnic::expr;

namespace {
// Takes each line's leading number as the index and the text between its first and last quote as
// the entry: 3 "abc" stores abc at texts[3]. Inner quotes survive, numbers that are skipped leave
// empty strings, and blank lines and lines starting with # are passed over. A line that does not
// begin with a number makes stoul throw.
std::vector<std::string> read_texts(const std::string& path) {
    std::string all;
    platform::read_whole_host_file(path, all);
    std::vector<std::string> texts;
    for (std::size_t start = 0; start < all.size();) {
        std::size_t end = all.find('\n', start);
        // A last line without a newline runs to the end of the text.
        if (end == std::string::npos) end = all.size();
        std::string line = all.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line[0] == '#') continue;
        std::size_t q = line.find('"'), r = line.rfind('"');
        std::size_t index = std::stoul(line.substr(0, q));
        if (texts.size() <= index) texts.resize(index + 1);
        texts[index] = line.substr(q + 1, r - q - 1);
    }
    return texts;
}
}  // namespace

int main(int argc, char** argv) {
    tarnic::SystemState state;
    std::string root = argc > 1 ? argv[1] : ".";
    init_keyword_tables(KeywordTexts::from_strings(read_texts(root + "/resources/messages/g06-keywords.txt")));
    init_function_table(read_texts(root + "/resources/messages/g07-functions.txt"));
    BasicNames names;
    set_name_resolver(&names);
    const char* vars[] = {"A", "B", "C", "D", "E", "F", "G"};
    // A to G get 2 to 8 in order, so with R at 1.25 the expression has a fixed value.
    for (int i = 0; i < 7; ++i) names.set_variable(vars[i], Value::integer(i + 2, 10));
    names.set_variable("R", Value::number(1.25, 6, 2));
    // 20 operators: + - * / and comparisons over integers and a real.
    const char* text = "(a + b * c - d) * (e - f) + g * r - a / b + (c - d * e) * f - g + r * 2 + 1 - c > a * 3";
    std::vector<uint8_t> code;
    int n = compile_text(text, code);
    if (n <= 0) {
        std::fprintf(stderr, "compile failed: %d\n", n);
        return 1;
    }
    // Counting characters is enough because the text has no signed literals or quoted strings; it
    // gives the 20 operators.
    int ops = 0;
    for (char c : std::string(text))
        if (c == '+' || c == '-' || c == '*' || c == '/' || c == '>') ++ops;
    Evaluator& ev = evaluator();
    const long kRuns = 10000000;
    long truths = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (long i = 0; i < kRuns; ++i) {
        // A fresh pos makes each evaluation start at the first code byte.
        std::size_t pos = 0;
        Value v = ev.evaluate(code.data(), code.size(), pos);
        // Summing the results and printing a verdict from the sum keeps the evaluations from being
        // dropped as unused work.
        truths += v.truth();
    }
    auto t1 = std::chrono::steady_clock::now();
    double secs = std::chrono::duration<double>(t1 - t0).count();
    std::printf("expression: %s\n", text);
    std::printf("operators: %d, code bytes: %d\n", ops, n);
    std::printf("%ld evaluations in %.3f s: %.0f evaluations per second (%.1f ns each; result %s)\n", kRuns, secs,
                kRuns / secs, secs * 1e9 / kRuns, truths == kRuns ? ".T." : ".F.");
    return 0;
}
