// The streams behind the printer, the alternate file and the device file,
// the page accounting of the print position, and the commands that end a
// page (EJECT, EJECT PAGE).
//
// The printer is opened on first use under the name SET PRINTER TO gave:
// PRN, LPT1 to LPT3 and COM1 to COM3 are the ports of platform/printer.h
// (each mapped to a host file or command), any other name is a file. Its
// bytes are gathered and handed to the port in pieces; before each piece
// the port's readiness is polled up to SET TIME times.
#pragma once
#include <memory>
#include <string>

#include "language/module.h"
#include "listings/output.h"
#include "platform/printer.h"

namespace tarnic::listings {

class PrintStreams;

// A file written in large pieces; a failed write is remembered.
class GatheredFile {
public:
    ~GatheredFile();
    bool is_open() const { return fd_ >= 0; }
    void open(int fd) { fd_ = fd; failed_ = false; }
    void put(std::string_view b);
    void put(char c) { buffer_ += c; if (buffer_.size() >= kChunk) drain(); }
    void drain();
    // False when a write or the close failed.
    bool close();
    bool failed() const { return failed_; }

private:
    static constexpr std::size_t kChunk = 1 << 16;
    int fd_ = -1;
    bool failed_ = false;
    std::string buffer_;
};

class PrinterSink : public OutputSink {
public:
    explicit PrinterSink(PrintStreams& p) : p_(p) {}
    ~PrinterSink() override;
    bool active() const override;
    void write(std::string_view bytes) override;
    void new_line() override;
    int column() const override { return col_; }
    int row() const override { return row_; }
    void flush() override;
    // Bytes as they are, with the counters kept (printer codes, ejects).
    void raw(std::string_view bytes);
    // A new printer name: the open job ends.
    void set_name(const std::string& name, bool additive);
    // Ends the job: what is gathered is sent and the port or file closed.
    void close();
    void reset_counters() { col_ = row_ = 0; }

private:
    void open();
    void put(char c);
    void send();  // the gathered bytes to the port or file
    [[noreturn]] void not_ready();
    PrintStreams& p_;
    std::string name_ = "PRN:";
    bool additive_ = false;
    std::unique_ptr<platform::PrinterPort> port_;
    GatheredFile file_;
    std::string pending_;
    int col_ = 0, row_ = 0;
    bool line_start_ = true;
};

class AlternateSink : public OutputSink {
public:
    bool active() const override;
    void write(std::string_view bytes) override;
    void new_line() override;
    int column() const override { return col_; }
    void flush() override { file_.drain(); }
    GatheredFile file_;
    int col_ = 0;
};

// The device file takes only @...SAY output, which writes to it directly:
// it is never active for the other output.
class DeviceSink : public OutputSink {
public:
    bool active() const override { return false; }
    void write(std::string_view bytes) override;
    void new_line() override;
    int column() const override { return col_; }
    int row() const override { return row_; }
    void flush() override { file_.drain(); }
    GatheredFile file_;
    int col_ = 0, row_ = 0;
};

// The print position and the page: the printing system variables.
class PageWatch : public OutputWatch {
public:
    explicit PageWatch(PrintStreams& p) : p_(p) {}
    int line_feeds() override;
    int tab_stop(int col) override;
    void before_line_feed() override;
    void advanced(int columns) override;
    void line_fed() override;
    // While a print job runs, the pages outside _PBPAGE to _PEPAGE.
    bool held_back() override;
    // Runs the ON PAGE command (not while it already runs).
    void run_on_page();

private:
    PrintStreams& p_;
};

class PrintStreams {
public:
    PrintStreams() : printer(*this), watch(*this) {}
    PrinterSink printer;
    AlternateSink alternate;
    DeviceSink device;
    PageWatch watch;
    // ON PAGE [AT LINE n] command: the line (-1: none) and the command.
    int on_page_line = -1;
    std::string on_page_command;
    bool on_page_running = false;
    // Set while a print job's own page ejects end the page.
    bool on_page_aside = false;
};

// The module: the SET hooks of ALTERNATE, PRINTER and DEVICE, the
// streams, and EJECT.
const Module& print_module();

}  // namespace tarnic::listings
