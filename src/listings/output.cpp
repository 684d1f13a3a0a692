/*
 * Passes output to the active sinks and reports its progress to the watch, when one is installed.
 * Both are kept in the base state. While the watch holds output back, the sinks get nothing but
 * positions are still counted, so a page range can be reached.
 */
#include "listings/output.h"

#include "startup/base_state.h"

namespace tarnic::listings {

namespace {
std::array<OutputSink*, kStreamCount>& sinks() { return base_state().output_sinks; }

void deliver(std::string_view bytes) {
    for (OutputSink* s : sinks())
        if (s && s->active()) s->write(bytes);
}
}  // namespace

void set_output_sink(Stream s, OutputSink* sink) { sinks()[static_cast<int>(s)] = sink; }
OutputSink* output_sink(Stream s) { return sinks()[static_cast<int>(s)]; }

void set_output_watch(OutputWatch* watch) { base_state().output_watch = watch; }
OutputWatch* output_watch() { return base_state().output_watch; }

bool any_output_active() {
    for (OutputSink* s : sinks())
        if (s && s->active()) return true;
    return false;
}

void output_write(std::string_view bytes) {
    OutputWatch* w = base_state().output_watch;
    // Without a watch nothing expands tabs; the bytes go out as they are.
    if (!w) return deliver(bytes);
    // Tabs are delivered as blanks up to the next tab stop.
    std::size_t tab = bytes.find('\t');
    while (tab != std::string_view::npos) {
        std::string_view before = bytes.substr(0, tab);
        if (!before.empty()) {
            if (!w->held_back()) deliver(before);
            w->advanced(int(before.size()));
        }
        int col = output_column();
        int stop = w->tab_stop(col);
        // From column 5 with a stop at 8, three blanks; at least one is written if the stop is not
        // ahead.
        std::string blanks(std::size_t(stop > col ? stop - col : 1), ' ');
        if (!w->held_back()) deliver(blanks);
        w->advanced(int(blanks.size()));
        bytes.remove_prefix(tab + 1);
        tab = bytes.find('\t');
    }
    if (bytes.empty()) return;
    if (!w->held_back()) deliver(bytes);
    w->advanced(int(bytes.size()));
}

void output_new_line() {
    OutputWatch* w = base_state().output_watch;
    int feeds = w ? w->line_feeds() : 1;
    for (int i = 0; i < feeds; ++i) {
        if (w) w->before_line_feed();
        // Asked again for each feed, since the previous one may have moved to a page that is
        // printed.
        if (!w || !w->held_back())
            for (OutputSink* s : sinks())
                if (s && s->active()) s->new_line();
        if (w) w->line_fed();
    }
}

void output_flush() {
    // Inactive sinks are flushed too, as they may hold earlier text.
    for (OutputSink* s : sinks())
        if (s) s->flush();
}

void output_move_to(int col) {
    OutputWatch* w = base_state().output_watch;
    // Read before the sinks move, or the distance passed to the watch would be lost.
    int before = output_column();
    if (!w || !w->held_back())
        for (OutputSink* s : sinks())
            if (s && s->active()) s->move_to(col);
    if (w && col > before) w->advanced(col - before);
}

int output_column() {
    for (Stream st : {Stream::Console, Stream::Printer, Stream::Alternate}) {
        OutputSink* s = output_sink(st);
        if (s && s->active()) return s->column();
    }
    return 0;
}

}  // namespace tarnic::listings
