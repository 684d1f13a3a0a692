/*
 * Builds the list of expression functions that read keys, report or set the keyboard flags and
 * name the function keys. Each entry takes its arguments from CallArgs and leaves its result
 * there. INKEY and CHRSAW draw on the same platform input, so a key that one removes is gone for
 * the other unless it is pushed back. The flags live in language_state(), where insert_mode() and
 * set_insert_mode() reach the one that INSMODE changes.
 */
#include "language/keyboard_functions.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "expr/evaluator.h"
#include "language/errors.h"
#include "language/language_state.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/keylabels.h"
#include "platform/keys.h"

namespace tarnic::interp {

using expr::CallArgs;
using expr::FunctionList;
using expr::Type;

namespace {


// At least one tick, because next_key() reads 0 as no wait and a negative count as a wait without
// end.
int64_t seconds_to_ticks(double s) { return std::max<int64_t>(1, platform::wait_ticks_of_seconds(s, true)); }

KeyCode plain_code(KeyCode k) { return static_cast<KeyCode>(k & ~kPlainKey); }

// INKEY: the next key, waiting `ticks` (-1 as long as it takes, 0 not at
// all); mouse keys count only when `mouse`.
KeyCode next_key(int64_t ticks, bool mouse) {
    auto& in = platform::input();
    const uint32_t start = platform::ticks();
    for (;;) {
        KeyCode k = kKeyNone;
        if (ticks == 0) {
            k = in.poll_key();
        } else {
            int64_t left = ticks;
            if (ticks > 0) {
                // Worked out from the start on each pass, so skipped mouse keys do not lengthen
                // the wait: of 18 ticks with 5 gone, 13 are left.
                left = ticks - int64_t(platform::ticks() - start);
                if (left <= 0) return kKeyNone;
            }
            k = in.wait_key(left);
        }
        if (k == kKeyNone) {
            if (ticks < 0 && !in.end_of_input()) continue;  // INKEY(0) waits on
            return kKeyNone;
        }
        k = plain_code(k);
        // The unwanted mouse key is used up; with ticks at 0 the next pass polls again and can
        // still find a key queued behind it.
        if (is_mouse_key(k) && !mouse) continue;
        return k;
    }
}

// Flag functions: the flag before the call; a logical argument sets it.
void flag_function(CallArgs& a, bool& flag) {
    bool old = flag;
    if (a.count() > 0) {
        if (a[0].type() != Type::L) raise_error(err::INVALID_FUNCTION_ARGUMENT);
        flag = a[0].truth();
    }
    a.result().set_logical(old);
}

}  // namespace

bool insert_mode() { return language_state().keyboard.insert; }
void set_insert_mode(bool on) { language_state().keyboard.insert = on; }

int function_key_count() { return 48; }

std::string function_key_label_of(int n) {
    if (n < 0 || n >= function_key_count()) return {};
    static const KeyCode modifiers[] = {0, kShift, kCtrl, kAlt};
    // n = 14 gives modifiers[1] and key 3, SHIFT+F3; the range test keeps n / 12 within the four
    // modifiers.
    return platform::key_label_text(function_key(n % 12 + 1, modifiers[n / 12]));
}

FunctionList keyboard_functions() {
    FunctionList fns;
    fns.add("INKEY", [](CallArgs& a) {
        if (a.count() > 2) raise_error(err::TOO_MANY_ARGUMENTS);
        int64_t ticks = 0;
        bool mouse = false;
        if (a.count() > 0) {
            double s = a.number_arg(0);
            // Zero seconds become -1, an endless wait, and negative seconds become 0, the same as
            // no argument.
            ticks = s == 0 ? -1 : s < 0 ? 0 : seconds_to_ticks(s);
        }
        if (a.count() > 1)
            for (char c : std::string(a.string_arg(1)))
                if (c == 'M' || c == 'm') mouse = true;
        a.result().set_integer(next_key(ticks, mouse), 10);
    });
    fns.add("LASTKEY", [](CallArgs& a) {
        a.result().set_integer(plain_code(platform::input().last_key()), 10);
    });
    // CHRSAW([seconds]): a key is waiting; it stays in the type-ahead.
    fns.add("CHRSAW", [](CallArgs& a) {
        if (a.count() > 1) raise_error(err::TOO_MANY_ARGUMENTS);
        auto& in = platform::input();
        bool waiting = in.peek_key() != kKeyNone;
        if (!waiting && a.count() > 0) {
            double s = a.number_arg(0);
            if (s > 0) {
                KeyCode k = in.wait_key(seconds_to_ticks(s));
                if (k != kKeyNone) {
                    waiting = true;
                    // wait_key() took the key out, so it goes back, its code unstripped, for the
                    // next INKEY.
                    in.push_key(k);
                }
            }
        }
        a.result().set_logical(waiting);
    });
    fns.add("INSMODE", [](CallArgs& a) { flag_function(a, language_state().keyboard.insert); });
    fns.add("CAPSLOCK", [](CallArgs& a) { flag_function(a, language_state().keyboard.capslock); });
    fns.add("NUMLOCK", [](CallArgs& a) { flag_function(a, language_state().keyboard.numlock); });
    fns.add("FKMAX", [](CallArgs& a) { a.result().set_integer(function_key_count(), 10); });
    fns.add("FKLABEL", [](CallArgs& a) {
        // The wide limits let numbers such as -1 or 48 reach function_key_label_of(), which gives
        // an empty text for them.
        a.set_string(function_key_label_of(
            a.int_arg(0, INT32_MIN / 2, INT32_MAX / 2, err::INVALID_FUNCTION_ARGUMENT)));
    });
    return fns;
}

}  // namespace tarnic::interp
