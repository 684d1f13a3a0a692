// The Command window on a headless screen, typed at through a key script.
#include <gtest/gtest.h>

#include "memory/handles.h"
#include "platform/backends.h"
#include "startup/console.h"
#include "startup/resources.h"

namespace tarnic {
namespace {

class CommandWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mem::memory_init(4u << 20));
        ASSERT_TRUE(open_resource_container(TARNIC_CONTAINER));
    }
    void TearDown() override {
        console_close();
        close_resource_container();
        mem::memory_shutdown();
    }
    std::string screen() {
        auto* b = dynamic_cast<platform::HeadlessBackend*>(console_backend());
        return b ? b->dump_text() : std::string();
    }
};

TEST_F(CommandWindow, LinesAreEditedRecalledAndEndedByTheEndOfTheScript) {
    console_open(ConsoleMode::Headless, 25, 80,
                 "DISPLY{LEFTARROW}A{ENTER}"              // insert before the Y
                 "{UPARROW}{HOME}{DEL}{DEL}{DEL}{DEL}{ENTER}"  // recall and edit
                 "{INS}XY{ENTER}");                         // overwrite at the start
    std::string line;
    ASSERT_TRUE(console_read_line(line));
    EXPECT_EQ(line, "DISPLAY");
    EXPECT_NE(screen().find("Command Line"), std::string::npos);
    EXPECT_NE(screen().find("DISPLAY"), std::string::npos);
    ASSERT_TRUE(console_read_line(line));
    EXPECT_EQ(line, "LAY");
    ASSERT_TRUE(console_read_line(line));
    EXPECT_EQ(line, "XY");
    EXPECT_FALSE(console_read_line(line));  // the script is used up
}

TEST_F(CommandWindow, OutputGoesToTheDesktopBehindIt) {
    console_open(ConsoleMode::Headless, 25, 80, "");
    console_write("hello\r\nworld");
    console_flush();
    std::string text = screen();
    EXPECT_NE(text.find("hello"), std::string::npos);
    EXPECT_NE(text.find("world"), std::string::npos);
    // The output starts at the bottom left and scrolls up.
    EXPECT_LT(text.find("hello"), text.find("world"));
    EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1).rfind("world", 0), 0u) << text;
}

}  // namespace
}  // namespace tarnic
