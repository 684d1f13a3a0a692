// Opening the user resource file at start-up, and what happens when it
// cannot be opened.
#pragma once
#include <functional>
#include <string>

namespace tarnic {

// "WENUSER" in the current directory when `path` is empty; appended to a
// path ending in "\" or naming a directory; otherwise the path itself.
std::string resource_file_name(const std::string& path,
                               const std::function<bool(const std::string&)>& is_directory);

struct ResourceFileOpener {
    std::function<int()> open;            // 0, or the error number
    std::function<bool()> ask_overwrite;  // "Overwrite invalid WenUser file with a new empty one?"
    std::function<void()> remove_files;   // deletes the table and its memo file
};

// True when the resource file ended up open. Only a file that is really
// invalid (error 294) leads to the question, and only Yes replaces it;
// any other failure runs the system without a resource file.
bool open_resource_file(const ResourceFileOpener& opener);

}  // namespace tarnic
