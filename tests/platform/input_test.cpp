#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/input.h"
#include "platform/clock.h"

using namespace tarnic::platform;
using namespace tarnic;

namespace {

// A source with keys waiting at once, like a terminal with keys typed ahead.
class QueueSource : public KeySource {
public:
    explicit QueueSource(std::vector<InputEvent> events) : events_(std::move(events)) {}
    std::optional<InputEvent> next_event(int) override {
        if (next_ >= events_.size()) return std::nullopt;
        return events_[next_++];
    }
    void flush() override { next_ = events_.size(); }
    size_t left() const { return events_.size() - next_; }

private:
    std::vector<InputEvent> events_;
    size_t next_ = 0;
};

std::vector<InputEvent> keys_of(std::string_view text) {
    std::vector<InputEvent> v;
    for (char c : text) v.push_back(InputEvent{static_cast<KeyCode>(static_cast<uint8_t>(c)), false, {}});
    return v;
}

// A pipe whose read end feeds a source; closed on destruction.
struct Pipe {
    int fd[2];
    Pipe() { EXPECT_EQ(pipe(fd), 0); }
    ~Pipe() {
        close(fd[0]);
        if (fd[1] >= 0) close(fd[1]);
    }
    void write_bytes(std::string_view s) { ASSERT_EQ(write(fd[1], s.data(), s.size()), static_cast<ssize_t>(s.size())); }
    void close_write() {
        close(fd[1]);
        fd[1] = -1;
    }
};

}  // namespace

TEST(TypeAhead, HoldsAtMostItsSize) {
    InputPipeline in(3);
    EXPECT_TRUE(in.push_key('a'));
    EXPECT_EQ(in.stuff_keys({'b', 'c', 'd', 'e'}), 2u);
    EXPECT_FALSE(in.push_key('f'));
    EXPECT_EQ(in.pending(), 3u);
    EXPECT_EQ(in.peek_key(), 'a');
    EXPECT_EQ(in.poll_key(), 'a');
    EXPECT_EQ(in.poll_key(), 'b');
    EXPECT_EQ(in.wait_key(0), 'c');
    EXPECT_EQ(in.poll_key(), kKeyNone);

    // Keys waiting at the source are collected only as far as there is room;
    // the rest stay there, in order.
    auto src = std::make_unique<QueueSource>(keys_of("12345"));
    QueueSource* q = src.get();
    in.set_source(std::move(src));
    in.collect();
    EXPECT_EQ(in.pending(), 3u);
    EXPECT_EQ(q->left(), 2u);
    std::string got;
    while (KeyCode k = in.poll_key()) got += static_cast<char>(k);
    EXPECT_EQ(got, "12345");

    // Shrinking keeps the oldest keys; 0 holds nothing.
    in.set_source(nullptr);
    in.stuff_keys({'x', 'y', 'z'});
    in.set_typeahead(1);
    EXPECT_EQ(in.pending(), 1u);
    EXPECT_EQ(in.poll_key(), 'x');
    in.set_typeahead(0);
    EXPECT_FALSE(in.push_key('q'));
    EXPECT_EQ(in.stuff_text("abc"), 0u);
    in.set_typeahead(40000);
    EXPECT_EQ(in.typeahead(), 32000);
}

// The break key is found anywhere: in the type-ahead behind other keys, or
// at the source behind a full type-ahead; every other key keeps its place.
TEST(TypeAhead, BreakKeysAreTakenWhereverTheyWait) {
    constexpr KeyCode kCtrlC = ctrl_letter('C');
    struct Case {
        int size;
        std::string keys;  // \x03 stands for Ctrl+C
        KeyCode taken;     // kKeyNone: nothing taken
        std::string rest;
    } cases[] = {
        {20, "ab\x1b" "c", kKeyEsc, "abc"},
        {20, "xy\x03" "z", kCtrlC, "xyz"},
        {3, "abcde\x1b" "fg", kKeyEsc, "abcdefg"},  // behind a full type-ahead
        {0, "ab\x1b", kKeyEsc, "ab"},
        {3, "abcdefg", kKeyNone, "abcdefg"},
        {20, "a\x1b\x03", kKeyEsc, "a\x03"},  // only the first is taken
    };
    for (const Case& c : cases) {
        InputPipeline in(c.size);
        std::vector<InputEvent> events = keys_of(c.keys);
        for (InputEvent& e : events)
            if (e.key == 3) e.key = kCtrlC;
        in.set_source(std::make_unique<QueueSource>(events));
        EXPECT_EQ(in.take_break_key(), c.taken != kKeyNone) << c.keys;
        EXPECT_EQ(in.last_key(), c.taken) << c.keys;
        EXPECT_LE(in.pending(), static_cast<size_t>(c.size));
        std::string rest;
        while (KeyCode k = in.poll_key()) rest += static_cast<char>(k);
        EXPECT_EQ(rest, c.rest) << c.keys;
    }
}

TEST(TypeAhead, ZeroSizeStillReadsTheSourceDirectly) {
    InputPipeline in(0);
    in.set_source(std::make_unique<QueueSource>(keys_of("ab")));
    in.collect();
    EXPECT_EQ(in.pending(), 0u);
    EXPECT_EQ(in.poll_key(), 'a');
    EXPECT_EQ(in.wait_key(0), 'b');
}

TEST(TypeAhead, KeyboardTextAndClear) {
    InputPipeline in(20);
    EXPECT_EQ(in.stuff_text(std::string("A\x01\t\r\n\x1a" "B\0C", 9)), 7u);  // up to the zero byte
    std::vector<KeyCode> got;
    while (KeyCode k = in.poll_key()) got.push_back(k);
    EXPECT_EQ(got, (std::vector<KeyCode>{'A', 0x2001, 9, 13, 10, 0x201A, 'B'}));
    EXPECT_EQ(in.stuff_text("x\x02", true), 2u);
    EXPECT_EQ(in.poll_key(), 0x8000 | 'x');
    EXPECT_EQ(in.poll_key(), 0xA002);

    auto src = std::make_unique<QueueSource>(keys_of("zz"));
    QueueSource* q = src.get();
    in.set_source(std::move(src));
    in.stuff_text("abc");
    in.clear_typeahead();
    EXPECT_EQ(in.pending(), 0u);
    EXPECT_EQ(q->left(), 0u);  // the device's keys went too
    EXPECT_EQ(in.poll_key(), kKeyNone);
}

TEST(TypeAhead, MouseKeysCarryTheirEvent) {
    InputEvent press{kKeyLeftMouse, true, {MouseEvent::Kind::Press, 3, 7, MouseEvent::Left, 0}};
    InputEvent drag{kKeyNone, true, {MouseEvent::Kind::Move, 4, 9, MouseEvent::Left, 0}};
    InputEvent release{kKeyNone, true, {MouseEvent::Kind::Release, 4, 9, MouseEvent::Left, 0}};
    InputPipeline in(20);
    in.set_source(std::make_unique<QueueSource>(std::vector<InputEvent>{press, drag, keys_of("k")[0], release}));
    EXPECT_EQ(in.wait_key(0), kKeyLeftMouse);
    EXPECT_EQ(in.last_mouse().row, 3);
    EXPECT_EQ(in.last_mouse().col, 7);
    EXPECT_EQ(in.mouse_state().buttons, MouseEvent::Left);
    EXPECT_EQ(in.wait_key(0), 'k');  // the drag passed on the way
    EXPECT_EQ(in.mouse_state().row, 4);
    EXPECT_EQ(in.mouse_state().buttons, MouseEvent::Left);
    EXPECT_EQ(in.wait_key(0), kKeyNone);
    EXPECT_EQ(in.mouse_state().buttons, 0);
    EXPECT_EQ(in.last_mouse().col, 7);  // still the press
}

TEST(ScriptSource, KeysOnlyWhenTheSystemWaits) {
    InputPipeline in(20);
    in.set_source(ScriptSource::from_labels("DIR{ENTER}{F10}{PAUSE 2}{CTRL+W}"));
    EXPECT_EQ(in.poll_key(), kKeyNone);  // a poll between program lines sees nothing
    in.push_key('X');
    EXPECT_EQ(in.poll_key(), 'X');
    LineResult line = in.read_line();
    EXPECT_EQ(line.status, LineResult::Status::Line);
    EXPECT_EQ(line.text, "DIR");
    EXPECT_EQ(in.wait_key(), kKeyF10);
    EXPECT_EQ(in.wait_key(), 0x2017);
    EXPECT_FALSE(in.end_of_input());
    EXPECT_EQ(in.wait_key(), kKeyNone);  // exhausted: no wait, no key
    EXPECT_TRUE(in.end_of_input());
    EXPECT_EQ(in.read_line().status, LineResult::Status::EndOfInput);
    EXPECT_THROW(ScriptSource::from_labels("{NOSUCH}"), std::invalid_argument);
    try {
        ScriptSource::from_labels("A{F1");
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Mismatched braces");
    }
}

TEST(PlainSource, LinesAndKeysFromAStream) {
    std::istringstream text("USE parts\r\nLIST ALL\nyn\x1b\x03\x7f\n\xc3\xa9t\xc3\xa9\nlast");
    InputPipeline in(20);
    in.set_source(std::make_unique<PlainSource>(text));
    EXPECT_EQ(in.poll_key(), kKeyNone);  // standard input is not read by polls
    LineResult l = in.read_line();
    EXPECT_EQ(l.text, "USE parts");
    in.stuff_text("DISP");  // typed ahead by KEYBOARD: comes first, then the line
    EXPECT_EQ(in.read_line().text, "DISPLIST ALL");
    // keys the type-ahead lacks come from the next bytes
    std::vector<KeyCode> keys;
    for (int i = 0; i < 6; ++i) keys.push_back(in.wait_key());
    EXPECT_EQ(keys, (std::vector<KeyCode>{'y', 'n', kKeyEsc, 0x2003, kKeyBackspace, kKeyEnter}));
    EXPECT_EQ(in.read_line().text, "\x82t\x82");  // UTF-8 into code page 437
    l = in.read_line(3);
    EXPECT_EQ(l.text, "las");  // the last line has no line end; cut to the size asked
    EXPECT_TRUE(l.truncated);
    EXPECT_FALSE(in.end_of_input());
    EXPECT_EQ(in.read_line().status, LineResult::Status::EndOfInput);
    EXPECT_TRUE(in.end_of_input());
    EXPECT_EQ(in.wait_key(), kKeyNone);
}

TEST(PlainSource, CrAsEnterSwallowsItsLineFeed) {
    std::istringstream text("a\r\nb\rc\n");
    InputPipeline in(20);
    in.set_source(std::make_unique<PlainSource>(text));
    std::vector<KeyCode> keys;
    for (int i = 0; i < 6; ++i) keys.push_back(in.wait_key());
    EXPECT_EQ(keys, (std::vector<KeyCode>{'a', kKeyEnter, 'b', kKeyEnter, 'c', kKeyEnter}));
    EXPECT_EQ(in.wait_key(), kKeyNone);
    EXPECT_TRUE(in.end_of_input());
}

TEST(PlainSource, ReadsAPipeAndTimesOut) {
    Pipe p;
    InputPipeline in(20);
    in.set_source(std::make_unique<PlainSource>(p.fd[0]));
    p.write_bytes("QUIT\n");
    EXPECT_EQ(in.read_line().text, "QUIT");
    const int64_t t0 = (platform::clock_source().monotonic_ns() / 1000000);
    EXPECT_EQ(in.wait_key(2), kKeyNone);  // two ticks, about 110 ms, nothing typed
    EXPECT_GE((platform::clock_source().monotonic_ns() / 1000000) - t0, 100);
    EXPECT_FALSE(in.end_of_input());
    p.close_write();
    EXPECT_EQ(in.read_line().status, LineResult::Status::EndOfInput);
}

TEST(TerminalSource, DecodesAPipeWithTheEscapeTimeout) {
    Pipe p;
    InputPipeline in(20);
    in.set_source(std::make_unique<TerminalSource>(p.fd[0], 0x7F, -1, 40));
    p.write_bytes("\x1b[1;5P");
    EXPECT_EQ(in.wait_key(5), 0x215E);
    // A lone Escape is handed out once the timeout has passed ...
    p.write_bytes("\x1b");
    const int64_t t0 = (platform::clock_source().monotonic_ns() / 1000000);
    EXPECT_EQ(in.wait_key(20), kKeyEsc);
    EXPECT_GE((platform::clock_source().monotonic_ns() / 1000000) - t0, 35);
    // ... while a sequence cut by the pipe is joined when its rest comes in
    // time.
    p.write_bytes("\x1b[");
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        p.write_bytes("21~");
    });
    EXPECT_EQ(in.wait_key(20), kKeyF10);
    late.join();
    // Keys typed while the system is busy are collected between lines.
    p.write_bytes("\x03x");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(in.poll_key(), 0x2003);
    EXPECT_EQ(in.poll_key(), 'x');
    p.close_write();
    EXPECT_EQ(in.wait_key(), kKeyNone);
    EXPECT_TRUE(in.end_of_input());
}
