// Scratch directories and environment changes that undo themselves.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace tarnic_test {

// The first set or unset of a variable records its earlier value; the destructor writes that value
// back, or removes the variable if it did not exist.
class ScopedEnv {
public:
    ~ScopedEnv() {
        for (auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }
    void set(const std::string& name, const std::string& value) {
        save(name);
        setenv(name.c_str(), value.c_str(), 1);
    }
    void unset(const std::string& name) {
        save(name);
        unsetenv(name.c_str());
    }

private:
    void save(const std::string& name) {
        // The first record wins: after two calls to set for one name, the entry still holds what
        // the variable was before both.
        if (saved_.count(name)) return;
        const char* v = getenv(name.c_str());
        saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
    }
    // An empty optional means the variable was not set at all, which differs from being set to an
    // empty string.
    std::map<std::string, std::optional<std::string>> saved_;
};

// A scratch directory (removed afterwards), the current directory and every
// TARNIC_DRIVE_x variable restored at the end.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Stored first because TearDown runs even when the ASSERT below ends SetUp early.
        old_cwd_ = std::filesystem::current_path();
        char tmpl[] = "/tmp/tarnic-host-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        // Symbolic links are resolved so that paths built from root_ compare equal to the
        // directory the system reports after a chdir.
        root_ = std::filesystem::canonical(tmpl).string();
        // Inherited drive mappings would change what the tests see; env_ puts them back when the
        // fixture object is destroyed, after TearDown.
        for (char l = 'A'; l <= 'Z'; ++l) env_.unset(std::string("TARNIC_DRIVE_") + l);
    }
    void TearDown() override {
        // Tests may have changed into the scratch directory, so the process leaves it before it is
        // deleted.
        std::filesystem::current_path(old_cwd_);
        std::error_code ec;
        std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(root_, ec);
    }
    std::string path(const std::string& rel) const { return root_ + "/" + rel; }
    void touch(const std::string& rel, const std::string& content = "") const {
        std::filesystem::create_directories(std::filesystem::path(path(rel)).parent_path());
        std::ofstream(path(rel), std::ios::binary) << content;
    }
    static std::string slurp(const std::string& host) {
        std::ifstream in(host, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string root_;
    std::filesystem::path old_cwd_;
    ScopedEnv env_;
};

}  // namespace tarnic_test
