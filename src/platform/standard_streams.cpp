/*
 * Wraps the C library's output streams and the calls that end the process. Buffered text and
 * direct descriptor writes share standard output, so their order depends on flushing.
 */
#include "platform/standard_streams.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace tarnic::platform {

namespace {
FILE* stream_of(StandardStream s) { return s == StandardStream::Output ? stdout : stderr; }
}  // namespace

void write_stream(StandardStream s, std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stream_of(s));
}

void flush_stream(StandardStream s) { std::fflush(stream_of(s)); }

void flush_all_streams() { std::fflush(nullptr); }

void write_output_now(std::string_view bytes) {
    // Sends earlier buffered text first; otherwise it would appear after these bytes.
    std::fflush(stdout);
    while (!bytes.empty()) {
        ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (n <= 0) break;
        // A write may take part of the data, so the loop continues with the rest.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

bool output_is_terminal() { return ::isatty(STDOUT_FILENO); }

void exit_process(int status) { std::exit(status); }

void end_process_now(int status) { std::_Exit(status); }

}  // namespace tarnic::platform
