/*
 * Turns bytes from a terminal, a plain stream or a ready script into key codes, and hands them to
 * the program one key or one line at a time. The sources share one interface, next_event(), and
 * InputPipeline pulls from whichever is set. Keys pass from the source into the type-ahead
 * buffer_, or into held_ when a search for a break key reads beyond a full buffer, and leave in
 * that order: buffer_, held_, source. Delivery of a key goes through hand_out(), which records it
 * and runs the key hook; lines read raw from a source bypass that.
 */
#include "platform/input.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "platform/cp437.h"
#include "platform/keylabels.h"
#include "platform/clock.h"
#include "platform/signals.h"
#include "platform/state.h"

namespace tarnic::platform {

namespace {
// Milliseconds of the monotonic clock, and clock ticks as milliseconds.
int64_t monotonic_ms() { return clock_source().monotonic_ns() / 1000000; }
// The limit is applied before the narrowing cast, so a huge tick count becomes the longest wait
// instead of wrapping to a short one.
int64_t ticks_to_ms(int64_t ticks) {
    return ns_of_ticks(static_cast<uint32_t>(std::min(ticks, kMaxWaitTicks))) / 1000000;
}
}  // namespace


// ---------------------------------------------------------------- terminal

TerminalSource::TerminalSource(int fd, uint8_t erase_byte, int wake_fd, int escape_timeout_ms)
    : fd_(fd), wake_fd_(wake_fd), decoder_(DecoderOptions{erase_byte, true}, escape_timeout_ms) {}

// Events already decoded are returned before the descriptor is polled. An empty result does not
// always mean that the time is up: a signal, the wake descriptor and the end of input give one as
// well, so callers must check their own deadline.
std::optional<InputEvent> TerminalSource::next_event(int timeout_ms) {
    const int64_t start = monotonic_ms();
    for (;;) {
        const int64_t now = monotonic_ms();
        if (auto ev = decoder_.next(now)) return ev;
        if (eof_) {
            // Nothing more will come: take the tail as it stands.
            return decoder_.empty() ? std::nullopt : decoder_.next(now + decoder_.escape_timeout() + 1);
        }
        int wait = timeout_ms;
        if (timeout_ms > 0) wait = static_cast<int>(std::max<int64_t>(0, start + timeout_ms - now));
        const int flush = decoder_.ms_until_flush(now);
        // The wait is cut to the moment when an unfinished sequence falls due, even if the caller
        // waits without limit. With a timeout of 250 and a flush due in 40, poll waits 40 ms, the
        // decoder is asked again, and the loop goes on with about 210 ms left.
        if (flush >= 0 && timeout_ms != 0) wait = wait < 0 ? flush : std::min(wait, flush);
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
        const int r = poll(fds, wake_fd_ >= 0 ? 2 : 1, wait);
        if (r < 0) {
            if (errno == EINTR) return std::nullopt;  // a signal (resize): let the caller look
            eof_ = true;
            continue;
        }
        if (r > 0 && wake_fd_ >= 0 && (fds[1].revents & POLLIN)) {
            char buf[64];
            // Empties the wake descriptor so that one wake-up ends one wait. The loop runs until a
            // read yields nothing, so the descriptor must be non-blocking.
            while (read(wake_fd_, buf, sizeof buf) > 0) {
            }
            return std::nullopt;
        }
        if (r > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            char buf[512];
            const ssize_t n = read(fd_, buf, sizeof buf);
            if (n > 0) {
                decoder_.feed(std::string_view(buf, static_cast<size_t>(n)), monotonic_ms());
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                eof_ = true;
            }
            continue;
        }
        // Timed out: an incomplete tail may now be due.
        if (auto ev = decoder_.next(monotonic_ms())) return ev;
        if (timeout_ms >= 0 && monotonic_ms() - start >= timeout_ms) return std::nullopt;
        if (timeout_ms == 0) return std::nullopt;
    }
}

// Drops both the bytes the decoder holds and those the terminal driver has queued but nobody has
// read.
void TerminalSource::flush() {
    decoder_.clear();
    if (isatty(fd_)) tcflush(fd_, TCIFLUSH);
}

// ------------------------------------------------------------------ plain

PlainSource::PlainSource(int fd) : fd_(fd) {}
PlainSource::PlainSource(std::istream& in) : in_(&in) {}

// Returns a byte (0 to 255), -1 when none came in time or a signal interrupted, or -2 at the end
// of input. Bytes in pending_ are served before eof_ is looked at, so one that was put back is not
// lost at the end. A stream source ignores the timeout, since get() blocks.
int PlainSource::get_byte(int timeout_ms) {
    for (;;) {
        int b;
        if (!pending_.empty()) {
            b = static_cast<uint8_t>(pending_.front());
            pending_.erase(0, 1);
        } else if (eof_) {
            return -2;
        } else if (in_) {
            const int c = in_->get();
            if (c == std::char_traits<char>::eof()) {
                eof_ = true;
                return -2;
            }
            b = static_cast<uint8_t>(c);
        } else {
            pollfd p{fd_, POLLIN, 0};
            const int r = poll(&p, 1, timeout_ms);
            if (r == 0) return -1;
            if (r < 0) {
                if (errno == EINTR) return -1;
                eof_ = true;
                return -2;
            }
            char buf[4096];
            const ssize_t n = read(fd_, buf, sizeof buf);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) return -1;
            if (n <= 0) {
                eof_ = true;
                return -2;
            }
            pending_.append(buf, static_cast<size_t>(n));
            continue;
        }
        // A CR taken as a line end or Enter swallows the LF of a CR LF.
        if (skip_lf_) {
            // The flag covers just the next byte, whatever it is: CR LF gives one line end, while
            // CR, "a", LF gives two.
            skip_lf_ = false;
            if (b == '\n') continue;
        }
        return b;
    }
}

// The named control keys are tested before the general range below 0x20, which would otherwise
// turn Enter, Tab, Backspace and Esc into Ctrl codes. Byte 0x03, for example, matches none of them
// and becomes kCtrl | 3.
std::optional<InputEvent> PlainSource::next_event(int timeout_ms) {
    const int b = get_byte(timeout_ms);
    if (b < 0) return std::nullopt;
    KeyCode k;
    if (b == '\n') {
        k = kKeyEnter;
    } else if (b == '\r') {
        k = kKeyEnter;
        skip_lf_ = true;
    } else if (b == '\t') {
        k = kKeyTab;
    } else if (b == 0x08 || b == 0x7F) {
        k = kKeyBackspace;
    } else if (b == 0x1B) {
        k = kKeyEsc;
    } else if (b < 0x20) {
        k = static_cast<KeyCode>(kCtrl | b);
    } else if (b < 0x80) {
        k = static_cast<KeyCode>(b);
    } else {
        // A UTF-8 character: gather its continuation bytes.
        std::string seq(1, static_cast<char>(b));
        const int len = utf8_sequence_length(static_cast<uint8_t>(b));
        // The bytes C3 A9 have length 2 and become the single CP437 code 0x82. Input that stops in
        // the middle of a character ends the gathering, and what was collected is converted as it
        // stands.
        while (static_cast<int>(seq.size()) < len) {
            const int c = get_byte(timeout_ms);
            if (c < 0) break;
            if ((c & 0xC0) != 0x80) {
                // This byte starts the next character, so it goes back to the front for the next
                // call.
                pending_.insert(pending_.begin(), static_cast<char>(c));
                break;
            }
            seq += static_cast<char>(c);
        }
        const std::string cp = utf8_to_cp437(seq);
        k = static_cast<uint8_t>(cp.empty() ? '?' : cp[0]);
    }
    return InputEvent{k, false, {}};
}

// The whole line is consumed even when it is longer than max, so the excess does not turn up as
// the next line. A last line without a line end is still returned as text; EndOfInput is set only
// when not one byte was read.
std::optional<LineResult> PlainSource::read_raw_line(size_t max) {
    LineResult r;
    std::string raw;
    bool any = false;
    for (;;) {
        // A request to end the system ends the line as the end of input
        // does; the wait is cut in slices so that one arriving just before
        // it is seen too.
        int b = get_byte(250);
        if (b == -1) {
            if (!termination_requested()) continue;
            b = -2;
        }
        if (b == -2) {
            if (!any) r.status = LineResult::Status::EndOfInput;
            break;
        }
        any = true;
        if (b == '\n') break;
        if (b == '\r') {
            skip_lf_ = true;
            break;
        }
        raw += static_cast<char>(b);
    }
    r.text = utf8_to_cp437(raw);
    // The limit counts characters after conversion, not UTF-8 bytes: with max 3, four accented
    // letters arrive as eight bytes, become four, and are cut to three.
    if (r.text.size() > max) {
        r.text.resize(max);
        r.truncated = true;
    }
    return r;
}

// ----------------------------------------------------------------- script

ScriptSource::ScriptSource(std::vector<KeyCode> keys) : keys_(std::move(keys)) {}

// Errors in the script are thrown before any source is built, so a script is either accepted whole
// or not at all.
std::unique_ptr<ScriptSource> ScriptSource::from_labels(std::string_view script) {
    KeyLabelParse p = parse_key_labels(script);
    switch (p.error) {
        case KeyLabelError::None: break;
        case KeyLabelError::Nested: throw std::invalid_argument("Nested key labels are invalid");
        case KeyLabelError::Invalid: throw std::invalid_argument("Invalid key label - " + p.bad_label);
        case KeyLabelError::Mismatched: throw std::invalid_argument("Mismatched braces");
        case KeyLabelError::TooLong: throw std::invalid_argument("Key label too long");
    }
    std::vector<KeyCode> keys;
    for (size_t i = 0; i < p.keys.size(); ++i) {
        if (p.keys[i] == kKeyMacroPause) continue;
        if (p.keys[i] == kKeyMacroTimedPause) {
            // The entry after a timed pause belongs to the pause and must not be replayed as a
            // key.
            ++i;
            continue;
        }
        keys.push_back(p.keys[i]);
    }
    return std::make_unique<ScriptSource>(std::move(keys));
}

std::optional<InputEvent> ScriptSource::next_event(int) {
    if (next_ >= keys_.size()) return std::nullopt;
    return InputEvent{keys_[next_++], false, {}};
}

// --------------------------------------------------------------- pipeline

InputPipeline::InputPipeline(int typeahead) : capacity_(std::clamp(typeahead, 0, 32000)) {}

// A new source starts with the end-of-input mark cleared; keys already typed ahead stay and are
// still read first.
void InputPipeline::set_source(std::unique_ptr<KeySource> source) {
    source_ = std::move(source);
    end_of_input_ = false;
}

// Shrinking drops the newest keys: with five stored and a new size of 3, the first three remain. A
// size of 0 turns buffering off, and poll_key() then reads the source directly.
void InputPipeline::set_typeahead(int size) {
    capacity_ = std::clamp(size, 0, 32000);
    while (buffer_.size() > static_cast<size_t>(capacity_)) buffer_.pop_back();
}

bool InputPipeline::push_key(KeyCode key) {
    if (buffer_.size() >= static_cast<size_t>(capacity_)) return false;
    buffer_.push_back(Entry{key, std::nullopt});
    return true;
}

// Stops at the first key that does not fit, so what is stored is an unbroken beginning of the
// sequence, and the count tells the caller where it stopped.
size_t InputPipeline::stuff_keys(const std::vector<KeyCode>& keys) {
    size_t n = 0;
    for (KeyCode k : keys) {
        if (!push_key(k)) break;
        ++n;
    }
    return n;
}

size_t InputPipeline::stuff_text(std::string_view text, bool plain) {
    size_t n = 0;
    for (char ch : text) {
        const auto c = static_cast<uint8_t>(ch);
        if (c == 0) break;
        KeyCode k = c;
        // Control characters become Ctrl keys, so byte 3 is stored as kCtrl | 3, but Tab, LF and
        // CR keep their plain codes.
        if (c >= 1 && c <= 26 && c != 9 && c != 10 && c != 13) k = static_cast<KeyCode>(kCtrl | c);
        if (plain) k |= kPlainKey;
        if (!push_key(k)) break;
        ++n;
    }
    return n;
}

void InputPipeline::clear_typeahead() {
    buffer_.clear();
    held_.clear();
    if (source_) source_->flush();
}

void InputPipeline::track_mouse(const MouseEvent& m) {
    mouse_.row = m.row;
    mouse_.col = m.col;
    switch (m.kind) {
        case MouseEvent::Kind::Press: mouse_.buttons |= m.button; break;
        case MouseEvent::Kind::Release:
            // A release that names no button lets go of all of them.
            if (m.button == MouseEvent::None) mouse_.buttons = 0;
            else mouse_.buttons &= static_cast<uint8_t>(~m.button);
            break;
        // A move report states the buttons held at that moment, so it replaces the mask instead of
        // adding to it.
        case MouseEvent::Kind::Move: mouse_.buttons = m.button; break;
        default: break;
    }
}

// There are three outcomes: nothing when the source had no event, an entry with kKeyNone for a
// report that carries no key, and an entry with a key. Callers rely on the difference to tell an
// idle source from a busy mouse. The mouse position is updated here, as the event is read, even if
// its key is delivered much later.
std::optional<InputPipeline::Entry> InputPipeline::take_event(int timeout_ms) {
    auto ev = source_->next_event(timeout_ms);
    if (!ev) return std::nullopt;
    if (ev->is_mouse) track_mouse(ev->mouse);
    if (ev->key == kKeyNone) return Entry{kKeyNone, std::nullopt};
    return Entry{ev->key, ev->is_mouse ? std::optional<MouseEvent>(ev->mouse) : std::nullopt};
}

KeyCode InputPipeline::hand_out(const Entry& e) {
    // last_mouse_ changes on delivery, so it belongs to the key being returned and not to the
    // latest movement.
    if (e.mouse) last_mouse_ = *e.mouse;
    if (e.key != kKeyNone) last_key_ = e.key;
    if (key_hook_) {
        // The hook may set a new one: it runs from a copy.
        auto hook = key_hook_;
        hook();
    }
    return e.key;
}

// Keys in held_ were read after those in buffer_, so they join at its back as room appears.
void InputPipeline::refill() {
    while (!held_.empty() && buffer_.size() < static_cast<size_t>(capacity_)) {
        buffer_.push_back(held_.front());
        held_.pop_front();
    }
}

std::optional<InputPipeline::Entry> InputPipeline::take_typed() {
    refill();
    // With a capacity of 0 refill() moves nothing, and held keys are taken straight from held_.
    std::deque<Entry>& q = buffer_.empty() ? held_ : buffer_;
    if (q.empty()) return std::nullopt;
    Entry e = q.front();
    q.pop_front();
    // The freed place goes to the oldest held key at once, before a stuffed key could take it and
    // jump the queue.
    refill();
    return e;
}

void InputPipeline::collect() {
    refill();
    // Keys still held after refill() mean that the buffer is full. A source marked
    // only_when_waiting() is not read here, but by wait_key() and read_line().
    if (!held_.empty() || !source_ || source_->only_when_waiting()) return;
    // Bounded: mouse motion without keys must not keep us here.
    for (int i = 0; i < 256 && buffer_.size() < static_cast<size_t>(capacity_); ++i) {
        auto e = take_event(0);
        if (!e) break;
        if (e->key != kKeyNone) buffer_.push_back(*e);
    }
}

KeyCode InputPipeline::poll_key() {
    if (capacity_ == 0) {
        // No type-ahead: the source is read directly.
        if (auto e = take_typed()) return hand_out(*e);
        if (!source_ || source_->only_when_waiting()) return kKeyNone;
        // Passes over mouse reports until a key turns up, within a bound so that steady motion
        // cannot keep a poll from returning.
        for (int i = 0; i < 256; ++i) {
            auto e = take_event(0);
            if (!e) break;
            if (e->key != kKeyNone) return hand_out(*e);
        }
        return kKeyNone;
    }
    collect();
    if (auto e = take_typed()) return hand_out(*e);
    return kKeyNone;
}

// Leaves the key in place and does not run the key hook. With a capacity of 0 nothing is buffered,
// so the answer is then kKeyNone.
KeyCode InputPipeline::peek_key() {
    collect();
    return buffer_.empty() ? kKeyNone : buffer_.front().key;
}

// Looks for Esc or Ctrl-C anywhere among the waiting keys and removes only that one, so the keys
// typed before it can still be read. With capacity 2, "ab" buffered and "c", Esc still in the
// source, "c" moves to held_, the call returns true, and later reads give a, b, c.
bool InputPipeline::take_break_key() {
    constexpr KeyCode kCtrlC = ctrl_letter('C');
    auto is_break = [](const Entry& e) { return e.key == kKeyEsc || e.key == kCtrlC; };
    auto take_from = [&](std::deque<Entry>& q) {
        auto it = std::find_if(q.begin(), q.end(), is_break);
        if (it == q.end()) return false;
        // The entry is copied and erased before hand_out(), because the key hook runs there and
        // should find the queue without it.
        Entry e = *it;
        q.erase(it);
        hand_out(e);
        refill();
        return true;
    };
    collect();
    if (take_from(buffer_) || take_from(held_)) return true;
    // With room left in the buffer, collect() has already taken what the source offered, up to its
    // bound.
    if (buffer_.size() < static_cast<size_t>(capacity_) || !source_ || source_->only_when_waiting()) return false;
    // The type-ahead is full: look behind it. Bounded, like collect().
    for (int i = 0; i < 256 && held_.size() < kMaxHeld; ++i) {
        auto e = take_event(0);
        if (!e) break;
        if (e->key == kKeyNone) continue;
        if (is_break(*e)) {
            hand_out(*e);
            return true;
        }
        held_.push_back(*e);
    }
    return false;
}

// A negative timeout waits without limit. The wait hook runs once, and only if no key was waiting;
// the idle hook runs each time the source returns without an event.
KeyCode InputPipeline::wait_key(int64_t timeout_ticks) {
    if (auto e = take_typed()) return hand_out(*e);
    if (!source_) {
        end_of_input_ = true;
        return kKeyNone;
    }
    if (wait_hook_) wait_hook_();
    const int64_t deadline = timeout_ticks < 0 ? -1 : monotonic_ms() + ticks_to_ms(timeout_ticks);
    int mouse_only = 0;  // mouse reports without a key taken in this wait
    for (;;) {
        if (source_->at_end() || termination_requested()) {
            end_of_input_ = true;
            return kKeyNone;
        }
        // Waiting in slices of at most 250 ms lets the loop notice a request to end and keeps the
        // idle hook running. A timeout of 600 ms gives waits of about 250, 250 and 100.
        int wait = 250;
        if (deadline >= 0) wait = static_cast<int>(std::clamp<int64_t>(deadline - monotonic_ms(), 0, 250));
        auto e = take_event(wait);
        if (e && e->key != kKeyNone) return hand_out(*e);
        if (!e && idle_hook_) idle_hook_();
        // A mouse report without a key does not end the wait: what came with
        // it may be a key.
        if (e && ++mouse_only < 256) continue;
        if (deadline >= 0 && monotonic_ms() >= deadline) {
            if (source_->at_end()) end_of_input_ = true;
            return kKeyNone;
        }
    }
}

// Builds the line from keys typed ahead, then lets the source supply the rest as raw text if it
// can, and otherwise reads key by key until Enter.
LineResult InputPipeline::read_line(size_t max) {
    LineResult r;
    // Only codes 0x20 to 0xFF become text; function and Ctrl keys are ignored. Backspace works on
    // what this call has gathered so far.
    auto add = [&](KeyCode k) {
        k &= static_cast<KeyCode>(~kPlainKey);
        if (k == kKeyBackspace) {
            if (!r.text.empty()) r.text.pop_back();
        } else if (k >= 0x20 && k <= 0xFF) {
            if (r.text.size() < max) r.text += static_cast<char>(k);
            else r.truncated = true;
        }
    };
    // Keys typed ahead come first.
    while (auto e = take_typed()) {
        const KeyCode k = hand_out(*e);
        if ((k & ~kPlainKey) == kKeyEnter) return r;
        add(k);
    }
    if (!source_) {
        end_of_input_ = true;
        r.status = r.text.empty() ? LineResult::Status::EndOfInput : LineResult::Status::Line;
        return r;
    }
    // Asks only for the room that is left: with max 10 and four characters typed ahead, the source
    // may add six. The inner min keeps the unsigned subtraction from wrapping.
    if (auto raw = source_->read_raw_line(max - std::min(max, r.text.size()))) {
        if (raw->status == LineResult::Status::EndOfInput) {
            end_of_input_ = true;
            // Text typed ahead is still returned as a line when the source has ended; the end is
            // then reported by end_of_input_ alone.
            if (r.text.empty()) r.status = LineResult::Status::EndOfInput;
            return r;
        }
        r.text += raw->text;
        r.truncated = r.truncated || raw->truncated;
        return r;
    }
    for (;;) {
        const KeyCode k = wait_key(-1);
        if (k == kKeyNone) {
            if (end_of_input_ && r.text.empty()) r.status = LineResult::Status::EndOfInput;
            if (end_of_input_) return r;
            continue;
        }
        if (k == kKeyEnter) return r;
        add(k);
    }
}

InputPipeline& input() { return state().input; }

}  // namespace tarnic::platform
