/*
 * Redirects a listing and writes its text with screenful pauses. A ListingOutput lives as long as
 * the command: its constructor changes the printer and console settings or puts a FileSink in
 * place as the listing stream's sink, and its destructor undoes that. Text passes through
 * write_text or write_paused to the output in force, and with TO FILE finish() must run at the end
 * to write out the last gathered bytes. The pause step and the memory objects text are function
 * pointers kept in the current language state.
 */
#include "language/listing.h"

#include "expr/evaluator.h"
#include "language/clause_codes.h"
#include "language/clauses.h"
#include "language/errors.h"
#include "language/language_state.h"
#include "listings/output.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "startup/settings.h"

namespace tarnic::interp {

void set_pause_step(PauseStep step) { language_state().pause_step = step; }

Pause pause_step(int& count, int lines) {
    PauseStep step = language_state().pause_step;
    // With no step lent the count is left as it is and the listing goes on.
    return step ? step(count, lines) : Pause::Go;
}

void set_memory_objects_text(MemoryObjectsText text) { language_state().memory_objects_text = text; }

std::string memory_objects_text() {
    MemoryObjectsText text = language_state().memory_objects_text;
    return text ? text() : std::string();
}

// The listing's file: bytes gathered and written in large pieces. A write
// or close that fails is remembered, and finish() raises "Cannot create
// file." for it.
class ListingOutput::FileSink : public listings::OutputSink {
public:
    explicit FileSink(int fd) : fd_(fd) { buffer_.reserve(kChunk); }
    // Closes without writing what is still gathered; this is the way out when finish() was not
    // reached. After close() fd_ is -1, so the file is not closed twice.
    ~FileSink() override {
        if (fd_ >= 0) platform::close_file(fd_);
    }
    bool active() const override { return true; }
    void write(std::string_view b) override {
        buffer_ += b;
        // Counts bytes since the last new_line(), so a margin of 5 written first leaves the column
        // at 5.
        col_ += int(b.size());
        if (buffer_.size() >= kChunk) drain();
    }
    void new_line() override {
        buffer_ += "\r\n";
        col_ = 0;
        if (buffer_.size() >= kChunk) drain();
    }
    int column() const override { return col_; }
    // Writes what is gathered and closes the file; 0 or the error number.
    int close() {
        // The last piece must be written while the file is still open.
        drain();
        if (fd_ >= 0 && !platform::close_file(fd_)) error_ = err::CANNOT_CREATE_FILE;
        fd_ = -1;
        return error_;
    }

private:
    static constexpr std::size_t kChunk = 1 << 16;
    // After a first failure nothing more is written, yet the buffer is still emptied, so a long
    // listing does not pile up in memory.
    void drain() {
        if (!buffer_.empty() && fd_ >= 0 && !error_ &&
            platform::write_file(fd_, buffer_.data(), buffer_.size()) < 0)
            error_ = err::CANNOT_CREATE_FILE;
        buffer_.clear();
    }
    int fd_;
    int error_ = 0;
    int col_ = 0;
    std::string buffer_;
};

// A literal name is returned as it stands, while an expression's value loses its surrounding
// blanks. The result may be empty; the caller decides whether that is an error.
std::string name_value(const uint8_t* p, const uint8_t* end) {
    if (p < end && *p == kTextLeader) return std::string(read_text(p));
    std::size_t n = expression_code_length(p, end);
    if (!n) raise_error(err::SYNTAX_ERROR);
    std::size_t pos = 0;
    expr::Value v = expr::evaluator().evaluate(p, n, pos);
    if (!v.is_string()) raise_error(err::SYNTAX_ERROR);
    return platform::trim(v.text(), " ", " ");
}

ListingOutput::ListingOutput(const uint8_t* to, const uint8_t* end, bool noconsole) {
    Settings& s = settings();
    // Both settings are saved before either is changed, whichever clauses follow.
    saved_printer_ = s.printer_in_force;
    saved_console_ = s.console_in_force;
    // Byte 0 of the clause introduces it and byte 1 tells file from printer; a file's name starts
    // at byte 2.
    if (to && to + 1 < end && to[1] == clause::byte_of(clause::FILES)) {
        std::string name = name_value(to + 2, end);
        if (name.empty()) raise_error(err::SYNTAX_ERROR);
        int fd = platform::open_file(platform::add_default_extension(name, "TXT"), platform::Access::Write,
                                     platform::kOpenCreate);
        if (fd < 0) raise_error(err::CANNOT_CREATE_FILE);
        file_ = std::make_unique<FileSink>(fd);
        if (s.margin > 0) file_->write(std::string(std::size_t(s.margin), ' '));
        listings::set_output_sink(listings::Stream::Listing, file_.get());
    } else if (to && to + 1 < end && to[1] == clause::byte_of(clause::PRINTER)) {
        printer_ = true;
        s.printer_in_force = true;
    }
    // Comes after the file name and open checks that can raise: a constructor left by an exception
    // gets no destructor call, so the console would stay out of force.
    if (noconsole) {
        noconsole_ = true;
        s.console_in_force = false;
    }
}

ListingOutput::~ListingOutput() {
    Settings& s = settings();
    // Only a setting this object changed is put back.
    if (printer_) s.printer_in_force = saved_printer_;
    if (noconsole_) s.console_in_force = saved_console_;
    // The stream holds a bare pointer to the sink, so it is detached before the member file_ is
    // destroyed.
    if (file_) listings::set_output_sink(listings::Stream::Listing, nullptr);
}

// Does nothing without a file, so a second call is harmless. The sink is detached first, so no
// output reaches a closed file, and file_ is released before an error is raised, leaving the
// destructor nothing to undo for it.
void ListingOutput::finish() {
    if (!file_) return;
    listings::set_output_sink(listings::Stream::Listing, nullptr);
    int error = file_->close();
    file_.reset();
    if (error) raise_error(error);
}

// Text after the last line feed is written without a new line: "ab\n\ncd" gives "ab", two new
// lines, then "cd"; "ab\n" ends after its new line.
void write_text(std::string_view text) {
    std::size_t pos = 0;
    for (;;) {
        std::size_t nl = text.find('\n', pos);
        std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        if (end > pos) listings::output_write(text.substr(pos, end - pos));
        if (nl == std::string_view::npos) return;
        listings::output_new_line();
        pos = nl + 1;
    }
}

bool write_paused(std::string_view text, int& count, bool pausing) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        if (end > pos) listings::output_write(text.substr(pos, end - pos));
        if (nl == std::string_view::npos) break;
        // The step runs after the line's text but before its new line, so a stop leaves the line
        // written and unfinished. With pausing false it is still called, with 0 lines. A last line
        // without a line feed takes no step.
        if (pause_step(count, pausing ? 1 : 0) == Pause::Stop) return false;
        listings::output_new_line();
        pos = nl + 1;
    }
    return true;
}

}  // namespace tarnic::interp
