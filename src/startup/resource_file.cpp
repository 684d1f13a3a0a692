#include "language/error_numbers.h"
#include "startup/resource_file.h"

namespace tarnic {

namespace {
}

std::string resource_file_name(const std::string& path,
                               const std::function<bool(const std::string&)>& is_directory) {
    if (path.empty()) return "WENUSER";
    if (path.back() == '\\' || path.back() == '/') return path + "WENUSER";
    if (is_directory && is_directory(path)) return path + "\\WENUSER";
    return path;
}

bool open_resource_file(const ResourceFileOpener& opener) {
    int error = opener.open ? opener.open() : 1;
    if (error == 0) return true;
    if (error != err::WENUSER_FILE_INVALID) return false;
    if (!opener.ask_overwrite || !opener.ask_overwrite()) return false;
    if (opener.remove_files) opener.remove_files();
    return opener.open() == 0;
}

}  // namespace tarnic
