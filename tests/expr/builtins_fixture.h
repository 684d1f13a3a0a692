// Expression tests with the built-in functions installed and the texts of
// the message sources in place of the resource container.
#pragma once
#include <filesystem>
#include <map>

#include "expr/builtins.h"
#include "expr/texts.h"
#include "expr_fixture.h"
#include "language/test_keywords.h"

namespace tarnic::test {

// Builds the table of texts once, on the first call, and hands every later caller the same
// read-only map, so the directory is scanned a single time per test process.
inline const std::map<unsigned, std::vector<std::string>>& source_groups() {
    static const std::map<unsigned, std::vector<std::string>> groups = [] {
        std::map<unsigned, std::vector<std::string>> g;
        namespace fs = std::filesystem;
        for (const auto& e : fs::directory_iterator(std::string(TARNIC_SOURCE_DIR) + "/resources/messages")) {
            std::string name = e.path().filename().string();
            // The two characters between 'g' and '-' must be digits, since stoul reads them: a
            // name starting "g08-" gives group 8. Names of another shape are skipped first.
            if (name.size() < 4 || name[0] != 'g' || name.find('-') != 3) continue;
            unsigned group = unsigned(std::stoul(name.substr(1, 2)));
            if (group != 0 && group != 8 && group != 18) continue;
            std::vector<std::string> texts = read_message_source(e.path().string());
            auto& into = g[group];
            // Several files may feed one group. The vector only grows, and an empty text never
            // overwrites one already loaded, so files with gaps complete each other by index.
            if (into.size() < texts.size()) into.resize(texts.size());
            for (std::size_t i = 0; i < texts.size(); ++i)
                if (!texts[i].empty()) into[i] = texts[i];
        }
        return g;
    }();
    return groups;
}

class BuiltinTest : public ExprTest {
protected:
    void SetUp() override {
        ExprTest::SetUp();
        expr::set_text_source([](unsigned group, unsigned index) {
            auto it = source_groups().find(group);
            // An unknown group or an index past the end yields an empty string, so a lookup never
            // reads outside the vector.
            if (it == source_groups().end() || index >= it->second.size()) return std::string();
            return it->second[index];
        });
        expr::install_builtin_functions();
    }
    void TearDown() override {
        expr::set_text_source(nullptr);
        ExprTest::TearDown();
    }
    std::string str(const std::string& text) {
        expr::Value v = eval(text);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function returning a string.
        EXPECT_TRUE(v.is_string()) << text;
        return std::string(v.text());
    }
    double num(const std::string& text) {
        expr::Value v = eval(text);
        EXPECT_TRUE(v.is_numeric()) << text;
        return v.as_double();
    }
};

}  // namespace tarnic::test
