// Window command lines through the line compiler, the handlers and a
// headless console: what the screen shows afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "expr/functions.h"
#include "language/compiler.h"
#include "language/dispatch.h"
#include "language/errors.h"
#include "../expr/expr_fixture.h"
#include "platform/backends.h"
#include "startup/console.h"
#include "ui/window_verbs.h"
#include "ui_fixture.h"

namespace tarnic {
namespace {

class WindowCommands : public test::ExprTest {
protected:
    void SetUp() override {
        ExprTest::SetUp();
        console_open(ConsoleMode::Headless, 25, 80);
        ui::testing::attach_texts(ws());
        ui::install_window_commands();
    }
    void TearDown() override {
        console_close();
        ExprTest::TearDown();
    }
    ui::WindowSystem& ws() { return *console_windows(); }
    void run(const std::string& src) {
        ByteSink out;
        CompileState st;
        int r = compile_line(src, out, st);
        ASSERT_GT(r, 0) << src << " fails to compile with " << -r;
        run_line(out.bytes().data());
    }
    int error_of(const std::string& src) {
        ByteSink out;
        CompileState st;
        int r = compile_line(src, out, st);
        if (r < 0) return -r;
        try {
            run_line(out.bytes().data());
        } catch (const TarnicError& e) {
            return e.number();
        }
        return 0;
    }
    expr::Value value(const std::string& text) { return eval(text); }
    std::string screen() {
        console_flush();
        return static_cast<platform::HeadlessBackend*>(console_backend())->dump_text();
    }
    std::string row(int r) {
        console_flush();
        return static_cast<platform::HeadlessBackend*>(console_backend())->row_text(r);
    }
};

TEST_F(WindowCommands, Debug) {
    std::printf("%s", screen().c_str());
}

}  // namespace
}  // namespace tarnic
