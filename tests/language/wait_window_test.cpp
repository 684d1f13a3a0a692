// WAIT ... WINDOW on a headless screen: the window's place, colours and
// removal, NOWAIT, TIMEOUT, moving it with Ctrl+F7 and the mouse.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "platform/backends.h"
#include "platform/clock.h"
#include "language/prompted_input.h"
#include "program_fixture.h"
#include "startup/console.h"
#include "ui/windows.h"

namespace tarnic::test {
namespace {

using expr::Value;
using platform::InputEvent;
using platform::MouseEvent;

// Hands out events in order and records the screen as it stood when each
// key was taken. An empty event is a pause: nothing comes within that
// call's timeout.
// With `hold`, the source never ends (nothing more comes, ever).
class ScreenSource : public platform::KeySource {
public:
    explicit ScreenSource(std::vector<std::string>& shots) : shots_(shots) {}
    std::vector<std::optional<InputEvent>> events;
    bool hold = false;

    std::optional<InputEvent> next_event(int timeout_ms) override {
        if (next_ >= events.size()) {
            if (hold) std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp(timeout_ms, 0, 10)));
            return std::nullopt;
        }
        std::optional<InputEvent> e = events[next_++];
        if (!e) std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp(timeout_ms, 0, 100)));
        if (e && e->key != kKeyNone) shots_.push_back(screen_text());
        return e;
    }
    bool at_end() const override { return !hold && next_ >= events.size(); }
    bool only_when_waiting() const override { return true; }
    std::size_t left() const { return events.size() - next_; }

    // The characters of the screen (code page 437), one line per row.
    static std::string screen_text() {
        auto* b = dynamic_cast<platform::HeadlessBackend*>(console_backend());
        if (!b) return {};
        const platform::VideoBuffer& v = b->screen();
        std::string out;
        for (int r = 0; r < v.rows(); ++r) {
            for (int c = 0; c < v.cols(); ++c) out += char(v.at(r, c).ch);
            out += '\n';
        }
        return out;
    }

private:
    std::vector<std::string>& shots_;
    std::size_t next_ = 0;
};

InputEvent key(KeyCode k) { return InputEvent{k, false, {}}; }
InputEvent mouse(MouseEvent::Kind kind, int row, int col, KeyCode k = kKeyNone) {
    MouseEvent m;
    m.kind = kind;
    m.row = row;
    m.col = col;
    m.button = MouseEvent::Left;
    return InputEvent{k, true, m};
}

class WaitWindow : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        console_open(ConsoleMode::Headless, 25, 80, "");
        auto s = std::make_unique<ScreenSource>(shots_);
        source_ = s.get();
        platform::input().set_source(std::move(s));
    }
    void TearDown() override {
        console_close();
        ProgramTest::TearDown();
    }
    Value get(const char* name) {
        Value v;
        vars::variables().read(vars::names().intern(name), v);
        return v;
    }
    // The row of a screen dump (every cell kept).
    static std::string row(const std::string& dump, int r) {
        std::size_t pos = 0;
        for (int i = 0; i < r; ++i) pos = dump.find('\n', pos) + 1;
        return dump.substr(pos, dump.find('\n', pos) - pos);
    }
    // Where `text` stands on the screen: {row, column}, or {-1, -1}.
    static std::pair<int, int> find(const std::string& dump, const std::string& text) {
        for (int r = 0; r < 25; ++r) {
            std::string line = row(dump, r);
            if (std::size_t c = line.find(text); c != std::string::npos) return {r, int(c)};
        }
        return {-1, -1};
    }
    uint8_t attr_at(int r, int c) {
        auto* b = dynamic_cast<platform::HeadlessBackend*>(console_backend());
        return b->screen().at(r, c).attr;
    }

    std::vector<std::string> shots_;
    ScreenSource* source_ = nullptr;
};

TEST_F(WaitWindow, ShowsThePromptTopRightInDialogColoursAndGoesAway) {
    source_->events = {key('q')};
    run("PUBLIC k\nWAIT 'Saving the file' WINDOW TO k\n");
    ASSERT_EQ(shots_.size(), 1u);
    const std::string& during = shots_[0];
    // One text line: the frame on rows 1 and 3, the text on row 2 with a
    // blank on each side, the right edge two columns from the screen's
    // (the shadow's room).
    EXPECT_EQ(find(during, "Saving the file"), (std::pair<int, int>{2, 61})) << during;
    std::string r2 = row(during, 2);
    EXPECT_EQ(r2.substr(60, 17), " Saving the file ");
    EXPECT_NE(row(during, 1).substr(59, 19).find_first_not_of(' '), std::string::npos);  // frame
    EXPECT_EQ(row(during, 0).substr(59), std::string(21, ' '));
    uint8_t text_attr = console_windows()->colors().scheme(5)[0];
    // Afterwards: the window is gone, nothing went to the output, and the
    // key's character was stored without being echoed.
    std::string after = ScreenSource::screen_text();
    EXPECT_EQ(find(after, "Saving the file").first, -1) << after;
    EXPECT_EQ(get("K").text(), "q");
    EXPECT_EQ(out_.text().find("Saving"), std::string::npos);
    EXPECT_EQ(out_.text().find('q'), std::string::npos);
    // Colours: shown again without waiting, the text cells carry the dialog
    // scheme's first pair.
    run("WAIT 'Saving the file' WINDOW NOWAIT\n", "t2");
    EXPECT_EQ(attr_at(2, 61), text_attr);
}

TEST_F(WaitWindow, LongPromptsWrapAndLinesBreakAtCarriageReturns) {
    EXPECT_EQ(interp::wait_window_lines("one two three four", 9, 10),
              (std::vector<std::string>{"one two", "three", "four"}));
    EXPECT_EQ(interp::wait_window_lines("a\rb\r\nc\n", 9, 10), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(interp::wait_window_lines("abcdefghijk", 4, 2), (std::vector<std::string>{"abcd", "efgh"}));
    source_->events = {key('x')};
    vars::variables().assign(vars::names().intern("P"), Value::string("first line\rsecond"));
    run("WAIT p WINDOW\n");
    ASSERT_EQ(shots_.size(), 1u);
    auto first = find(shots_[0], "first line");
    auto second = find(shots_[0], "second");
    EXPECT_EQ(first.first, 2);
    EXPECT_EQ(second, (std::pair<int, int>{3, first.second}));
}

TEST_F(WaitWindow, NowaitLeavesTheWindowUntilTheNextKeyOrWaitClear) {
    source_->events = {key('a')};
    run("PUBLIC k\nk = 'unset'\nWAIT 'Working' WINDOW NOWAIT TO k\n");
    EXPECT_EQ(get("K").text(), "");  // ended at once with Enter
    EXPECT_EQ(source_->left(), 1u);  // no key was read
    EXPECT_NE(find(ScreenSource::screen_text(), "Working").first, -1);
    // The next key taken removes it.
    EXPECT_EQ(platform::input().wait_key(), 'a');
    EXPECT_EQ(find(ScreenSource::screen_text(), "Working").first, -1);
    // WAIT CLEAR removes it too, without waiting for a key.
    source_->events.push_back(key('b'));
    run("WAIT 'Again' WINDOW NOWAIT\n", "t2");
    EXPECT_NE(find(ScreenSource::screen_text(), "Again").first, -1);
    run("WAIT CLEAR\n", "t3");
    EXPECT_EQ(find(ScreenSource::screen_text(), "Again").first, -1);
    EXPECT_EQ(source_->left(), 1u);
    // An empty prompt shows no window at all.
    std::string before = ScreenSource::screen_text();
    run("WAIT '' WINDOW NOWAIT\n", "t4");
    EXPECT_EQ(ScreenSource::screen_text(), before);
}

TEST_F(WaitWindow, TimeoutEndsTheWaitWithNoKeyAndRemovesTheWindow) {
    source_->hold = true;
    uint32_t start = platform::ticks();
    run("PUBLIC k\nk = 'unset'\nWAIT 'Soon' WINDOW TO k TIMEOUT 0.3\n");
    uint32_t spent = platform::ticks() - start;
    EXPECT_EQ(get("K").text(), "");
    EXPECT_GE(spent, 4u);  // 0.3 s is 5 ticks, give or take one
    EXPECT_LE(spent, 40u);
    EXPECT_EQ(find(ScreenSource::screen_text(), "Soon").first, -1);
}

TEST_F(WaitWindow, CtrlF7AndTheMouseMoveTheWindowWithoutEndingTheWait) {
    // Two rows down, one column left, Enter ends the move; then Up five
    // times stops at the top of the screen.
    source_->events = {key(0x2164), key(kKeyDown), key(kKeyDown), key(kKeyLeft), key(kKeyEnter), key('z')};
    run("PUBLIC k\nWAIT 'Drag me' WINDOW TO k\n");
    ASSERT_EQ(shots_.size(), 6u);
    auto at = find(shots_[0], "Drag me");
    EXPECT_EQ(at.first, 2);
    EXPECT_EQ(find(shots_[5], "Drag me"), (std::pair<int, int>{at.first + 2, at.second - 1}));
    EXPECT_EQ(get("K").text(), "z");

    shots_.clear();
    source_->events.clear();
    source_ = nullptr;
    auto s = std::make_unique<ScreenSource>(shots_);
    s->events = {key(0x164), key(kKeyUp), key(kKeyUp), key(kKeyUp), key(kKeyUp), key(kKeyEsc), key('y')};
    source_ = s.get();
    platform::input().set_source(std::move(s));
    run("PUBLIC k\nWAIT 'Drag me' WINDOW TO k\n", "t2");
    ASSERT_EQ(shots_.size(), 7u);
    EXPECT_EQ(find(shots_[6], "Drag me").first, 1);  // the frame on row 0
    EXPECT_EQ(get("K").text(), "y");

    // A press on the frame drags the window; a press elsewhere ends the
    // wait (with Enter: no character) once the button is released.
    shots_.clear();
    auto m = std::make_unique<ScreenSource>(shots_);
    int frame_row = 1, frame_col = at.second - 2;
    m->events = {mouse(MouseEvent::Kind::Press, frame_row, frame_col, kKeyLeftMouse),
                 mouse(MouseEvent::Kind::Move, frame_row + 4, frame_col - 3), std::nullopt,
                 mouse(MouseEvent::Kind::Release, frame_row + 4, frame_col - 3), std::nullopt,
                 key('m'),
                 mouse(MouseEvent::Kind::Press, 20, 5, kKeyLeftMouse),
                 mouse(MouseEvent::Kind::Release, 20, 5), std::nullopt,
                 key('n')};
    source_ = m.get();
    platform::input().set_source(std::move(m));
    run("PUBLIC k, j\nWAIT 'Drag me' WINDOW TO k\nj = 'unset'\nWAIT 'Click' WINDOW TO j\n", "t3");
    ASSERT_GE(shots_.size(), 2u);
    EXPECT_EQ(find(shots_[1], "Drag me"), (std::pair<int, int>{at.first + 4, at.second - 3})) << shots_[1];
    EXPECT_EQ(get("K").text(), "m");
    EXPECT_EQ(get("J").text(), "");
    EXPECT_EQ(source_->left(), 1u);  // 'n' is still to come
}

}  // namespace
}  // namespace tarnic::test
