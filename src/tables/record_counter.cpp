#include "tables/record_counter.h"

#include <cstdio>

#include "listings/output.h"
#include "platform/clock.h"
#include "startup/console.h"
#include "startup/settings.h"
#include "tables/tables_state.h"

namespace tarnic::tables {

namespace {

// The screen follows the count at most this often.
constexpr int64_t kFlushIntervalNs = 50'000'000;

listings::OutputSink* console() {
    listings::OutputSink* sink = listings::output_sink(listings::Stream::Console);
    return sink && sink->active() ? sink : nullptr;
}

}  // namespace

RecordCounter& record_counter() { return tables_state().record_counter; }

std::string RecordCounter::line() const {
    char count[16];
    std::snprintf(count, sizeof count, "%7u ", count_);
    return count + text_;
}

void RecordCounter::show(std::string_view text) {
    const bool same_line = !text.empty() && (text[0] == '+' || text[0] == '-');
    const bool go_on = !text.empty() && text[0] == '-';
    if (same_line) text.remove_prefix(1);
    listings::OutputSink* sink = console();
    if (on_ && plain_ && pending_ && !same_line && sink) {
        // The line it replaces is finished: plain mode writes it now.
        sink->new_line();
        sink->write(line());
    }
    pending_ = false;
    text_ = text;
    if (!go_on) count_ = 0;
    since_ = 0;
    on_ = settings().talk && sink;
    interval_ = on_ && settings().odometer > 0 ? static_cast<uint32_t>(settings().odometer) : UINT32_MAX;
    if (!on_) return;
    plain_ = console_plain();
    if (plain_) {
        pending_ = true;
        return;
    }
    if (same_line) {
        write_line(true);
    } else {
        sink->new_line();
        shown_ = 0;
        write_line(false);
    }
    sink->flush();
    flushed_ns_ = platform::elapsed_ns();
}

void RecordCounter::write_line(bool at_line_start) {
    listings::OutputSink* sink = console();
    if (!sink) return;
    std::string l = line();
    const std::size_t length = l.size();
    // Blanks over what is left of a longer line drawn before.
    if (l.size() < shown_) l.append(shown_ - l.size(), ' ');
    if (at_line_start) l.insert(l.begin(), '\r');
    sink->write(l);
    shown_ = length;
}

void RecordCounter::redraw() {
    since_ = 0;
    if (!on_ || plain_) return;
    write_line(true);
    const int64_t now = platform::elapsed_ns();
    if (now - flushed_ns_ >= kFlushIntervalNs || now < flushed_ns_) {
        flushed_ns_ = now;
        if (listings::OutputSink* sink = console()) sink->flush();
    }
}

void RecordCounter::finish() {
    if (!on_) return;
    listings::OutputSink* sink = console();
    if (sink) {
        if (plain_) {
            if (pending_) {
                sink->new_line();
                sink->write(line());
            }
        } else {
            write_line(true);
            sink->flush();
        }
    }
    pending_ = false;
    on_ = false;
    interval_ = UINT32_MAX;
}

}  // namespace tarnic::tables
