/*
 * Gives programs byte-by-byte access to files through the file layer's own file numbers. FOPEN and
 * FCREATE get a number from the layer and mark it with take(); the functions that work on an open
 * file pass their first argument through handle_of(), which accepts only numbers so marked, and
 * forget() removes the marks before a close. Calls that can fail run inside captured(), which
 * turns an error into a code in the shared last_error that FERROR() returns. Errors without a
 * code, and bad arguments, are raised as usual.
 */
#include "tables/low_level_files.h"

#include <cmath>
#include <cstring>
#include <string>

#include "expr/evaluator.h"
#include "language/clauses.h"
#include "language/errors.h"
#include "language/keywords.h"
#include "language/module.h"
#include "language/programs.h"
#include "language/variables.h"
#include "language/verbs.h"
#include "platform/bytes.h"
#include "platform/paths.h"
#include "platform/files.h"
#include "tables/file_table.h"
#include "tables/tables_state.h"
#include "tables/work_area.h"

namespace tarnic::tables {

namespace {

constexpr int32_t kLongestRead = 16777184;
constexpr int kLineDefault = 254;

LowLevelFiles& low() { return tables_state().low_level; }

// Runs `body` inside an error frame. An error the functions capture
// becomes the last error and false is returned; any other is raised again.
template <class F>
bool captured(F&& body) {
    // with_error_frame gives 0 when the body ran to its end, else the number of the error that
    // stopped it. Success leaves last_error as it was, so the functions reset it first, by
    // handle_of() or by hand.
    int e = with_error_frame(body);
    if (e == 0) return true;
    int code = low_level_error_code(e);
    if (code < 0) raise_error(e);
    low().last_error = uint16_t(code);
    return false;
}

// The file number of a handle argument, or -1 (last error 6). A valid
// handle resets the last error.
int handle_of(expr::CallArgs& a, int i) {
    // The argument loses its fraction (3.7 means file 3) and is compared as a double, so a huge
    // number is refused before the conversion to int. The mark in `mine` keeps a program away from
    // files the tables opened, whose numbers come from the same layer.
    LowLevelFiles& l = low();
    if (i < a.count() && a[i].is_numeric()) {
        double x = std::trunc(a[i].as_double());
        const int highest = tables_state().files.highest;
        if (x >= 1 && x <= highest) {
            int n = int(x);
            if (l.mine[n] && file_in_use(n)) {
                l.last_error = 0;
                return n;
            }
        }
    }
    l.last_error = 6;
    return -1;
}

// A count argument of 0 to `hi`; anything else raises 901.
int32_t count_arg(expr::CallArgs& a, int i, int32_t hi) {
    return a.int_arg(i, 0, hi, err::INVALID_FUNCTION_ARGUMENT);
}

// A closed file that was the text-merge file leaves _TEXT at -1.
void let_go_of_merge_file(int n) {
    for (vars::SystemVariable& v : vars::variables().system()) {
        if (std::strcmp(v.name, "_TEXT") != 0) continue;
        vars::Cell& c = v.value;
        // The variable may hold its number as a real (type 'N') or as an integer in ival, so both
        // forms are compared; the reset stores the real form.
        if ((c.type == 'N' ? int(c.real) : c.ival) == n) {
            c.type = 'N';
            c.real = -1;
        }
    }
}

// Called before the file is closed. A mark left behind would let handle_of() accept the number
// again once the layer gives it to another file.
void forget(int n) {
    let_go_of_merge_file(n);
    LowLevelFiles& l = low();
    l.mine[n] = l.read_only[n] = l.buffered[n] = l.merge_file_opened[n] = false;
}

// The file layer's error after a call under kFileNoRaise, as a code.
void note_layer_error() {
    // Unlike captured(), nothing is raised here: an error without a code becomes 5.
    int code = low_level_error_code(platform::last_error());
    low().last_error = uint16_t(code < 0 ? 5 : code);
}

// Records a file just opened or created as the program's own, the counterpart of forget().
void take(int n, bool read_only, bool buffered) {
    LowLevelFiles& l = low();
    l.mine[n] = true;
    l.read_only[n] = read_only;
    l.buffered[n] = buffered;
    file_set_buffered(n, buffered);
}

// Modes 10 to 12 are modes 0 to 2 without buffering: 12 becomes 2, unbuffered. Modes 3 to 9 count
// as 0, reading alone.
void fopen_fn(expr::CallArgs& a) {
    std::string name(a.string_arg(0));
    int mode = a.count() > 1 ? a.int_arg(1, 0, 12, err::INVALID_FUNCTION_ARGUMENT) : 0;
    const bool unbuffered = mode >= 10;
    if (unbuffered) mode -= 10;
    if (mode > 2) mode = 0;
    LowLevelFiles& l = low();
    l.last_error = 0;
    // A file that is already open is refused with code 5, before the layer is asked to open it a
    // second time.
    if (file_is_open(name)) {
        l.last_error = 5;
        a.result().set_integer(-1);
        return;
    }
    unsigned bits = kFileNoRaise | kFileAboveZero;
    bits |= mode == 0 ? kFileReadOnly : mode == 1 ? kFileWriteOnly | kFileExclusive : kFileExclusive;
    int n = -1;
    // When captured() returns false it has already set the last error, so only the -1 is left to
    // give.
    if (!captured([&] { n = file_open(name, bits); })) {
        a.result().set_integer(-1);
        return;
    }
    if (n < 0 && mode == 0 && platform::last_error() == err::FILE_DOES_NOT_EXIST) {
        // Only a file opened for reading alone is looked for along the
        // search path: a write must not land on a namesake elsewhere.
        std::string found = prog::along_path(name);
        if (!found.empty() && found != name && !captured([&] { n = file_open(found, bits); })) {
            a.result().set_integer(-1);
            return;
        }
    }
    if (n < 0) {
        note_layer_error();
        a.result().set_integer(-1);
        return;
    }
    // A file opened for writing alone is not buffered, whichever form of the mode was given.
    take(n, mode == 0, !unbuffered && mode != 1);
    a.result().set_integer(n);
}

// Any attribute other than 0 also marks the new file read-only here, so FWRITE and FPUTS on its
// handle are refused with code 5.
void fcreate_fn(expr::CallArgs& a) {
    std::string name(a.string_arg(0));
    int attribute = a.count() > 1 ? a.int_arg(1, 0, 7, err::INVALID_FUNCTION_ARGUMENT) : 0;
    LowLevelFiles& l = low();
    l.last_error = 0;
    auto refuse = [&] {
        l.last_error = 5;
        a.result().set_integer(-1);
    };
    // The test for an open file comes before the deletion, so that a file in use is not deleted to
    // make room for the new one.
    if (file_is_open(name)) return refuse();
    if (platform::file_exists(name) && !platform::delete_file(name)) return refuse();
    int n = -1;
    if (!captured([&] { n = file_create(name, kFileNoRaise | kFileAboveZero); })) {
        a.result().set_integer(-1);
        return;
    }
    if (n <= 0) return refuse();
    if (attribute != 0) platform::set_attributes(file_name(n), uint8_t(attribute));
    take(n, attribute != 0, true);
    a.result().set_integer(n);
}

// Reads one line of at most `count` bytes at the current position: a
// carriage return, a line feed or a carriage return with its line feed
// ends it, and is consumed but not returned. On a buffered file a Ctrl+Z
// ends the text: the line stops before it and the position goes to the
// end of the file.
std::string read_line(int n, int32_t count) {
    std::string line;
    uint32_t pos = file_tell(n);
    const uint32_t length = file_length(n);
    const bool buffered = low().buffered[n];
    char chunk[512];
    while (int32_t(line.size()) < count && pos < length) {
        // One byte more than the line still needs is asked for, to see whether a line end follows.
        // With a count of 3 and "abc" CR LF, four bytes are read, the CR ends the line, and the
        // next call starts after the LF instead of returning an empty line.
        uint32_t want = uint32_t(std::min<int64_t>(sizeof chunk, int64_t(count) - int64_t(line.size()) + 1));
        uint32_t got = file_read_at(n, pos, chunk, want);
        if (got == 0 || got == UINT32_MAX) break;
        for (uint32_t i = 0; i < got; ++i) {
            char c = chunk[i];
            if (c == '\n' || c == '\r') {
                pos += i + 1;
                // The line feed may lie beyond this chunk, so it is read by itself at the new
                // position.
                if (c == '\r' && pos < length) {
                    char next = 0;
                    if (file_read_at(n, pos, &next, 1) == 1 && next == '\n') ++pos;
                }
                file_seek(n, pos);
                return line;
            }
            if (c == 0x1A && buffered) {
                file_seek(n, length);
                return line;
            }
            // The line is full and the extra byte is neither a line end nor a Ctrl+Z, so the
            // position goes back to it and the next read starts there.
            if (int32_t(line.size()) == count) {
                file_seek(n, pos + i);
                return line;
            }
            line.push_back(c);
        }
        pos += got;
    }
    file_seek(n, pos);
    return line;
}

// FREAD and FGETS share this body. The count is checked even when the handle is bad, so a wrong
// count is raised either way; a bad handle alone gives an empty string.
void read_fn(expr::CallArgs& a, bool line) {
    int n = handle_of(a, 0);
    int32_t count = line ? (a.count() > 1 ? count_arg(a, 1, kLongestRead) : kLineDefault) : count_arg(a, 1, kLongestRead);
    std::string text;
    if (n >= 0) {
        const uint32_t before = file_tell(n);
        captured([&] {
            if (line) {
                text = read_line(n, count);
                return;
            }
            // The buffer takes the full count first and is then cut to the bytes that were read.
            text.resize(size_t(count));
            uint32_t got = file_read(n, text.data(), uint32_t(count));
            text.resize(got == UINT32_MAX ? 0 : got);
        });
        // A read that did not move the position is reported as 31, as at the end of the file. An
        // empty line is no error, since its line end was consumed.
        if (count > 0 && file_tell(n) == before && low().last_error == 0) low().last_error = 31;
    }
    a.set_string(std::move(text));
}

// The count can only shorten the text, and the line end of FPUTS is added after the cut and
// counted in the result: "abc" with a count of 2 writes "ab" CR LF and gives 4. A refused or
// failed write gives 0.
void write_fn(expr::CallArgs& a, bool line) {
    int n = handle_of(a, 0);
    std::string_view text = a.string_arg(1);
    size_t count = text.size();
    if (a.count() > 2) count = std::min<size_t>(count, size_t(count_arg(a, 2, 0x7FFFFFFF)));
    int32_t written = 0;
    if (n >= 0) {
        if (low().read_only[n]) {
            low().last_error = 5;
        } else {
            std::string bytes(text.substr(0, count));
            if (line) bytes += "\r\n";
            if (captured([&] { file_write(n, bytes.data(), uint32_t(bytes.size())); })) written = int32_t(bytes.size());
        }
    }
    a.result().set_integer(written);
}

void fseek_fn(expr::CallArgs& a) {
    int n = handle_of(a, 0);
    if (!a[1].is_numeric()) raise_error(err::INVALID_FUNCTION_ARGUMENT);
    const double offset = std::trunc(a[1].as_double());
    const int origin = a.count() > 2 ? a.int_arg(2, 0, 2, err::INVALID_FUNCTION_ARGUMENT) : 0;
    if (n < 0) {
        a.result().set_integer(0);
        return;
    }
    // The target is worked out as a double so that a negative or too large one is seen before it
    // becomes a uint32_t. Offset -10 from the end of a 100-byte file gives 90. A refused target
    // leaves the position alone, and the result is the position then in force.
    double target = offset + (origin == 1 ? file_tell(n) : origin == 2 ? file_length(n) : 0);
    if (target < 0) low().last_error = 25;
    else if (target >= double(kFileLimit)) low().last_error = 25;
    else file_seek(n, uint32_t(target));
    a.result().set_integer(int32_t(file_tell(n)));
}

// A bad handle counts as the end of the file, so a loop that reads until FEOF() stops. A good
// handle resets the last error here too, so FERROR() must be asked before FEOF().
void feof_fn(expr::CallArgs& a) {
    int n = handle_of(a, 0);
    a.result().set_logical(n < 0 || file_tell(n) >= file_length(n));
}

void fflush_fn(expr::CallArgs& a) {
    int n = handle_of(a, 0);
    a.result().set_logical(n >= 0 && captured([&] { file_commit(n); }));
}

void fclose_fn(expr::CallArgs& a) {
    int n = handle_of(a, 0);
    if (n < 0) {
        a.result().set_logical(false);
        return;
    }
    // The marks go first, so the handle is invalid afterwards even when the close fails and .F. is
    // returned.
    forget(n);
    a.result().set_logical(captured([&] { file_close(n); }));
}

void fchsize_fn(expr::CallArgs& a) {
    int n = handle_of(a, 0);
    // The sign is tested before the fraction is dropped, so -0.5 is an error and not 0.
    if (!a[1].is_numeric() || a[1].as_double() < 0) raise_error(err::INVALID_FUNCTION_ARGUMENT);
    const double size = std::trunc(a[1].as_double());
    if (n < 0) {
        a.result().set_integer(-1);
        return;
    }
    if (size >= double(kFileLimit)) low().last_error = 25;
    else captured([&] { file_truncate(n, uint32_t(size)); });
    // The result is the length the file now has, which is the old one when the size was refused.
    a.result().set_integer(int32_t(file_length(n)));
}

}  // namespace

// The one table of captured errors, used by captured() and note_layer_error(). An error added here
// is no longer raised to the program but reported through FERROR().
int low_level_error_code(int error) {
    switch (error) {
        case 0: return 0;
        case err::FILE_DOES_NOT_EXIST: return 2;
        case err::TOO_MANY_FILES: return 4;
        case err::FILE_IN_USE_BY_ANOTHER:
        case err::FILE_ACCESS_DENIED:
        case err::FILE_READ_ERROR:
        case err::FILE_WRITE_ERROR: return 5;
        case err::INSUFFICIENT_MEMORY:
        case err::NO_MEMORY_FOR_FILENAME: return 8;
        case err::ILLEGAL_SEEK_OFFSET: return 25;
        case err::OUT_OF_DISK: return 29;
        case err::FILE_NOT_OPEN: return 31;
        default: return -1;
    }
}

void close_low_level_files() {
    LowLevelFiles& l = low();
    for (int n = 1; n < kFileSlots; ++n) {
        if (!l.mine[n]) continue;
        forget(n);
        // Each close has its own error frame, so a file that fails to close does not keep the rest
        // open; the error is dropped and last_error stays as it was.
        if (file_in_use(n)) with_error_frame([&] { file_close(n); });
    }
}

void add_low_level_files(Module& m) {
    // CLOSE ALL: the tables, and every file by number.
    m.verbs.push_back({verb::CLOSE,
                       [](const uint8_t*) {
                           // Files opened by tables are closed with their areas;
                           // close_low_level_files() touches only the slots marked in `mine`.
                           close_all_areas();
                           select_area(1);
                           close_low_level_files();
                       },
                       [](const uint8_t* line) {
                           // The leader byte is tested first, so read_text() is called only on a
                           // clause that holds text.
                           return line[1] == kTextLeader &&
                                  keyword_matches(platform::upper_ascii(platform::trim(read_text(line + 1))), "ALL");
                       }});
    m.functions.add("FOPEN", fopen_fn);
    m.functions.add("FCREATE", fcreate_fn);
    m.functions.add("FREAD", [](expr::CallArgs& a) { read_fn(a, false); });
    m.functions.add("FGETS", [](expr::CallArgs& a) { read_fn(a, true); });
    m.functions.add("FWRITE", [](expr::CallArgs& a) { write_fn(a, false); });
    m.functions.add("FPUTS", [](expr::CallArgs& a) { write_fn(a, true); });
    m.functions.add("FSEEK", fseek_fn);
    m.functions.add("FEOF", feof_fn);
    m.functions.add("FFLUSH", fflush_fn);
    m.functions.add("FCLOSE", fclose_fn);
    m.functions.add("FCHSIZE", fchsize_fn);
    // Asks for no handle and resets nothing, so repeated calls give the same code.
    m.functions.add("FERROR", [](expr::CallArgs& a) { a.result().set_integer(low().last_error); });
}

}  // namespace tarnic::tables
