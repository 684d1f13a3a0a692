// The process's standard output and standard error, and the end of the
// process.
//
// Text written with write_stream() is buffered (the C library's streams)
// until the stream is flushed; write_output_now() goes straight to the
// descriptor, after what is buffered.
#pragma once
#include <string_view>

namespace tarnic::platform {

enum class StandardStream { Output, Error };

void write_stream(StandardStream s, std::string_view bytes);
void flush_stream(StandardStream s);
// Flushes every buffered stream of the process.
void flush_all_streams();
// Writes to standard output at once; stops at the first write that fails.
void write_output_now(std::string_view bytes);

// Whether standard output is a terminal.
bool output_is_terminal();

// Ends the process with `status`: exit_process() after the exit handlers
// and the flushing of the streams, end_process_now() at once.
[[noreturn]] void exit_process(int status);
[[noreturn]] void end_process_now(int status);

}  // namespace tarnic::platform
