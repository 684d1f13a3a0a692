/*
 * Sends output to the printer, the alternate file and the device file, and keeps the page
 * accounting beside them. One PrintStreams object in the screen state holds the sinks and the
 * watch; install_streams connects it to the stream table, the print job and the SET hooks, and
 * remove_streams disconnects it. output_write and output_new_line feed the sinks and then
 * PageWatch, whose counters live in system variables such as _PLINENO. EJECT and ON PAGE steer by
 * those same counters. PrinterSink gathers bytes and opens its port or file only when something is
 * written.
 */
#include "listings/print_streams.h"

#include <cctype>
#include <cstring>

#include "language/clauses.h"
#include "language/errors.h"
#include "language/interpreter.h"
#include "language/keywords.h"
#include "language/language_state.h"
#include "listings/items.h"
#include "language/set_command.h"
#include "language/variables.h"
#include "language/verbs.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "startup/console.h"
#include "startup/resources.h"
#include "startup/settings.h"
#include "ui/screen_state.h"

namespace tarnic::listings {

namespace {

// Valid only between install_streams and the end of the screen state, as the pointer is not
// checked.
PrintStreams& streams() { return *screen_state().print_streams; }

// The printing system variables, by name.
vars::Cell& system_cell(const char* name) {
    for (vars::SystemVariable& v : vars::variables().system())
        if (std::strcmp(v.name, name) == 0) return v.value;
    raise_error(err::FEATURE_NOT_AVAILABLE);
}

// The index of each variable the page accounting reads on every line.
enum Var { PCOLNO, PLINENO, PAGENO, PLENGTH, PSPACING, PADVANCE, PBPAGE, PEPAGE, kVarCount };
constexpr const char* kVarNames[kVarCount] = {"_PCOLNO",   "_PLINENO", "_PAGENO", "_PLENGTH",
                                              "_PSPACING", "_PADVANCE", "_PBPAGE", "_PEPAGE"};

// Remembers where each variable was found, as these are read for every line. The remembered index
// is tested by range and name, so a changed list leads to a new search, not to another variable's
// cell.
vars::Cell& cell(Var v) {
    auto& system = vars::variables().system();
    int& index = screen_state().print_variable_index[v];
    if (index < 0 || std::size_t(index) >= system.size() || std::strcmp(system[index].name, kVarNames[v]) != 0) {
        index = -1;
        for (std::size_t i = 0; i < system.size(); ++i)
            if (std::strcmp(system[i].name, kVarNames[v]) == 0) index = int(i);
        if (index < 0) raise_error(err::FEATURE_NOT_AVAILABLE);
    }
    return system[std::size_t(index)].value;
}

// A cell of type 'N' holds its number in `real`, which is cut to an integer; other types use
// `ival`. set_number makes the cell type 'N'.
int number(Var v) {
    const vars::Cell& c = cell(v);
    return c.type == 'N' ? int(c.real) : c.ival;
}
void set_number(Var v, int n) {
    vars::Cell& c = cell(v);
    c.type = 'N';
    c.real = n;
}

constexpr int kLineFeeds = 5;  // _PADVANCE LINEFEEDS

void refuse_no_page_length() {
    if (number(PLENGTH) <= 0) raise_error(err::ILLEGAL_VALUE);
}

}  // namespace

// ---------------------------------------------------------------------------
// Gathered files

GatheredFile::~GatheredFile() {
    // Closes the file without writing what is still gathered; close() has to come first to keep
    // that text.
    if (fd_ >= 0) platform::close_file(fd_);
}

void GatheredFile::put(std::string_view b) {
    buffer_ += b;
    if (buffer_.size() >= kChunk) drain();
}

// After one failed write nothing more is tried, and the buffer is still emptied so it cannot grow.
// The failure stays in failed_ until close() reports it.
void GatheredFile::drain() {
    if (fd_ >= 0 && !buffer_.empty() && !failed_ &&
        platform::write_file(fd_, buffer_.data(), buffer_.size()) < 0)
        failed_ = true;
    buffer_.clear();
}

// The result covers earlier failed writes, the last one and the closing itself. The state is then
// reset for another file.
bool GatheredFile::close() {
    drain();
    bool ok = !failed_;
    if (fd_ >= 0 && !platform::close_file(fd_)) ok = false;
    fd_ = -1;
    failed_ = false;
    return ok;
}

// ---------------------------------------------------------------------------
// The printer

PrinterSink::~PrinterSink() {
    if (port_) port_->close();
}

bool PrinterSink::active() const {
    // A listing's TO FILE takes the printer's place while it runs.
    return settings().printer_in_force && !output_sink(Stream::Listing);
}

// Closing first sends the waiting bytes to the old target. The new one is opened by the next
// write, so a bad name shows only then.
void PrinterSink::set_name(const std::string& name, bool additive) {
    close();
    name_ = name;
    additive_ = additive;
}

// Sending comes first because it needs the port or file still open. It can raise
// PRINTER_NOT_READY, so a caller that must go on has to catch that.
void PrinterSink::close() {
    send();
    bool ok = true;
    if (port_) ok = port_->close();
    port_.reset();
    if (file_.is_open()) ok = file_.close() && ok;
    col_ = row_ = 0;
    line_start_ = true;
    (void)ok;  // the job has ended either way
}

// Drops the waiting bytes and switches the printer off before raising, so that the next flush or
// close finds nothing to send and does not fail again.
[[noreturn]] void PrinterSink::not_ready() {
    pending_.clear();
    port_.reset();
    if (file_.is_open()) file_.close();
    set_printer_flags(false);
    settings().device_printer = false;
    raise_error(err::PRINTER_NOT_READY);
}

void PrinterSink::open() {
    if (port_ || file_.is_open()) return;
    std::string name = name_;
    platform::PortName port = platform::classify_printer_name(name);
    if (port.kind != platform::PortKind::File) {
        port_ = platform::PrinterPort::open(port);
        if (!port_) not_ready();
        return;
    }
    // A name that is not a port loses its final colon and is used as a file name.
    if (!name.empty() && name.back() == ':') name.pop_back();
    if (settings().compatible) name = platform::add_default_extension(name, "PRT");
    int fd = platform::open_file(name, platform::Access::Write,
                                 additive_ ? platform::kOpenMayCreate | platform::kOpenAppend : platform::kOpenCreate);
    if (fd < 0) not_ready();
    file_.open(fd);
}

// Empties pending_ into the file or port. It returns with nothing waiting, or raises through
// not_ready, which has dropped the bytes.
void PrinterSink::send() {
    if (pending_.empty()) return;
    if (file_.is_open()) {
        file_.put(pending_);
        pending_.clear();
        // Written through at once, so a failing file is noticed now and not at some later chunk.
        file_.drain();
        if (file_.failed()) not_ready();
        return;
    }
    if (!port_) return pending_.clear();
    for (;;) {
        // At least one poll is made, also with a time setting of 0.
        int polls = std::max(1, int(settings().time));
        bool ready = false;
        for (int i = 0; i < polls && !(ready = port_->ready()); ++i) {}
        if (ready) break;
        // With an ON ERROR command set, the error is raised for it to handle and no question is
        // asked.
        if (!interp::interpreter().on_error.empty()) not_ready();
        // The question is asked with the printer out of force; plain mode
        // answers Yes, the answer that loses nothing: the bytes are then
        // handed over when the port takes them.
        Settings& s = settings();
        bool printer = s.printer, in_force = s.printer_in_force, device = s.device_printer;
        set_printer_flags(false);
        s.device_printer = false;
        bool retry = console_ask(message_text(msg_id(0, 11)), true);
        s.printer = printer;
        s.printer_in_force = in_force;
        s.device_printer = device;
        // No gives up the waiting bytes without an error; Yes starts another round of polls.
        if (!retry) return pending_.clear();
        if (console_plain()) break;
    }
    if (!port_->write(pending_.data(), pending_.size())) not_ready();
    pending_.clear();
}

void PrinterSink::put(char c) {
    // The margin waits for the first character other than a line end, so empty lines get no
    // blanks. It is not counted in col_: with margin 8, "ab" sends ten bytes and leaves column 2.
    if (line_start_ && c != '\r' && c != '\n') {
        line_start_ = false;
        if (settings().margin > 0) pending_.append(std::size_t(settings().margin), ' ');
    }
    pending_ += c;
    switch (c) {
        case '\n': ++row_; col_ = 0; line_start_ = true; break;
        case '\r': col_ = 0; break;
        case '\f': row_ = 0; break;
        default: ++col_;
    }
    if (pending_.size() >= 4096) send();
}

void PrinterSink::write(std::string_view bytes) {
    open();
    for (char c : bytes) put(c);
}

void PrinterSink::new_line() {
    open();
    put('\r');
    put('\n');
}

// Sends control codes without a margin and at once. The bytes still move the counters, so code
// bytes count as columns until a line end or a reset.
void PrinterSink::raw(std::string_view bytes) {
    open();
    for (char c : bytes) {
        pending_ += c;
        switch (c) {
            case '\n': ++row_; col_ = 0; line_start_ = true; break;
            case '\r': col_ = 0; break;
            case '\f': row_ = 0; break;
            default: ++col_;
        }
    }
    send();
}

void PrinterSink::flush() { send(); }

// ---------------------------------------------------------------------------
// The alternate and device files

bool AlternateSink::active() const { return settings().alternate && file_.is_open(); }

// The bytes go to the file unchanged; only the column is worked out from them.
void AlternateSink::write(std::string_view bytes) {
    file_.put(bytes);
    for (char c : bytes) col_ = (c == '\r' || c == '\n') ? 0 : col_ + 1;
}

void AlternateSink::new_line() {
    file_.put("\r\n");
    col_ = 0;
}

// Turns each "\n" into CR LF and counts the row; new_line goes through here to share this.
void DeviceSink::write(std::string_view bytes) {
    for (char c : bytes) {
        if (c == '\n') {
            file_.put("\r\n");
            col_ = 0;
            ++row_;
            continue;
        }
        file_.put(c);
        if (c == '\r') col_ = 0;
        else if (c == '\f') row_ = 0;
        else ++col_;
    }
}

void DeviceSink::new_line() { write("\n"); }

// ---------------------------------------------------------------------------
// The page

int PageWatch::line_feeds() {
    int n = number(PSPACING);
    // Kept within 1 to 3: a setting of 0 gives one feed, 5 gives three.
    return n < 1 ? 1 : n > 3 ? 3 : n;
}

// Takes the first stop in _TABS beyond `col`, so the list has to ascend. With "4,10,20", column 4
// goes to 10; behind the last stop every eighth column counts, so 21 goes to 24.
int PageWatch::tab_stop(int col) {
    std::string tabs = system_cell("_TABS").str;
    std::size_t pos = 0;
    while (pos < tabs.size()) {
        std::size_t comma = tabs.find(',', pos);
        if (comma == std::string::npos) comma = tabs.size();
        int stop = std::atoi(tabs.substr(pos, comma - pos).c_str());
        if (stop > col) return stop;
        pos = comma + 1;
    }
    return (col / 8 + 1) * 8;
}

void PageWatch::before_line_feed() {
    // Compared before the line is counted, so the command runs while _PLINENO still shows the ON
    // PAGE line.
    if (p_.on_page_line >= 0 && !p_.on_page_aside && number(PLINENO) == p_.on_page_line) run_on_page();
}

void PageWatch::run_on_page() {
    // The command may print lines itself and so come back here; the flag keeps it from starting
    // itself again. It is cleared on an error too, or the command would never run again.
    if (p_.on_page_running || p_.on_page_command.empty()) return;
    p_.on_page_running = true;
    try {
        interp::interpreter().run_trap(p_.on_page_command);
    } catch (...) {
        p_.on_page_running = false;
        throw;
    }
    p_.on_page_running = false;
}

bool PageWatch::held_back() {
    // A level below 0 means that no print job is running, and then no page is held back.
    if (language_state().print_job.level < 0) return false;
    int page = number(PAGENO);
    return page < number(PBPAGE) || page > number(PEPAGE);
}

// The column wraps at 256: 250 plus 10 gives 4.
void PageWatch::advanced(int columns) { set_number(PCOLNO, (number(PCOLNO) + columns) % 256); }

void PageWatch::line_fed() {
    set_number(PCOLNO, 0);
    int line = number(PLINENO) + 1;
    int length = number(PLENGTH);
    // Without a page length the lines only count.
    if (length > 0 && line >= length) {
        set_number(PAGENO, number(PAGENO) + line / length);
        line %= length;
    }
    set_number(PLINENO, line);
}

// ---------------------------------------------------------------------------
// EJECT and EJECT PAGE

namespace {

// EJECT PAGE: to the ON PAGE line, or to the end of the page.
void eject_page(PrintStreams& p) {
    refuse_no_page_length();
    // With ON PAGE in force there are two cases: before its line, feed up to it and run the
    // command; on or behind it, feed to the top of the next page.
    if (p.on_page_line >= 0 && !p.on_page_aside) {
        // A line the page never reaches would be waited for forever.
        if (p.on_page_line >= number(PLENGTH)) raise_error(err::ILLEGAL_VALUE);
        if (number(PLINENO) < p.on_page_line) {
            while (number(PLINENO) < p.on_page_line) output_new_line();
            // With single spacing the loop stops on the line before before_line_feed has seen it,
            // so the command has to be started here.
            p.watch.run_on_page();
        } else {
            while (number(PLINENO) != 0) output_new_line();
        }
        return;
    }
    if (number(PADVANCE) == kLineFeeds) {
        while (number(PLINENO) != 0) output_new_line();
        return;
    }
    int length = number(PLENGTH);
    // On a page held back nothing is sent, but the counters below still move to the next page.
    if (!p.watch.held_back()) {
        if (p.printer.active()) p.printer.raw("\f\r");
        if (OutputSink* file = output_sink(Stream::Listing)) file->write("\f\r");
        for (Stream st : {Stream::Console, Stream::Alternate}) {
            OutputSink* o = output_sink(st);
            if (!o || !o->active()) continue;
            for (int i = number(PLINENO); i < length; ++i) o->new_line();
            if (st == Stream::Console) o->write("\r");
        }
    }
    // Set by hand, as the bytes above went past the watch.
    set_number(PCOLNO, 0);
    set_number(PLINENO, 0);
    set_number(PAGENO, number(PAGENO) + 1);
}

// Plain EJECT concerns the printer alone: it works with the printer off and leaves _PLINENO and
// _PAGENO as they are. With PAGE, eject_page takes over.
void eject(const uint8_t* line) {
    ClauseReader r(line);
    PrintStreams& p = streams();
    if (r.has(0)) return eject_page(p);
    Settings& s = settings();
    bool saved = s.printer_in_force;
    s.printer_in_force = true;
    try {
        if (number(PADVANCE) == kLineFeeds) {
            std::string feeds;
            for (int i = number(PLINENO); i < number(PLENGTH); ++i) feeds += '\n';
            p.printer.raw(feeds + "\r");
        } else {
            p.printer.raw("\f\r");
        }
    } catch (...) {
        // not_ready may have switched the printer off; restoring `saved` alone would put it back
        // in force.
        s.printer_in_force = saved && s.printer;
        throw;
    }
    s.printer_in_force = saved;
    p.printer.reset_counters();
}

// ON PAGE [AT LINE n] [command], kept as text after ON.
std::string_view on_page_text(const uint8_t* line) {
    ClauseReader r(line);
    if (!r.has(0) || *r.clause(0) != kTextLeader) return {};
    return r.text(0);
}

// Tells this ON from the others. The whole first word must be PAGE, in any case, so PAGES does not
// match.
bool is_on_page(const uint8_t* line) {
    std::string_view t = on_page_text(line);
    std::size_t n = 0;
    while (n < t.size() && std::isalpha(static_cast<unsigned char>(t[n]))) ++n;
    return n == 4 && platform::upper_ascii(t.substr(0, 4)) == "PAGE";
}

// The next word of `t` from `pos` when it is `word` (case aside).
bool take_word(std::string_view t, std::size_t& pos, std::string_view word) {
    // `pos` moves only on a match, so the caller can go on from the same place. `word` must be
    // given in upper case.
    std::size_t p = pos;
    while (p < t.size() && t[p] == ' ') ++p;
    std::size_t n = 0;
    while (p + n < t.size() && std::isalpha(static_cast<unsigned char>(t[p + n]))) ++n;
    if (n == 0 || platform::upper_ascii(t.substr(p, n)) != word) return false;
    pos = p + n;
    return true;
}

void on_page(const uint8_t* line) {
    std::string_view t = on_page_text(line);
    // Starts behind PAGE, which is_on_page has already matched.
    std::size_t pos = 4;
    int at = -1;
    if (take_word(t, pos, "AT")) {
        if (!take_word(t, pos, "LINE")) raise_error(err::SYNTAX_ERROR);
        while (pos < t.size() && t[pos] == ' ') ++pos;
        std::size_t digits = pos;
        long n = 0;
        // Stops once the number passes 32767, so it cannot overflow. A blank or the end must
        // follow: "12x" is a syntax error.
        while (pos < t.size() && std::isdigit(static_cast<unsigned char>(t[pos])) && n <= 32767)
            n = n * 10 + (t[pos++] - '0');
        if (pos == digits || n > 32767 || (pos < t.size() && t[pos] != ' ')) raise_error(err::SYNTAX_ERROR);
        at = int(n);
    }
    while (pos < t.size() && t[pos] == ' ') ++pos;
    std::string command(t.substr(pos));
    PrintStreams& p = streams();
    // Without a command ON PAGE is switched off, line and all.
    if (command.empty()) {
        p.on_page_line = -1;
        p.on_page_command.clear();
        return;
    }
    // A line at or past the page length is never reached.
    if (at >= 0) {
        refuse_no_page_length();
        if (at >= number(PLENGTH)) raise_error(err::ILLEGAL_VALUE);
    }
    // Without AT LINE the line set earlier stays in force for the new command.
    if (at >= 0) p.on_page_line = at;
    p.on_page_command = command;
}

// CLOSE ALTERNATE.
bool is_close_alternate(const uint8_t* line) {
    if (line[1] != kTextLeader) return false;
    return keyword_matches(platform::upper_ascii(platform::trim(read_text(line + 1))), "ALTERNATE");
}

void close_alternate(const uint8_t*) {
    Settings& s = settings();
    // The settings are cleared even when closing fails, and the error is raised last, so the
    // alternate file does not stay half open.
    bool ok = streams().alternate.file_.close();
    s.alternate_file.clear();
    s.alternate = false;
    if (!ok) raise_error(err::CANNOT_CREATE_FILE);
}

bool open_alternate(const std::string& name, bool additive) {
    AlternateSink& a = streams().alternate;
    int fd = platform::open_file(name, platform::Access::Write,
                                 additive ? platform::kOpenMayCreate | platform::kOpenAppend : platform::kOpenCreate);
    if (fd < 0) raise_error(err::CANNOT_CREATE_FILE);
    a.file_.open(fd);
    // Appending starts at column 0 too, whatever the last line of the file holds.
    a.col_ = 0;
    return true;
}

// The codes of _PSCODE or _PECODE, sent raw while PRINTER is ON.
void send_codes(const char* variable) {
    // With PRINTER off the codes are not even decoded, so a malformed text raises nothing.
    if (!settings().printer) return;
    std::string bytes;
    if (!printer_codes(system_cell(variable).str, bytes)) raise_error(err::SYNTAX_ERROR);
    if (!bytes.empty()) streams().printer.raw(bytes);
}

// The page eject of a print job, whatever ON PAGE is set to.
void job_eject(bool at_start) {
    int when = system_cell("_PEJECT").ival;  // BEFORE, AFTER, BOTH, NONE
    constexpr int kBefore = 6, kAfter = 7, kBoth = 8;
    // At the start only BEFORE and BOTH eject, at the end only AFTER and BOTH.
    if (!(when == kBoth || when == (at_start ? kBefore : kAfter))) return;
    PrintStreams& p = streams();
    // Makes eject_page and before_line_feed pass over the ON PAGE command. It must be cleared on
    // an error as well, or ON PAGE would stay without effect.
    p.on_page_aside = true;
    try {
        eject_page(p);
    } catch (...) {
        p.on_page_aside = false;
        throw;
    }
    p.on_page_aside = false;
}

void install_streams() {
    ScreenState& ss = screen_state();
    // An existing object is kept, so installing again does not lose its sinks' state.
    if (!ss.print_streams) ss.print_streams = std::make_unique<PrintStreams>();
    PrintStreams& p = *ss.print_streams;
    set_output_sink(Stream::Printer, &p.printer);
    set_output_sink(Stream::Alternate, &p.alternate);
    set_output_sink(Stream::Device, &p.device);
    set_output_watch(&p.watch);
    LanguageState::PrintJob& job = language_state().print_job;
    // The eject comes before the starting codes, and at the end the codes go out before the eject,
    // so both apply to the job's own pages.
    job.start = [] {
        job_eject(true);
        send_codes("_PSCODE");
        set_number(PCOLNO, 0);
    };
    job.end = [] {
        send_codes("_PECODE");
        job_eject(false);
    };
    job.copies = [] {
        const vars::Cell& c = system_cell("_PCOPIES");
        return c.type == 'N' ? int(c.real) : c.ival;
    };
    SetHooks& h = set_hooks();
    h.open_alternate = open_alternate;
    h.close_alternate = [] {
        if (!streams().alternate.file_.close()) raise_error(err::CANNOT_CREATE_FILE);
    };
    h.open_device_file = [](const std::string& name) {
        int fd = platform::open_file(name, platform::Access::Write, platform::kOpenCreate);
        // Reports failure by its result and leaves raising an error to the caller.
        if (fd < 0) return false;
        DeviceSink& d = streams().device;
        d.file_.open(fd);
        d.col_ = d.row_ = 0;
        return true;
    };
    h.close_device_file = [] { streams().device.file_.close(); };
    h.printer_to = [](const std::string& device, bool additive) { streams().printer.set_name(device, additive); };
}

void remove_streams() {
    ScreenState* ss = current_screen_state();
    if (!ss || !ss->print_streams) return;
    PrintStreams& p = *ss->print_streams;
    // Closing sends the waiting bytes and may raise; the error is swallowed so that the files are
    // still closed and the pointers below still removed.
    try {
        p.printer.close();
    } catch (const TarnicError&) {
    }
    p.alternate.file_.close();
    p.device.file_.close();
    // Only sinks of this object are taken out; one installed by someone else stays. Left in place,
    // these pointers would outlive the object.
    for (Stream st : {Stream::Printer, Stream::Alternate, Stream::Device})
        if (output_sink(st) == &p.printer || output_sink(st) == &p.alternate || output_sink(st) == &p.device)
            set_output_sink(st, nullptr);
    if (output_watch() == &p.watch) set_output_watch(nullptr);
    SetHooks& h = set_hooks();
    h.open_alternate = nullptr;
    h.close_alternate = nullptr;
    h.open_device_file = nullptr;
    h.close_device_file = nullptr;
    h.printer_to = nullptr;
}

}  // namespace

const Module& print_module() {
    static const Module m = [] {
        Module m;
        m.name = "print";
        // ON and CLOSE come with a test of the line, so this module takes only ON PAGE and CLOSE
        // ALTERNATE.
        m.verbs = {{verb::EJECT, eject}, {verb::ON, on_page, is_on_page},
                   {verb::CLOSE, close_alternate, is_close_alternate}};
        m.start = install_streams;
        m.shutdown = remove_streams;
        // A job that stopped with an error ends with the level that ran it.
        m.level_ended = [](int level) {
            LanguageState::PrintJob& job = language_state().print_job;
            // A job of level 3 ends when level 3 or 2 ends, but not with level 4.
            if (job.level >= level) {
                job.level = -1;
                job.repeat = false;
                job.copy = 1;
            }
        };
        return m;
    }();
    return m;
}

}  // namespace tarnic::listings
