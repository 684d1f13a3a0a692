#include "tables/record_counter.h"

#include <gtest/gtest.h>

#include <string>

#include "listings/output.h"
#include "startup/settings.h"
#include "ui/screen_state.h"

using namespace tarnic;
using namespace tarnic::tables;

namespace {

class RecordCounterTest : public ::testing::Test {
protected:
    void SetUp() override {
        listings::set_output_sink(listings::Stream::Console, &out_);
        screen_state().console_mode = ConsoleMode::Headless;
        settings().odometer = 100;
    }
    void TearDown() override { listings::set_output_sink(listings::Stream::Console, nullptr); }
    static void ticks(int n) {
        for (int i = 0; i < n; ++i) record_counter().tick();
    }
    listings::StringSink out_;
};

TEST_F(RecordCounterTest, CountsRightJustifiedAndRedrawsEveryOdometerTicks) {
    RecordCounter& c = record_counter();
    c.show("records read");
    ticks(250);
    EXPECT_EQ(out_.text(), "\n      0 records read\r    100 records read\r    200 records read");
    out_.clear();
    c.show("+records sorted");  // the same line, counted from 0
    ticks(100);
    c.show("-record sort complete.");  // the same line, the count goes on
    ticks(5);
    c.finish();
    EXPECT_EQ(out_.text(),
              "\r      0 records sorted\r    100 records sorted\r    100 record sort complete.\r    105 record sort complete.");
    EXPECT_EQ(c.count(), 105u);
    // A shorter text drawn over a longer one leaves no tail behind.
    out_.clear();
    c.show("one long text of progress");
    c.show("+short");
    EXPECT_EQ(out_.text(), "\n      0 one long text of progress\r      0 short" + std::string(20, ' '));
}

TEST_F(RecordCounterTest, ShowsNothingWithoutTalkOrConsole) {
    for (int off = 0; off < 2; ++off) {
        settings().talk = off != 0;
        out_.set_active(off == 0);  // the console stream is active with CONSOLE ON
        out_.clear();
        record_counter().show("records read");
        ticks(300);
        record_counter().finish();
        EXPECT_EQ(out_.text(), "");
        EXPECT_FALSE(record_counter().showing());
    }
}

// Plain mode cannot redraw a line: each line is written once, as it stands
// when a new line replaces it or the display ends.
TEST_F(RecordCounterTest, PlainModeWritesEachLineOnceWithItsFinalCount) {
    screen_state().console_mode = ConsoleMode::Plain;
    settings().odometer = 1;
    RecordCounter& c = record_counter();
    c.show("records copied");
    ticks(40);
    c.show("records read");
    ticks(1000);
    c.show("+records sorted");
    ticks(1000);
    EXPECT_EQ(out_.text(), "\n     40 records copied");
    c.show("-record sort complete.");
    c.finish();
    EXPECT_EQ(out_.text(), "\n     40 records copied\n   1000 record sort complete.");
}

}  // namespace
