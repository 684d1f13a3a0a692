/*
 * Carries out the commands that act on whole files by name: TYPE, RENAME, ERASE, DELETE FILE and
 * COPY FILE. Each handler gets the command's kept text, splits it with words_of() and checks the
 * words by position. Files are then checked for being open or missing before the host is asked to
 * change anything. Failures are raised as errors, while results and some harmless outcomes are
 * messages from talk(). add_file_commands() enters the handlers in the module's verb table.
 */
#include "tables/file_commands.h"

#include <optional>
#include <string>
#include <vector>

#include "expr/dates.h"
#include "language/clauses.h"
#include "language/error_numbers.h"
#include "language/errors.h"
#include "language/keywords.h"
#include "language/listing.h"
#include "language/module.h"
#include "language/programs.h"
#include "language/verbs.h"
#include "listings/output.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "startup/console.h"
#include "startup/format.h"
#include "startup/resources.h"
#include "startup/settings.h"
#include "tables/file_layer.h"

namespace tarnic::tables {

namespace {

constexpr MessageId kMsgAlreadyExists = msg_id(3, 24);  // " already exists, overwrite it?"
constexpr MessageId kMsgBytesCopied = msg_id(3, 31);    // "\n%ld byte%{,s} copied."
constexpr MessageId kMsgFileDeleted = msg_id(3, 32);    // "\nFile has been deleted."
constexpr MessageId kMsgNoSuchFile = msg_id(3, 33);     // "\nFile does not exist."

// The longest piece TYPE writes as one line, which also bounds the buffer for a file without line
// feeds.
constexpr std::size_t kTypeWidth = 2048;
constexpr uint8_t kToPrinter[] = {0x28, 0x21};

// The words of a command's kept text, blanks between them; a name may be
// quoted to hold blanks.
std::vector<std::string> words_of(const uint8_t* line) {
    std::vector<std::string> words;
    // A command without text gives an empty list, which the handlers then refuse by its size.
    if (line[1] != kTextLeader) return words;
    std::string_view t = read_text(line + 1);
    std::size_t i = 0;
    while (i < t.size()) {
        if (t[i] == ' ' || t[i] == '\t') {
            ++i;
            continue;
        }
        std::size_t j = i;
        // Only the same kind of quote closes the word, so an apostrophe may stand inside double
        // quotes. A quote counts only at the start of a word; later in a word it is an ordinary
        // character. Empty quotes give an empty word.
        if (t[i] == '"' || t[i] == '\'') {
            j = t.find(t[i], i + 1);
            if (j == std::string_view::npos) raise_error(err::SYNTAX_ERROR);
            words.emplace_back(t.substr(i + 1, j - i - 1));
            i = j + 1;
            continue;
        }
        while (j < t.size() && t[j] != ' ' && t[j] != '\t') ++j;
        words.emplace_back(t.substr(i, j - i));
        i = j;
    }
    return words;
}

bool is_word(const std::string& w, std::string_view keyword) {
    // The typed word is put in capitals first, so the keyword passed in must be in capitals.
    return keyword_matches(platform::upper_ascii(w), keyword);
}

void refuse_open(const std::string& name) {
    if (file_is_open(name)) raise_error(err::FILE_IN_USE);
}

void talk(MessageId id, std::initializer_list<FmtArg> args = {}) {
    if (settings().talk) listings::output_write(format_message(message_text(id), args));
}

// The error of the last failing host call, or `fallback`.
[[noreturn]] void raise_host_error(int fallback) {
    // Reads the last host error, so call it directly after the failing call, before another host
    // call can replace that number.
    int e = platform::last_error();
    raise_error(e ? e : fallback);
}

// ERASE [file | ?] and DELETE FILE file. A name with wildcards deletes
// every file it matches.
void erase(const std::vector<std::string>& words, std::size_t first) {
    // `first` is where the name stands: 0 for ERASE, 1 for DELETE FILE, whose word 0 is FILE.
    // Exactly one name must follow.
    if (words.size() != first + 1 || words[first] == "?") raise_error(err::FEATURE_NOT_AVAILABLE);
    const std::string& name = words[first];
    if (name.find_first_of("*?") != std::string::npos) {
        platform::FileFinder finder;
        // The matches are collected before the first deletion, so the search never walks a
        // directory that is changing under it.
        std::vector<std::string> names;
        for (bool more = finder.first(name); more; more = finder.next())
            names.push_back(finder.directory() + finder.current().name);
        if (names.empty()) talk(kMsgNoSuchFile);
        // A separate pass, so that one open file among the matches stops the command while all of
        // them still exist. A failure in the next loop comes later: files already deleted by then
        // stay deleted.
        for (const std::string& n : names) refuse_open(n);
        for (const std::string& n : names)
            if (!platform::delete_file(n)) raise_host_error(err::FILE_ACCESS_DENIED);
        if (!names.empty()) talk(kMsgFileDeleted);
        return;
    }
    refuse_open(name);
    if (!platform::file_exists(name)) {
        // A missing file is only a message, so a program that erases a leftover file goes on.
        talk(kMsgNoSuchFile);
        return;
    }
    // A file that stays is reported, never passed over in silence.
    if (!platform::delete_file(name)) raise_host_error(err::FILE_ACCESS_DENIED);
    talk(kMsgFileDeleted);
}

// RENAME old TO new: both names get DBF when they have no extension. An
// existing target is kept.
void rename_verb(const uint8_t* line) {
    std::vector<std::string> w = words_of(line);
    if (w.size() != 3 || !is_word(w[1], "TO")) raise_error(err::SYNTAX_ERROR);
    // "a" becomes A.DBF, while a name with an extension keeps it. The checks below must use these
    // completed names, not the words as typed.
    std::string from = platform::add_default_extension(platform::upper_ascii(w[0]), "DBF");
    std::string to = platform::add_default_extension(platform::upper_ascii(w[2]), "DBF");
    refuse_open(from);
    // A directory of that name blocks the rename as well. This is tested before the source, so
    // when both are wrong the existing target is the error reported.
    if (platform::file_exists(to) || platform::directory_exists(to)) raise_error(err::FILE_ALREADY_EXISTS);
    if (!platform::file_exists(from)) raise_error(err::FILE_DOES_NOT_EXIST);
    if (!platform::rename_file(from, to)) raise_host_error(err::MOVE_TO_OTHER_DEVICE);
}

// COPY FILE source TO target, byte for byte.
void copy_file(const std::vector<std::string>& w) {
    // The four words are FILE, the source, TO and the target.
    if (w.size() != 4 || !is_word(w[2], "TO")) raise_error(err::SYNTAX_ERROR);
    const std::string& source = w[1];
    const std::string& target = w[3];
    refuse_open(source);
    if (!platform::file_exists(source)) raise_error(err::FILE_DOES_NOT_EXIST);
    // A copy onto itself would cut the source before reading it.
    auto a = platform::file_identity(source), b = platform::file_identity(target);
    // Device and inode are compared because two different paths can lead to one file. A target
    // that doesn't exist yet has no identity, and the test is then passed over.
    if (a && b && a->device == b->device && a->inode == b->inode) raise_error(err::CANNOT_OPEN_FILE);
    // A "no" ends the command quietly, with the target untouched. With SAFETY off an existing
    // target is replaced without a question.
    if (settings().safety && platform::file_exists(target) &&
        !console_ask(platform::upper_ascii(target) + message_text(kMsgAlreadyExists), false))
        return;
    refuse_open(target);
    int in = file_open(source, kFileReadOnly);
    // Creation reports failure by a negative number instead of raising, so that the source,
    // already open, can be closed first.
    int out = file_create(target, kFileNoRaise);
    if (out < 0) {
        file_close(in);
        raise_error(err::CANNOT_OPEN_FILE);
    }
    uint32_t total = 0;
    // The frame turns an error raised while copying into a number, so both files are closed before
    // it is raised again.
    int e = with_error_frame([&] {
        file_set_bulk(in, true);
        file_set_bulk(out, true);
        const uint32_t length = file_length(in);
        std::vector<char> buffer(61440);
        while (total < length) {
            // The last read asks only for what is left: 100000 bytes go as 61440 and 38560.
            uint32_t got = file_read(in, buffer.data(), uint32_t(std::min<std::size_t>(buffer.size(), length - total)));
            // Reading nothing before the known length is reached counts as an error; otherwise the
            // loop would never end.
            if (got == 0 || got == UINT32_MAX) raise_error(err::FILE_READ_ERROR);
            file_write(out, buffer.data(), got);
            total += got;
        }
    });
    // An error from closing the source is dropped, since its data has been read. One from closing
    // the target counts, but an error from the copying itself is reported first.
    with_error_frame([&] { file_close(in); });
    int closing = with_error_frame([&] { file_close(out); });
    if (e || closing) raise_error(e ? e : closing);
    talk(kMsgBytesCopied, {long(total)});
}

// TYPE file [NUMBER] [TO PRINTER | TO FILE file]
void type_verb(const uint8_t* line) {
    std::vector<std::string> w = words_of(line);
    if (w.empty()) raise_error(err::SYNTAX_ERROR);
    bool number = false;
    std::vector<uint8_t> to;
    for (std::size_t i = 1; i < w.size(); ++i) {
        if (is_word(w[i], "NUMBER")) {
            number = true;
        } else if (is_word(w[i], "TO") && i + 1 < w.size() && is_word(w[i + 1], "PRINTER")) {
            // Assigning replaces an earlier TO, so the last one given wins.
            to.assign(std::begin(kToPrinter), std::end(kToPrinter));
            ++i;
        } else if (is_word(w[i], "TO") && i + 2 < w.size() && is_word(w[i + 1], "FILE")) {
            const std::string& name = w[i + 2];
            // The name's length goes in as two bytes, low one first: 300 is 2Ch 01h. The name
            // follows without an end mark.
            to = {0x28, 0x12, kTextLeader, uint8_t(name.size() & 0xFF), uint8_t(name.size() >> 8)};
            to.insert(to.end(), name.begin(), name.end());
            i += 2;
        } else {
            raise_error(err::SYNTAX_ERROR);
        }
    }
    std::string name = w[0];
    // The name is tried as typed first, then along the search path, and the open test below uses
    // the name that was found.
    if (!platform::file_exists(name)) {
        name = prog::along_path(name);
        if (name.empty()) raise_error(err::FILE_DOES_NOT_EXIST);
    }
    refuse_open(name);
    std::string text;
    // The whole text is in memory before the output is set up, so an unreadable file starts no
    // listing.
    if (!platform::read_whole_file(name, text)) raise_host_error(err::FILE_READ_ERROR);

    interp::ListingOutput output(to.empty() ? nullptr : to.data(), to.data() + to.size());
    if (settings().headings) {
        std::string heading = platform::upper_ascii(name) + " " + expr::date_text(expr::today());
        // Padding to 74 columns puts the page number in the next five. A longer heading is not
        // cut; the number just moves right.
        if (heading.size() < 74) heading.resize(74, ' ');
        heading += format_message("%5d", {1});
        listings::output_write(heading);
    }
    listings::output_new_line();
    // A line feed ends a line; carriage returns and 8Dh are dropped, and
    // Ctrl+Z ends the text.
    long count = 0;
    std::string piece;
    auto put = [&] {
        // The count rises once for each piece written, so a line split for its length takes
        // several numbers.
        if (number) listings::output_write(format_message("%7ld ", {++count}));
        listings::output_write(piece);
        listings::output_new_line();
        piece.clear();
    };
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == 0x1A) break;
        if (c == '\n') {
            put();
        } else if (c != '\r' && uint8_t(c) != 0x8D) {
            piece.push_back(c);
            // A line of 5000 characters comes out as pieces of 2048, 2048 and 904.
            if (piece.size() == kTypeWidth) put();
        }
    }
    // Writes a last line that has no line feed. Text ending in one leaves nothing here, so no
    // empty line is added.
    if (!piece.empty()) put();
    output.finish();
}

void erase_verb(const uint8_t* line) { erase(words_of(line), 0); }

bool names_a_file(const uint8_t* line) {
    std::vector<std::string> w = words_of(line);
    // Tells DELETE FILE and COPY FILE from the other uses of those verbs; a command without text
    // is not one of them.
    return !w.empty() && is_word(w[0], "FILE");
}

}  // namespace

void add_file_commands(Module& m) {
    m.verbs.push_back({verb::TYPE, type_verb});
    m.verbs.push_back({verb::RENAME, rename_verb});
    m.verbs.push_back({verb::ERASE, erase_verb});
    // DELETE and COPY carry names_a_file as a condition, since those words also begin commands on
    // tables; the three verbs above need none.
    m.verbs.push_back({verb::DELETE, [](const uint8_t* line) { erase(words_of(line), 1); }, names_a_file});
    m.verbs.push_back({verb::COPY, [](const uint8_t* line) { copy_file(words_of(line)); }, names_a_file});
}

}  // namespace tarnic::tables
