// The program workspace: two temporary files in the PROGWORK directory,
// held open until shutdown; the second is 2048 bytes long.
#pragma once
#include <string>

namespace tarnic {

class ProgramWorkspace {
public:
    // `dos_dir` is the PROGWORK directory (empty or ending in "\").
    // Returns 0, or the error number of the failure; nothing is left
    // behind on failure.
    int create(const std::string& dos_dir);
    void close();  // closes and deletes both files
    ~ProgramWorkspace() { close(); }
    bool open() const { return fd_[0] >= 0; }
    const std::string& name(int i) const { return name_[i]; }

private:
    int fd_[2] = {-1, -1};
    std::string name_[2];
};

}  // namespace tarnic
