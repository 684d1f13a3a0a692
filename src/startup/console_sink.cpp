#include "startup/console_sink.h"

#include "startup/console.h"
#include "startup/settings.h"

namespace tarnic {

namespace {

class ConsoleSink : public listings::OutputSink {
public:
    bool active() const override { return settings().console_in_force; }
    void write(std::string_view bytes) override {
        console_write(bytes);
        for (char c : bytes) {
            if (c == '\r' || c == '\n') column_ = 0;
            else ++column_;
        }
    }
    void new_line() override {
        console_write(console_plain() ? "\n" : "\r\n");
        column_ = 0;
    }
    int column() const override { return column_; }

private:
    int column_ = 0;
};

}  // namespace

listings::OutputSink& console_sink() {
    static ConsoleSink sink;
    return sink;
}

}  // namespace tarnic
