// Programs run in-process: the shipped texts, the real line and
// expression compilers, output into a string, files in a temporary
// directory that is the current one.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "language/errors.h"
#include "language/interpreter.h"
#include "support/lines.h"
#include "support/program_host.h"
#include "language/programs.h"
#include "language/variables.h"
#include "listings/output.h"
#include "platform/input.h"

namespace tarnic::test {

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tarnic-prog-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        old_dir_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        ASSERT_TRUE(host_language(TARNIC_CONTAINER, &out_));
        feed("");
    }
    void TearDown() override {
        unhost_language();
        platform::input().set_source(nullptr);
        platform::input().clear_typeahead();
        std::filesystem::current_path(old_dir_);
        std::filesystem::remove_all(dir_);
    }
    // Lines that ACCEPT and INPUT read (plain mode reads standard input).
    void feed(const std::string& lines) {
        stdin_ = std::make_unique<std::istringstream>(lines);
        platform::input().set_source(std::make_unique<platform::PlainSource>(*stdin_));
    }
    void write(const std::string& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }
    std::string read(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Writes `source` as T.PRG, runs DO t and gives back the output with
    // every run of blanks and line ends made one blank.
    std::string run(const std::string& source, const std::string& name = "t") {
        write(name + ".prg", source);
        std::filesystem::remove(name + ".TQX");  // stamps have whole seconds
        prog::clear_program_cache();
        out_.clear();
        host_run(name);
        return words(out_.text());
    }
    // The error that ends the program, 0 when it ends normally.
    int error_of(const std::string& source, const std::string& name = "t") {
        return test::error_of([&] { run(source, name); });
    }
    static std::string words(const std::string& text) {
        std::istringstream in(text);
        std::string w, all;
        while (in >> w) all += (all.empty() ? "" : " ") + w;
        return all;
    }

    listings::StringSink out_;
    std::filesystem::path dir_, old_dir_;
    std::unique_ptr<std::istringstream> stdin_;
};

}  // namespace tarnic::test
