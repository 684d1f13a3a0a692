/*
 * Runs host-facing functions such as FILE, FULLPATH and ERROR through the expression evaluator
 * against a real scratch directory. The fixture makes that directory current, so relative
 * DOS-style names resolve inside it, and restores the old one before deleting the tree. The search
 * path is process-wide state, so it is cleared after each test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "builtins_fixture.h"
#include "expr/host_functions.h"
#include "language/errors.h"
#include "memory/handles.h"
#include "platform/paths.h"
#include "startup/resources.h"
#include "startup/settings.h"

namespace tarnic {
namespace {

namespace fs = std::filesystem;

class HostFunctions : public test::BuiltinTest {
protected:
    void SetUp() override {
        BuiltinTest::SetUp();
        expr::install_host_functions();
        dir_ = fs::temp_directory_path() / ("tarnic-host-" + std::to_string(::getpid()));
        fs::create_directories(dir_ / "Sub");
        std::ofstream(dir_ / "Sub" / "Data.Txt") << "x";
        old_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override {
        fs::current_path(old_);
        fs::remove_all(dir_);
        settings().path.clear();
        BuiltinTest::TearDown();
    }
    fs::path dir_, old_;
};

TEST_F(HostFunctions, FileFindsNamesWhateverTheirCaseAndAlongThePath) {
    EXPECT_TRUE(eval(R"(FILE("sub\data.txt"))").truth());
    EXPECT_TRUE(eval(R"(FILE("SUB/DATA.TXT"))").truth());
    EXPECT_FALSE(eval(R"(FILE("data.txt"))").truth());
    // Until now FILE("data.txt") failed because the file lies in Sub and no path was set; the
    // setting holds a DOS-form name, hence the conversion.
    settings().path = platform::dos_name_of((dir_ / "Sub").string());
    EXPECT_TRUE(eval(R"(FILE("DATA.TXT"))").truth());
    EXPECT_FALSE(eval(R"(FILE(""))").truth());
}

TEST_F(HostFunctions, DirectoryAndPathForms) {
    std::string cur = str("CURDIR()");
    EXPECT_EQ(cur.back(), '\\');
    EXPECT_EQ(cur.find(':'), std::string::npos);
    EXPECT_NE(cur.find("TARNIC-HOST-"), std::string::npos) << cur;
    std::string full = str(R"(FULLPATH("sub\data.txt"))");
    EXPECT_EQ(full.substr(1, 2), ":\\");
    EXPECT_EQ(full.substr(full.size() - 13), "\\SUB\\DATA.TXT");
    EXPECT_GT(num("DISKSPACE()"), 0);
}

TEST_F(HostFunctions, ErrorAndMessageReportTheLastError) {
    EXPECT_EQ(num("ERROR()"), 0);
    // Memory may already be running, so only a test that started it shuts it down, and only after
    // the container is closed.
    bool own_memory = !mem::memory_ready();
    if (own_memory) {
        ASSERT_TRUE(mem::memory_init(4u << 20));
    }
    ASSERT_TRUE(open_resource_container(TARNIC_CONTAINER));
    error_hooks().alert = [](const std::string&, bool, bool) { return ErrorChoice::None; };
    install_error_reporter();
    struct Case {
        int error;
        // ERROR() gives a different number from the one raised: raising 120 reads back as 1, and 1
        // as 1001.
        double visible;
        const char* text;
    } cases[] = {{120, 1, "File does not exist."}, {200, 10, "Syntax error."}, {1, 1001, "Feature not available."}};
    for (const Case& c : cases) {
        try {
            // The unwind is expected and swallowed, since the functions below read the error
            // afterwards.
            raise_error(c.error);
        } catch (const RecoveryUnwind&) {
        }
        EXPECT_EQ(num("ERROR()"), c.visible) << c.error;
        EXPECT_EQ(str("MESSAGE()"), c.text) << c.error;
    }
    uninstall_error_reporter();
    close_resource_container();
    if (own_memory) mem::memory_shutdown();
}

}  // namespace
}  // namespace tarnic
