/*
 * Creates and removes a pair of temporary files as one unit: create() begins with close(), and a
 * failure goes back through close(), so the object ends up with both files or neither.
 */
#include "startup/workspace.h"

#include "language/error_numbers.h"
#include "platform/files.h"

namespace tarnic {

int ProgramWorkspace::create(const std::string& dos_dir) {
    close();
    for (int i = 0; i < 2; ++i) {
        platform::TempFile t = platform::create_temporary(dos_dir);
        if (t.fd < 0) {
            // Read before close(), whose own file calls could replace the last error.
            int error = platform::last_error();
            close();
            return error ? error : err::TEMPORARY_FILE_FAILED;
        }
        fd_[i] = t.fd;
        name_[i] = t.name;
    }
    if (!platform::truncate_file(fd_[1], 2048)) {
        int error = platform::last_error();
        close();
        return error ? error : err::FILE_WRITE_ERROR;
    }
    return 0;
}

void ProgramWorkspace::close() {
    for (int i = 0; i < 2; ++i) {
        if (fd_[i] >= 0) {
            platform::close_file(fd_[i]);
            platform::delete_file(name_[i]);
        }
        // Marks the slot empty, so a repeated close, such as the destructor's, skips it.
        fd_[i] = -1;
        name_[i].clear();
    }
}

}  // namespace tarnic
