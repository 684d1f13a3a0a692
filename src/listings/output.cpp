/*
 * Keeps one sink pointer per stream and passes each write, line end or column move to the sinks
 * that are active at that moment.
 */
#include "listings/output.h"

namespace tarnic::listings {

namespace {
std::array<OutputSink*, kStreamCount> g_sinks{};
}

// Only the pointer is stored, so the sink must live until it is replaced or set to nullptr.
void set_output_sink(Stream s, OutputSink* sink) { g_sinks[static_cast<int>(s)] = sink; }
OutputSink* output_sink(Stream s) { return g_sinks[static_cast<int>(s)]; }

bool any_output_active() {
    for (OutputSink* s : g_sinks)
        if (s && s->active()) return true;
    return false;
}

void output_write(std::string_view bytes) {
    for (OutputSink* s : g_sinks)
        if (s && s->active()) s->write(bytes);
}

void output_new_line() {
    for (OutputSink* s : g_sinks)
        if (s && s->active()) s->new_line();
}

void output_move_to(int col) {
    for (OutputSink* s : g_sinks)
        if (s && s->active()) s->move_to(col);
}

// The device stream is not asked, even when it is active.
int output_column() {
    for (Stream st : {Stream::Console, Stream::Printer, Stream::Alternate}) {
        OutputSink* s = output_sink(st);
        if (s && s->active()) return s->column();
    }
    return 0;
}

}  // namespace tarnic::listings
