/*
 * Translates DOS file names into host paths and back, and searches directory lists. A DOS name is
 * split into a drive and components, laid over that drive's host directory, and then matched one
 * component after another against what exists on disk. The way back normalizes a host path, picks
 * the drive whose root lies deepest above it and joins the rest with backslashes. Drive mappings
 * come from the environment and the process's current directory at the time of each call, so a
 * change to either shows at the next lookup. What is kept between calls lives in state(): the
 * directory remembered for each drive and the active ListingMemo.
 */
#include "platform/paths.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "language/error_numbers.h"
#include "platform/failure.h"
#include "platform/bytes.h"
#include "platform/file_system.h"
#include "platform/state.h"

namespace tarnic::platform {

namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool has_drive(std::string_view s) { return s.size() >= 2 && is_letter(s[0]) && s[1] == ':'; }

// Falls back to "/" when the host cannot tell its current directory, so callers have an absolute
// path in either case.
std::string host_cwd() {
    std::string dir;
    if (file_system().current_directory(dir) != 0) return "/";
    return dir;
}

// Empty components are kept: "\a\\b" gives "", "a", "", "b", and apply_components() skips the
// empty ones. With dos false a backslash stays part of the name, since it is an ordinary character
// in a host file name.
std::vector<std::string> split_components(std::string_view s, bool dos) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == '/' || (dos && c == '\\')) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

// Applies "." and ".." (lexically) to the components, never above the root.
void apply_components(std::vector<std::string>& stack, const std::vector<std::string>& comps) {
    for (const auto& c : comps) {
        if (c.empty() || c == ".") continue;
        if (c == "..") {
            if (!stack.empty()) stack.pop_back();
            continue;
        }
        stack.push_back(c);
    }
}

std::string join_host(const std::string& root, const std::vector<std::string>& comps) {
    std::string out = root;
    for (const auto& c : comps) {
        if (out.empty() || out.back() != '/') out += '/';
        out += c;
    }
    return out.empty() ? "/" : out;
}

// An absolute, lexically normal host path ("/a/b", "/").
std::string normal_host(std::string_view p) {
    // When the current directory is "/" this yields a double slash, which does no harm because the
    // empty component is dropped below.
    std::string abs = (!p.empty() && p[0] == '/') ? std::string(p) : host_cwd() + "/" + std::string(p);
    std::vector<std::string> stack;
    apply_components(stack, split_components(abs, false));
    return join_host("/", stack);
}

bool is_under(const std::string& path, const std::string& root) {
    // The root needs its own case: the test below looks for a slash just after the prefix, and for
    // "/a" that position holds the "a".
    if (root == "/") return true;
    // The slash test keeps siblings apart: "/srv/database" begins with "/srv/data" but is not
    // under it.
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            path[root.size()] == '/');
}

// The components of path below root (path must be under root).
std::vector<std::string> below(const std::string& path, const std::string& root) {
    // For any root but "/" the rest still begins with a slash, as in "/CUST.DBF"; the empty
    // component this makes is skipped. A path equal to root gives no components.
    std::string rest = root == "/" ? path.substr(1) : path.substr(root.size());
    std::vector<std::string> stack;
    apply_components(stack, split_components(rest, false));
    return stack;
}

// The letter must be upper case, since it becomes part of the variable's name. A variable that is
// set but empty counts as unmapped.
std::optional<std::string> mapped_root(char letter) {
    std::string var = "TARNIC_DRIVE_";
    var += letter;
    const char* v = std::getenv(var.c_str());
    if (!v || !*v) return std::nullopt;
    return normal_host(v);
}

// The letter that holds the host's root when no variable maps it there.
char root_letter() {
    // A and B are not candidates, so those two exist only when mapped.
    if (!mapped_root('C')) return 'C';
    for (char l = 'D'; l <= 'Z'; ++l)
        if (!mapped_root(l)) return l;
    // With C to Z all mapped no letter is left for the root. The 0 equals no drive letter, so
    // drive_of() then considers mapped drives alone and may find none.
    return 0;
}

// The drive whose directory holds path (deepest root wins; a mapped drive
// before the implicit root drive on a tie, then the lower letter).
char drive_of(const std::string& path) {
    char best = 0;
    size_t best_len = 0;
    bool best_mapped = false;
    const char root_drive = root_letter();
    for (char l = 'A'; l <= 'Z'; ++l) {
        auto m = mapped_root(l);
        bool mapped = m.has_value();
        std::string root;
        if (mapped) root = *m;
        else if (l == root_drive) root = "/";
        else continue;
        if (!is_under(path, root)) continue;
        // The root counts as length 0, so a deeper directory beats it. With D: at /srv and E: at
        // /srv/data, the path /srv/data/x scores 4 for D: and 9 for E:, and E: wins.
        size_t len = root == "/" ? 0 : root.size();
        if (!best || len > best_len || (len == best_len && mapped && !best_mapped)) {
            best = l;
            best_len = len;
            best_mapped = mapped;
        }
    }
    return best;
}

std::array<std::string, 26>& remembered() { return state().remembered_directories; }

bool is_dir(const std::string& p) {
    // Links are followed here, so a link to a directory counts as one.
    HostStat st;
    return file_system().stat(p, st, true) == 0 && st.kind == HostKind::Directory;
}

bool exists_entry(const std::string& p) {
    // An active memo answers in place of the file system, possibly from an earlier query. Both
    // ways look at the entry itself, so a link whose target is gone still exists.
    if (ListingMemo* memo = state().listing_memo) return memo->exists(p);
    HostStat st;
    return file_system().stat(p, st, false) == 0;
}

// The entry of dir whose name equals name but for ASCII case.
std::optional<std::string> find_ignoring_case(const std::string& dir, const std::string& name) {
    std::vector<std::string> own;
    // Points either at the memo's listing or at the local one, so a memoized listing is read
    // without being copied.
    const std::vector<std::string>* names = &own;
    if (ListingMemo* memo = state().listing_memo) {
        names = memo->listing(dir);
        if (!names) return std::nullopt;
    } else if (file_system().list_directory(dir, own) != 0) {
        return std::nullopt;
    }
    std::optional<std::string> best;
    for (const std::string& n : *names)
        if (equal_ignore_case(n, name) && (!best || n < *best)) best = n;
    return best;
}

}  // namespace

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool equal_ignore_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upper_ascii(a[i]) != upper_ascii(b[i])) return false;
    return true;
}

// The four parts joined in order give back the input, which force_extension() relies on when it
// swaps just one of them.
NameParts split_name(std::string_view s) {
    NameParts p;
    if (has_drive(s)) {
        p.drive = std::string(s.substr(0, 2));
        s.remove_prefix(2);
    }
    size_t slash = std::string_view::npos;
    for (size_t i = 0; i < s.size(); ++i)
        if (is_separator(s[i])) slash = i;
    if (slash != std::string_view::npos) {
        p.dir = std::string(s.substr(0, slash + 1));
        s.remove_prefix(slash + 1);
    }
    size_t dot = s.rfind('.');
    // A leading dot starts no extension: ".profile" is all name. "A.B.C" splits into "A.B" and
    // ".C", and "FOO." into "FOO" and ".".
    if (s == "." || s == ".." || dot == std::string_view::npos || dot == 0) {
        p.name = std::string(s);
    } else {
        p.name = std::string(s.substr(0, dot));
        p.ext = std::string(s.substr(dot));
    }
    return p;
}

std::string join_name(const NameParts& p) { return p.drive + p.dir + p.name + p.ext; }

std::string add_default_extension(std::string_view dos_name, std::string_view ext) {
    NameParts p = split_name(dos_name);
    // A name ending in a dot has the extension "." and so is left alone, as is a name without a
    // base part such as "C:\".
    if (!p.ext.empty() || p.name.empty() || p.name == "." || p.name == "..") return std::string(dos_name);
    return std::string(dos_name) + "." + std::string(ext);
}

std::string force_extension(std::string_view dos_name, std::string_view ext) {
    NameParts p = split_name(dos_name);
    p.ext = ext.empty() ? "" : "." + std::string(ext);
    return join_name(p);
}

std::string with_trailing_separator(std::string_view dir) {
    std::string d(dir);
    // A bare "D:" means the current directory of that drive; a backslash added to it would turn it
    // into the drive's root.
    if (d.empty() || is_separator(d.back()) || (d.size() == 2 && has_drive(d))) return d;
    return d + "\\";
}

std::optional<std::string> drive_root(char letter) {
    letter = upper_ascii(letter);
    if (letter < 'A' || letter > 'Z') return std::nullopt;
    if (auto m = mapped_root(letter)) return m;
    if (letter == root_letter()) return std::string("/");
    return std::nullopt;
}

bool drive_exists(char letter) { return drive_root(letter).has_value(); }

char current_drive() {
    char l = drive_of(host_cwd());
    // drive_of() finds nothing only when C to Z are all mapped and no mapped directory holds the
    // current one; C: is then a mapped drive and exists.
    return l ? l : 'C';
}

std::string current_drive_name() { return std::string(1, current_drive()) + ":"; }

std::optional<std::string> drive_directory(char letter) {
    letter = upper_ascii(letter);
    auto root = drive_root(letter);
    if (!root) return std::nullopt;
    std::string cwd = host_cwd();
    if (drive_of(cwd) == letter) return cwd;
    const std::string& r = remembered()[letter - 'A'];
    // The remembered directory may be out of date: the drive may have been mapped elsewhere or the
    // directory removed since. In that case, or if none was stored, the drive's root is used.
    if (!r.empty() && is_under(r, *root) && is_dir(r)) return r;
    return root;
}

void remember_drive_directory(char letter, const std::string& host_dir) {
    letter = upper_ascii(letter);
    if (letter < 'A' || letter > 'Z') return;
    // Stored in normal form because is_under() compares text. Whether the directory belongs to the
    // drive is not checked here but when drive_directory() reads it.
    remembered()[letter - 'A'] = normal_host(host_dir);
}

std::optional<std::string> try_resolve_path(std::string_view dos_name) {
    if (dos_name.find('\0') != std::string_view::npos) return std::nullopt;
    char letter;
    std::string_view rest = dos_name;
    if (has_drive(rest)) {
        letter = upper_ascii(rest[0]);
        rest.remove_prefix(2);
    } else {
        letter = current_drive();
    }
    auto root = drive_root(letter);
    if (!root) return std::nullopt;
    std::vector<std::string> stack;
    // A name without a leading separator, including the empty rest of "D:", starts from the
    // drive's directory. drive_directory() returns a path under the root, as below() requires.
    if (rest.empty() || !is_separator(rest[0])) {
        auto dir = drive_directory(letter);
        if (!dir) return std::nullopt;
        stack = below(*dir, *root);
    }
    auto comps = split_components(rest, true);
    // "FOO." names FOO.
    if (!comps.empty()) {
        std::string& last = comps.back();
        if (last.size() > 1 && last.back() == '.' && last != "..") last.pop_back();
    }
    // The stack holds only components below the drive's root, so ".." stops there: "D:\..\x" is x
    // in the root of D:.
    apply_components(stack, comps);

    // Match each component, as written first, then ignoring case.
    std::string cur = *root;
    size_t i = 0;
    for (; i < stack.size(); ++i) {
        // With D: at /srv/data holding CUST, "d:\cust\new.dbf" first tries /srv/data/cust, then
        // takes CUST by its listing. If new.dbf is not there, the result is
        // /srv/data/CUST/new.dbf.
        std::string cand = join_host(cur, {stack[i]});
        if (exists_entry(cand)) {
            cur = cand;
            continue;
        }
        auto alt = find_ignoring_case(cur, stack[i]);
        if (!alt) break;
        cur = join_host(cur, {*alt});
    }
    // Nothing can exist below a missing entry, so the remaining components are added without
    // asking the host.
    for (; i < stack.size(); ++i) cur = join_host(cur, {stack[i]});
    return cur;
}

std::string resolve_path(std::string_view dos_name) {
    // Tested first so that an empty result below can only mean a missing drive.
    if (dos_name.find('\0') != std::string_view::npos) raise(err::INVALID_PATH);
    auto r = try_resolve_path(dos_name);
    if (!r) raise(err::BAD_DRIVE_SPECIFIER);
    return *r;
}

std::string dos_name_of(std::string_view host_path) {
    std::string abs = normal_host(host_path);
    char l = drive_of(abs);
    // A path that no drive holds keeps its full form with backslashes and gets no drive letter.
    if (!l) {
        std::string out = abs;
        std::replace(out.begin(), out.end(), '/', '\\');
        return out;
    }
    std::string root = *drive_root(l);
    std::string out = std::string(1, l) + ":";
    for (const auto& c : below(abs, root)) out += "\\" + c;
    // At a drive's root the loop adds nothing, and "D:" alone would mean the drive's current
    // directory.
    if (out.size() == 2) out += "\\";
    return out;
}

std::string current_directory() { return dos_name_of(host_cwd()); }

// The drive letter can change on the way: with D: at /srv/data and C: as the root drive,
// "C:\srv\data\x" comes back as "D:\x".
std::string full_dos_name(std::string_view dos_name) { return dos_name_of(resolve_path(dos_name)); }

std::string dos_path_list(std::string_view host_list) {
    std::string out;
    size_t start = 0;
    while (start <= host_list.size()) {
        size_t end = host_list.find(':', start);
        if (end == std::string_view::npos) end = host_list.size();
        std::string_view e = host_list.substr(start, end - start);
        if (!e.empty()) {
            if (!out.empty()) out += ';';
            out += dos_name_of(e);
        }
        start = end + 1;
    }
    return out;
}

// Memos nest like a stack: the newest one answers, and its destructor reinstates the one before.
// They must therefore end in the reverse order of their creation.
ListingMemo::ListingMemo() : previous_(state().listing_memo) { state().listing_memo = this; }

ListingMemo::~ListingMemo() { state().listing_memo = previous_; }

bool ListingMemo::exists(const std::string& host_path) {
    auto it = entries_.find(host_path);
    if (it == entries_.end()) {
        HostStat st;
        // A negative answer is stored too, so an entry created while the memo lives is not noticed
        // once its path has been asked for.
        it = entries_.emplace(host_path, file_system().stat(host_path, st, false) == 0).first;
    }
    return it->second;
}

const std::vector<std::string>* ListingMemo::listing(const std::string& host_dir) {
    // A directory reached by two names (a link such as /bin to /usr/bin)
    // is one directory: it is known by its device and inode.
    auto known = keys_.find(host_dir);
    if (known == keys_.end()) {
        HostStat st;
        // If the directory cannot be examined, its path serves as the key; the leading slash keeps
        // it apart from the device and inode keys.
        std::string key = file_system().stat(host_dir, st, true) == 0
                              ? std::to_string(st.device) + ":" + std::to_string(st.inode)
                              : "/" + host_dir;
        known = keys_.emplace(host_dir, std::move(key)).first;
    }
    const std::string& key = known->second;
    auto it = listings_.find(key);
    if (it == listings_.end()) {
        std::vector<std::string> names;
        bool listed = file_system().list_directory(host_dir, names) == 0;
        // A failed listing is stored as nullopt, so it is not tried again.
        it = listings_.emplace(key, listed ? std::optional(std::move(names)) : std::nullopt).first;
    }
    // The pointer stays good as more listings are added, because std::map does not move its
    // elements; it ends with the memo.
    return it->second ? &*it->second : nullptr;
}

std::optional<std::string> find_on_path(std::string_view name, std::string_view dos_list) {
    auto is_file = [](std::string_view dos) {
        auto host = try_resolve_path(dos);
        if (!host) return false;
        HostStat st;
        // Links are followed, and whatever is not a directory counts, devices included.
        return file_system().stat(*host, st, true) == 0 && st.kind != HostKind::Directory;
    };
    if (name.empty()) return std::nullopt;
    if (is_file(name)) return std::string(name);
    NameParts p = split_name(name);
    if (!p.drive.empty() || !p.dir.empty()) return std::nullopt;
    size_t start = 0;
    while (start <= dos_list.size()) {
        size_t end = dos_list.find_first_of(";,", start);
        if (end == std::string_view::npos) end = dos_list.size();
        std::string_view e = dos_list.substr(start, end - start);
        while (!e.empty() && (e.front() == ' ' || e.front() == '\t')) e.remove_prefix(1);
        while (!e.empty() && (e.back() == ' ' || e.back() == '\t')) e.remove_suffix(1);
        if (!e.empty()) {
            // For "inv.frx" and the list "C:\forms; D:" the candidates are "C:\forms\inv.frx" and
            // "D:inv.frx", the latter in the current directory of D:.
            std::string cand = with_trailing_separator(e) + std::string(name);
            if (is_file(cand)) return cand;
        }
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace tarnic::platform
