// DOS file names on the host file system.
//
// Inside the system every file name is a DOS name: an optional drive
// ("C:"), then components separated by "\" or "/" (both are accepted and
// mean the same), e.g. "C:\DATA\CUST.DBF", "..\forms\inv.frx", "D:notes".
// Names are compared without regard to case; resolve_path() turns a DOS
// name into the host path of the file.
//
// Drives. Drive X: is the host directory named by the environment variable
// TARNIC_DRIVE_X (X a letter A to Z, upper case), e.g.
//     TARNIC_DRIVE_D=/srv/data      ->  "D:\CUST.DBF" is /srv/data/CUST.DBF
// A relative directory in such a variable is taken from the current
// directory at the time of the lookup. The root of the host file system is
// always reachable: it is drive C: unless TARNIC_DRIVE_C maps C: elsewhere,
// in which case it is the first letter after C: that has no variable. A
// letter that is neither mapped nor the root drive does not exist.
//
// The current drive is the drive whose directory holds the current host
// directory (the deepest one when mappings nest); so without any variable
// the current drive is C: and the current directory of C: is the host's.
// Each other drive keeps the directory last current on it (see
// change_directory() in files.h); a drive never visited is at its root.
//
// Name resolution: "X:\a\b" starts at the root of X:; "X:a\b" at the
// current directory of X:; "\a\b" at the root of the current drive; "a\b"
// at the current directory. "." and ".." are applied to the name; ".." at a
// drive's root stays at the root. Each component is looked up as written
// first; when no entry of that exact name exists, an entry whose name
// differs only in the case of ASCII letters is used instead (the first in
// byte order when several differ so). A component that is not found, and
// all after it, are kept as written: that is the name under which the file
// is created, so the case of names the system creates is the caller's
// choice. One dot at the end of the last component is dropped ("FOO."
// names the file FOO: the dot only said "no default extension").
//
// Host names keep their case in the other direction too: dos_name_of() and
// current_directory() give the host spelling ("C:\home\ann\Sales.dbf").
#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bytes.h"

namespace tarnic::platform {

// The parts of a DOS name, as written: drive "C:" or empty; directory with
// its trailing separator ("\DATA\", "..\", or empty); base name; extension
// with its dot (".DBF"), "." for a name that ends in a dot (which means "no
// extension, add none"), or empty.
struct NameParts {
    std::string drive, dir, name, ext;
};
NameParts split_name(std::string_view dos_name);
std::string join_name(const NameParts& parts);

bool is_separator(char c);  // "\" or "/"

// Adds "." + ext when the name part has no extension (and does not end in
// a dot). ext is given without the dot.
std::string add_default_extension(std::string_view dos_name, std::string_view ext);
// Replaces the extension (or adds it): "C:\A\CUST.DBF", "TQT" -> "C:\A\CUST.TQT".
std::string force_extension(std::string_view dos_name, std::string_view ext);
// Ends a directory name with "\" unless it is empty or ends in a separator
// or is a bare drive ("C:").
std::string with_trailing_separator(std::string_view dir);

bool equal_ignore_case(std::string_view a, std::string_view b);

// Drives. Letters are 'A' to 'Z' (either case accepted).
std::optional<std::string> drive_root(char letter);  // host directory
bool drive_exists(char letter);
char current_drive();         // the letter, upper case
std::string current_drive_name();  // "C:"
// The current directory of a drive as a host path (the host's current
// directory for the current drive).
std::optional<std::string> drive_directory(char letter);
// Remembers dir (a host path) as the current directory of its drive; used
// when the process's directory moves to another drive.
void remember_drive_directory(char letter, const std::string& host_dir);

// The host path of a DOS name, as described above. Raises 907 "Bad drive
// specifier." for a drive that does not exist and 295 "Invalid path or
// filename" for a name holding a NUL byte. The result is absolute.
std::string resolve_path(std::string_view dos_name);
// The same without raising: nullopt where resolve_path() raises.
std::optional<std::string> try_resolve_path(std::string_view dos_name);

// The DOS name of a host path ("/home/ann/x.dbf" -> "C:\home\ann\x.dbf");
// relative host paths are taken from the current directory.
std::string dos_name_of(std::string_view host_path);
// The current directory in DOS form, with its drive: "C:\home\ann".
std::string current_directory();
// The full DOS name of a DOS name: drive, absolute directory, and the
// spelling of the existing entries ("cust.dbf" -> "C:\home\ann\CUST.DBF").
std::string full_dos_name(std::string_view dos_name);

// A search list in DOS form holds directories separated by ";" or ",".
// The host's PATH (":"-separated host directories) in that form.
std::string dos_path_list(std::string_view host_list);
// Looks up a file (not a directory): first as written, then, when the name
// has no drive or directory part, in each directory of a DOS search list
// in order. Returns the DOS name found (as written, or the directory
// joined with the name), or nullopt.
std::optional<std::string> find_on_path(std::string_view name, std::string_view dos_list);

// For a run of lookups in directories that do not change meanwhile, such
// as the start-up's searches along the path: while one lives, a lookup
// that has to match a name without regard to case lists each directory
// once and reuses that listing, in place of listing it again for every
// name, and asks once whether each entry on the way exists. Lookups find
// what they would find without it.
class ListingMemo {
public:
    ListingMemo();
    ~ListingMemo();
    ListingMemo(const ListingMemo&) = delete;
    ListingMemo& operator=(const ListingMemo&) = delete;
    // The entries of the host directory, or nullptr when it cannot be listed.
    const std::vector<std::string>* listing(const std::string& host_dir);
    // Whether the host path names an entry (a link counts, whatever it
    // points to); asked of the host once for each path.
    bool exists(const std::string& host_path);

private:
    std::map<std::string, bool> entries_;
    std::map<std::string, std::string> keys_;  // a directory's path: its device and inode
    std::map<std::string, std::optional<std::vector<std::string>>> listings_;
    ListingMemo* previous_;
};

}  // namespace tarnic::platform
