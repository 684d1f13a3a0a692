// The console stream of ?, ?? and the listings.
#pragma once
#include "listings/output.h"

namespace tarnic {

// The output window, or standard output in plain mode; start-up makes it
// the console stream's sink.
class ConsoleSink : public listings::OutputSink {
public:
    bool active() const override;
    void write(std::string_view bytes) override;
    void new_line() override;
    void flush() override;
    int column() const override { return column_; }

private:
    int column_ = 0;
};
// The current system state's console sink (startup/top_state.h).
listings::OutputSink& console_sink();

}  // namespace tarnic
