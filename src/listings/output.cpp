#include "listings/output.h"

#include "startup/base_state.h"

namespace tarnic::listings {

namespace {
std::array<OutputSink*, kStreamCount>& sinks() { return base_state().output_sinks; }
}

void set_output_sink(Stream s, OutputSink* sink) { sinks()[static_cast<int>(s)] = sink; }
OutputSink* output_sink(Stream s) { return sinks()[static_cast<int>(s)]; }

bool any_output_active() {
    for (OutputSink* s : sinks())
        if (s && s->active()) return true;
    return false;
}

void output_write(std::string_view bytes) {
    for (OutputSink* s : sinks())
        if (s && s->active()) s->write(bytes);
}

void output_new_line() {
    for (OutputSink* s : sinks())
        if (s && s->active()) s->new_line();
}

void output_flush() {
    for (OutputSink* s : sinks())
        if (s) s->flush();
}

void output_move_to(int col) {
    for (OutputSink* s : sinks())
        if (s && s->active()) s->move_to(col);
}

int output_column() {
    for (Stream st : {Stream::Console, Stream::Printer, Stream::Alternate}) {
        OutputSink* s = output_sink(st);
        if (s && s->active()) return s->column();
    }
    return 0;
}

}  // namespace tarnic::listings
