// The keyboard input of the system: one pipeline with the type-ahead
// buffer, fed by the active key source.
//
// Sources:
//  - TerminalSource: the bytes of the terminal (standard input), decoded by
//    the KeyDecoder; keys and mouse reports.
//  - PlainSource: standard input that is not a terminal (a pipe or a file).
//    read_line() gives the next command line; keys that the type-ahead
//    lacks come from the next bytes; end of input is reported distinctly.
//  - ScriptSource: a key script in the key-label notation
//    ("DIR{ENTER}{F10}{CTRL+W}") for headless runs; its keys are handed out
//    only when the system waits for a key, never to a poll between program
//    lines, and once it is exhausted wait_key() returns kKeyNone.
//
// The type-ahead holds at most TYPEAHEAD keys (0 to 32000, default 20).
// Keys typed while the system is busy stay with the source (the terminal
// keeps them) until the type-ahead has room; keys stuffed by KEYBOARD or
// push_key() beyond its size are dropped. With a size of 0 nothing is held:
// poll_key() reads the source directly and KEYBOARD puts nothing in.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keydecoder.h"
#include "platform/keys.h"

namespace tarnic::platform {

// The result of reading one line of input.
struct LineResult {
    enum class Status { Line, EndOfInput };
    Status status = Status::Line;
    std::string text;        // code page 437, without the line end
    bool truncated = false;  // the line was longer than asked for; the rest was dropped
};

class KeySource {
public:
    virtual ~KeySource() = default;
    // The next event, waiting up to timeout_ms (0: do not wait, -1: as long
    // as it takes). Nothing on a timeout, at the end of input, or when the
    // wait was cut short (a resize).
    virtual std::optional<InputEvent> next_event(int timeout_ms) = 0;
    // No more events will ever come.
    virtual bool at_end() const { return false; }
    // Events are taken only by wait_key(), not by polls (key scripts).
    virtual bool only_when_waiting() const { return false; }
    // Drops what the device holds (CLEAR TYPEAHEAD).
    virtual void flush() {}
    // The next line of the input stream, when the source is line-based;
    // nothing otherwise. Sets `at_end` when no line is left.
    virtual std::optional<LineResult> read_raw_line(size_t max) { return std::nullopt; }
};

class TerminalSource : public KeySource {
public:
    // fd: the terminal's input; erase_byte: what its Backspace sends;
    // wake_fd: a descriptor that wakes a wait early (the backend's resize
    // pipe), or -1.
    TerminalSource(int fd, uint8_t erase_byte = 0x7F, int wake_fd = -1, int escape_timeout_ms = 50);
    std::optional<InputEvent> next_event(int timeout_ms) override;
    bool at_end() const override { return eof_ && decoder_.empty(); }
    void flush() override;
    KeyDecoder& decoder() { return decoder_; }

private:
    int fd_, wake_fd_;
    KeyDecoder decoder_;
    bool eof_ = false;
};

class PlainSource : public KeySource {
public:
    explicit PlainSource(int fd);              // reads the descriptor
    explicit PlainSource(std::istream& in);    // reads a stream (tests)
    std::optional<InputEvent> next_event(int timeout_ms) override;
    bool at_end() const override { return eof_ && pending_.empty(); }
    // Standard input is read only when the system waits for input, so that
    // the lines after the current one stay lines.
    bool only_when_waiting() const override { return true; }
    std::optional<LineResult> read_raw_line(size_t max) override;

private:
    // Next byte: 0-255, -1 after the timeout, -2 at the end of input.
    int get_byte(int timeout_ms);
    int fd_ = -1;
    std::istream* in_ = nullptr;
    std::string pending_;  // bytes read but not used yet
    bool eof_ = false;
    bool skip_lf_ = false;  // a CR was taken as Enter: a following LF is part of it
};

class ScriptSource : public KeySource {
public:
    explicit ScriptSource(std::vector<KeyCode> keys);
    // Parses a script in the key-label notation; throws
    // std::invalid_argument naming the fault of a malformed script. The
    // macro pauses have no meaning here and are left out.
    static std::unique_ptr<ScriptSource> from_labels(std::string_view script);
    std::optional<InputEvent> next_event(int timeout_ms) override;
    bool at_end() const override { return next_ >= keys_.size(); }
    bool only_when_waiting() const override { return true; }
    void append(const std::vector<KeyCode>& keys) { keys_.insert(keys_.end(), keys.begin(), keys.end()); }
    size_t remaining() const { return keys_.size() - next_; }

private:
    std::vector<KeyCode> keys_;
    size_t next_ = 0;
};

// Mouse position and buttons now, as the last report left them.
struct MouseState {
    int row = 0, col = 0;
    uint8_t buttons = 0;  // MouseEvent::Left | Right | Middle held
};

class InputPipeline {
public:
    explicit InputPipeline(int typeahead = 20);

    void set_source(std::unique_ptr<KeySource> source);
    KeySource* source() const { return source_.get(); }

    // TYPEAHEAD: 0 to 32000 (clamped); a smaller size drops the newest keys
    // that no longer fit.
    void set_typeahead(int size);
    int typeahead() const { return capacity_; }
    size_t pending() const { return buffer_.size(); }

    // Puts a key at the end of the type-ahead; false (and nothing put) when
    // it is full.
    bool push_key(KeyCode key);
    // Puts keys in order while there is room; returns how many went in.
    size_t stuff_keys(const std::vector<KeyCode>& keys);
    // KEYBOARD text [PLAIN]: one key per character up to the first zero
    // byte; 1-26 other than 9, 10 and 13 become Ctrl+letter (2000h + c);
    // with plain every key also gets 8000h. Returns how many went in.
    size_t stuff_text(std::string_view text, bool plain = false);
    // CLEAR TYPEAHEAD: empties the buffer and what the device holds.
    void clear_typeahead();

    // Moves the keys waiting at the source into the type-ahead, as far as
    // it has room (between start-up steps and program lines).
    void collect();
    // The next key without waiting, or kKeyNone.
    KeyCode poll_key();
    // The next key without taking it, or kKeyNone.
    KeyCode peek_key();
    // Takes the first Escape or Ctrl+C that waits, wherever it stands: in
    // the type-ahead behind other keys, or at the source behind a full
    // type-ahead (the keys read past it to find one are held, in order,
    // until the type-ahead has room for them). The other keys keep their
    // order. True when one was taken (LASTKEY() gives it).
    bool take_break_key();
    // Waits for a key: timeout in clock ticks, -1 for no limit. kKeyNone
    // after the timeout or at the end of input (end_of_input() tells).
    KeyCode wait_key(int64_t timeout_ticks = -1);
    // True once the source has no more input (plain mode at end of file, a
    // finished key script), or once the system was asked to end
    // (platform/signals.h), which ends every wait: the caller acts as on
    // QUIT.
    bool end_of_input() const { return end_of_input_; }

    // One line of input: in plain mode the type-ahead's keys up to an Enter,
    // then the next line of standard input; elsewhere the keys typed up to
    // Enter (Backspace edits, other keys are ignored). At most max bytes are
    // kept.
    LineResult read_line(size_t max = 1024);

    // The last key handed out by poll_key(), wait_key() or read_line()
    // (LASTKEY()), kKeyNone before the first.
    KeyCode last_key() const { return last_key_; }

    // The mouse event that came with the last mouse key handed out.
    const MouseEvent& last_mouse() const { return last_mouse_; }
    const MouseState& mouse_state() const { return mouse_; }

    // Called while wait_key() waits (at least every quarter second and after
    // a resize woke the wait): repaints, the clock.
    void set_idle_hook(std::function<void()> hook) { idle_hook_ = std::move(hook); }
    // Called when wait_key() is about to wait for the source (no key typed
    // ahead): what was written so far is shown before the system waits.
    void set_wait_hook(std::function<void()> hook) { wait_hook_ = std::move(hook); }
    // Called each time a key is handed out (a wait window shown without
    // waiting goes away at the next key).
    void set_key_hook(std::function<void()> hook) { key_hook_ = std::move(hook); }

private:
    struct Entry {
        KeyCode key;
        std::optional<MouseEvent> mouse;
    };
    // Takes one event from the source; returns the entry for a key.
    std::optional<Entry> take_event(int timeout_ms);
    void track_mouse(const MouseEvent& m);
    KeyCode hand_out(const Entry& e);

    // Moves held keys into the type-ahead as far as it has room.
    void refill();
    // Takes the first key of the type-ahead, else of the held keys.
    std::optional<Entry> take_typed();
    static constexpr size_t kMaxHeld = 256;

    std::unique_ptr<KeySource> source_;
    std::deque<Entry> buffer_;
    std::deque<Entry> held_;  // read from the source past a full type-ahead
    int capacity_;
    bool end_of_input_ = false;
    MouseEvent last_mouse_;
    MouseState mouse_;
    KeyCode last_key_ = kKeyNone;
    std::function<void()> idle_hook_;
    std::function<void()> wait_hook_;
    std::function<void()> key_hook_;
};

// The one input pipeline of the running system.
InputPipeline& input();

}  // namespace tarnic::platform
