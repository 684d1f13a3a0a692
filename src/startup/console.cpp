/*
 * Runs one console over two kinds of output: a window system drawn through a screen backend, or
 * the plain standard streams. console_open settles the mode and builds the backend and the
 * windows, and console_close takes them down; in between, the functions share the pointers and the
 * mode kept in screen_state(). The reading and writing functions turn to the streams in plain mode
 * or when their window is missing, so text written after console_close still reaches standard
 * output. On the screen, text first lands in the window system's buffer and shows once present()
 * hands that buffer to the backend.
 */
#include "startup/console.h"

#include <algorithm>
#include <memory>

#include "language/set_command.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/input.h"
#include "platform/standard_streams.h"
#include "platform/terminal_backend.h"
#include "startup/format.h"
#include "startup/line_editor.h"
#include "startup/resources.h"
#include "startup/settings.h"
#include "ui/colors.h"
#include "ui/screen_state.h"
#include "ui/windows.h"

namespace tarnic {

namespace {


constexpr MessageId kMsgCommandTitle = msg_id(0, 0);
constexpr MessageId kMsgPressAnyKey = msg_id(0, 37);
constexpr MessageId kMsgSmallTerminal = msg_id(0, 59);
constexpr MessageId kMsgChoicePrompt = msg_id(0, 14);  // "Cancel, Ignore, or Suspend? (C, I, or S) "
// These three messages hold the key letters that console_alert accepts, so the keys come from the
// resource container and not from the code.
constexpr MessageId kMsgCancelKeys = msg_id(0, 38);
constexpr MessageId kMsgIgnoreKeys = msg_id(0, 39);
constexpr MessageId kMsgSuspendKeys = msg_id(0, 40);
constexpr unsigned kBoxGroup = 24;
constexpr unsigned kColorGroup = 21;

// What SET changes on the screen, on the window system of the console.
class WindowScreen final : public SetScreen {
public:
    // The overrides use the window system without testing the pointer, so this object may be
    // installed with set_screen only while the windows exist.
    int rows() const override { return screen_state().windows->rows(); }
    int display_class() const override { return screen_state().windows->colors().display_class(); }
    void set_status_bar(bool shown) override { screen_state().windows->set_status_bar(shown); }
    void set_blink(bool on) override { screen_state().windows->set_blink(on); }
    void set_shadows(bool on) override { screen_state().windows->set_shadows(on); }
    void set_border(const std::string& keyword) override { screen_state().windows->set_border(keyword); }
    void set_display(const std::string& keyword) override { screen_state().windows->set_display(keyword); }
    void set_color_to(const std::optional<std::string>& list, bool compatible) override {
        screen_state().windows->set_color_to(list, compatible);
    }
    void set_color_of(const std::string& area, const std::string& pair) override {
        screen_state().windows->set_color_of(area, pair);
    }
    void set_color_of_scheme(int n, const std::optional<int>& from_scheme,
                             const std::optional<std::string>& list) override {
        screen_state().windows->set_color_of_scheme(n, from_scheme, list);
    }
    // Joins the ten attributes of scheme 1 with commas, each spelled for the display class in
    // force.
    std::string scheme_text() const override {
        const ui::ColorScheme& s = screen_state().windows->colors().scheme(1);
        std::string out;
        for (int i = 0; i < 10; ++i) {
            if (i) out += ',';
            out += ui::attribute_to_text(s[std::size_t(i)], screen_state().windows->colors().display_class());
        }
        return out;
    }
};
WindowScreen g_window_screen;

// Without an open container the text is empty and no lookup is made, so the console can open and
// show alerts before the resources are there.
std::string text_or_empty(MessageId id) {
    return resource_container_open() ? message_text(id) : std::string();
}

void write_plain(std::string_view text, platform::StandardStream stream) {
    platform::write_stream(stream, platform::cp437_to_utf8(text, platform::Cp437Mode::Plain));
}

void present() {
    if (!screen_state().backend || !screen_state().windows) return;
    screen_state().backend->present(screen_state().windows->video());
}

// Puts the Command window's line on screen with the cursor at its place.
void show_command_line(const LineEditor& editor) {
    if (!screen_state().windows || !screen_state().command_window) return;
    ui::Window* w = screen_state().command_window;
    int width = std::max(1, w->iwidth);
    // With a width of 10 and the cursor at 12, first becomes 3 and the cursor lands in column 9,
    // the last one. A cursor below 10 leaves first at 0.
    std::size_t cursor = editor.cursor();
    // The text scrolls sideways so that the cursor stays in the window.
    std::size_t first = cursor >= static_cast<std::size_t>(width) ? cursor - width + 1 : 0;
    // substr throws when its start lies beyond the end of the text, hence the min.
    std::string shown = editor.text().substr(std::min(first, editor.text().size()));
    // At most width - 1 characters are written, and blanks fill the rest up to that length. They
    // wipe what a longer text left behind at the previous key.
    if (shown.size() > static_cast<std::size_t>(width - 1)) shown.resize(width - 1);
    int row = w->cur_row;
    screen_state().windows->set_cursor(screen_state().command_window, row, 0);
    screen_state().windows->put_string(screen_state().command_window, shown + std::string(width - 1 - shown.size(), ' '));
    screen_state().windows->set_cursor(screen_state().command_window, row, static_cast<int>(cursor - first));
    present();
    // The backend wants screen coordinates, so itop and ileft are added to the row and column
    // inside the window.
    screen_state().backend->set_cursor(w->itop + row, w->ileft + static_cast<int>(cursor - first),
                          editor.insert_mode() ? platform::CursorShape::Underline
                                               : platform::CursorShape::Block);
}

}  // namespace

ui::WindowSystem* console_windows() { return screen_state().windows.get(); }

void console_open(ConsoleMode mode, int rows, int cols, std::string_view key_script) {
    auto& in = platform::input();
    in.set_typeahead(settings().typeahead);
    // Terminal is passed on as Auto, which leaves the decision to the platform layer; the mode
    // that was really opened is read back below.
    platform::ConsoleMode wanted = mode == ConsoleMode::Terminal   ? platform::ConsoleMode::Auto
                                   : mode == ConsoleMode::Headless ? platform::ConsoleMode::Headless
                                                                   : platform::ConsoleMode::Plain;
    platform::Console opened;
    try {
        opened = platform::open_console(in, wanted, key_script, rows, cols);
    } catch (const std::runtime_error&) {
        // The fallback is plain mode without the key script. An exception from this second attempt
        // goes to the caller.
        opened = platform::open_console(in, platform::ConsoleMode::Plain, {}, rows, cols);
    }
    screen_state().backend = std::move(opened.screen);
    mode = opened.mode == platform::ConsoleMode::Terminal   ? ConsoleMode::Terminal
           : opened.mode == platform::ConsoleMode::Headless ? ConsoleMode::Headless
                                                            : ConsoleMode::Plain;
    screen_state().console_mode = mode;
    if (mode == ConsoleMode::Terminal) {
        // The device's size replaces the caller's rows and cols within fixed limits: a terminal of
        // 20 by 70 still gets a screen of 25 by 80, one of 70 by 200 gets 60 by 132.
        rows = std::clamp(screen_state().backend->device_rows(), 25, 60);
        cols = std::clamp(screen_state().backend->device_cols(), 80, 132);
        // The hook looks both pointers up at each call, because console_close resets them without
        // removing the hook.
        in.set_idle_hook([] {
            if (screen_state().backend && screen_state().backend->poll_resize() && screen_state().windows) {
                screen_state().windows->redraw_all();
                present();
            }
        });
    }
    if (auto* terminal = dynamic_cast<platform::TerminalBackend*>(screen_state().backend.get())) {
        // Shown only while the terminal is smaller than the screen.
        std::string notice = text_or_empty(kMsgSmallTerminal);
        if (!notice.empty()) notice = format_message(notice.c_str(), {rows, cols});
        terminal->set_small_screen_notice(notice);
    }
    screen_state().windows = std::make_unique<ui::WindowSystem>(rows, cols);
    // The window system gets a bare pointer while screen_state() owns the backend, so the windows
    // must go first when closing.
    screen_state().windows->set_backend(screen_state().backend.get());
    // The box and colour lists are fetched through callbacks at the time they are asked for;
    // without a container they come back empty.
    screen_state().windows->set_box_source([](int index) { return text_or_empty(msg_id(kBoxGroup, index)); });
    screen_state().windows->colors().set_list_source([](int item) { return text_or_empty(msg_id(kColorGroup, item)); });
    // A terminal without colours is the monochrome display: its default
    // lists, and ISCOLOR() false.
    if (auto* terminal = dynamic_cast<platform::TerminalBackend*>(screen_state().backend.get()); terminal && terminal->colours() == 0)
        screen_state().windows->colors().set_display(ui::kMonochrome, false);
    // The defaults are loaded after the list source and the display class are set, since both
    // decide which lists apply.
    screen_state().windows->colors().load_defaults();
    screen_state().windows->redraw_all();
    set_screen(&g_window_screen);
    screen_state().console_open = true;

    // Plain mode keeps a window system but gets no command window, which is why console_read_line
    // tests for that window too.
    if (mode != ConsoleMode::Plain) {
        // The Command window across the top of the desktop; output scrolls up
        // from the bottom of the screen behind it.
        screen_state().command_window = screen_state().windows->create_window(1, 2, 8, cols - 2, ui::kUserWindowFlags & ~ui::kDefUser,
                                             screen_state().windows->default_border(), 1, nullptr, ' ');
        screen_state().command_window->type = ui::kTypeCommand;
        screen_state().windows->set_title(screen_state().command_window, text_or_empty(kMsgCommandTitle));
        screen_state().command_window->sflags |= ui::kStTitleShown;
        screen_state().windows->show(screen_state().command_window);
        // Command output goes to the screen window, not to the Command window, so typed lines and
        // results keep separate cursors.
        screen_state().windows->set_output_window(screen_state().windows->screen_window());
        screen_state().windows->set_cursor(screen_state().windows->screen_window(), rows - 1, 0);
        present();
    }
}

// A second call does nothing. The last output is presented while backend and windows still exist,
// and the teardown then runs from the users of the windows down to the backend.
void console_close() {
    if (!screen_state().console_open) return;
    present();
    screen_state().command_window = nullptr;
    // This must come before the windows are reset: SET would otherwise reach g_window_screen,
    // which follows the pointer unchecked.
    set_screen(nullptr);
    screen_state().windows.reset();
    // The backend is suspended before it is destroyed, so the terminal is handed back first.
    if (screen_state().backend) screen_state().backend->suspend();
    screen_state().backend.reset();
    platform::flush_stream(platform::StandardStream::Output);
    screen_state().console_open = false;
}

ConsoleMode console_mode() { return screen_state().console_mode; }
bool console_plain() { return screen_state().console_mode == ConsoleMode::Plain; }
platform::ScreenBackend* console_backend() { return screen_state().backend.get(); }

// On the screen this only fills the output window; the text becomes visible at the next present(),
// for example through console_flush.
void console_write(std::string_view text) {
    if (screen_state().console_mode == ConsoleMode::Plain || !screen_state().windows) {
        write_plain(text, platform::StandardStream::Output);
        return;
    }
    screen_state().windows->put_string(screen_state().windows->output_window(), std::string(text));
}

void console_flush() {
    if (screen_state().console_mode == ConsoleMode::Plain || !screen_state().windows) {
        platform::flush_stream(platform::StandardStream::Output);
        return;
    }
    present();
}

void console_clear() {
    if (screen_state().console_mode == ConsoleMode::Plain || !screen_state().windows) return;
    screen_state().windows->clear_window(screen_state().windows->output_window());
    ui::WindowHandle out = screen_state().windows->output_window();
    // The cursor returns to the bottom row, as after console_open, so new output scrolls up from
    // there. The max covers a window of height 0.
    screen_state().windows->set_cursor(out, std::max(0, out->iheight - 1), 0);
    present();
}

// A new editor is made for each line, while the history in screen_state() lives on between calls.
// At the end of input `line` is left as it was, and text typed so far is dropped.
bool console_read_line(std::string& line) {
    auto& in = platform::input();
    if (screen_state().console_mode == ConsoleMode::Plain || !screen_state().command_window) {
        // Pending output, such as a prompt, must be out before the read blocks.
        platform::flush_stream(platform::StandardStream::Output);
        platform::LineResult r = in.read_line(LineEditor::kMaxLine);
        if (r.status == platform::LineResult::Status::EndOfInput) return false;
        line = r.text;
        return true;
    }
    // A fresh line at the bottom of the Command window.
    ui::Window* w = screen_state().command_window;
    // Only an untouched window, with its cursor at row 0 and column 0, takes the first line
    // without a line break.
    if (w->cur_col != 0 || w->cur_row != 0) screen_state().windows->put_string(screen_state().command_window, "\r\n");
    LineEditor editor(screen_state().history);
    show_command_line(editor);
    for (;;) {
        KeyCode key = in.wait_key(-1);
        if (key == kKeyNone && in.end_of_input()) return false;
        // wait_key may return without a key although input goes on; this is not the end, so the
        // wait starts again.
        if (key == kKeyNone) continue;
        LineEditor::Outcome outcome = editor.key(key);
        show_command_line(editor);
        if (outcome == LineEditor::Outcome::Done) {
            line = editor.text();
            // Output of the command goes to a new line of the output window.
            ui::WindowHandle out = screen_state().windows->output_window();
            if (out->cur_col != 0) screen_state().windows->put_string(out, "\r\n");
            return true;
        }
    }
}

// Enter, Esc and the end of input give the default, and other keys are ignored. Unlike
// console_alert it keeps the typeahead, so keys typed earlier can answer.
bool console_ask(const std::string& question, bool default_answer) {
    if (screen_state().console_mode == ConsoleMode::Plain || !screen_state().windows) {
        write_plain(question + "\n", platform::StandardStream::Error);
        platform::flush_stream(platform::StandardStream::Error);
        return default_answer;
    }
    console_write("\r\n" + question + (default_answer ? " (Y/n) " : " (y/N) "));
    present();
    for (;;) {
        KeyCode key = platform::input().wait_key(-1);
        if (key == kKeyNone && platform::input().end_of_input()) return default_answer;
        if (key == 'y' || key == 'Y') return true;
        if (key == 'n' || key == 'N') return false;
        if (key == kKeyEnter || key == kKeyEsc) return default_answer;
    }
}

char console_alert(const std::string& text, bool choices, bool suspend) {
    if (screen_state().console_mode == ConsoleMode::Plain || !screen_state().windows) {
        // Standard output is flushed first so that earlier output appears ahead of the alert,
        // which goes to standard error.
        platform::flush_stream(platform::StandardStream::Output);
        write_plain(text + "\n", platform::StandardStream::Error);
        platform::flush_stream(platform::StandardStream::Error);
        return choices ? 'C' : 0;
    }
    // The alert: a dialog window with the text, acknowledged with any key.
    std::vector<std::string> lines;
    std::size_t pos = 0;
    std::string body = text;
    while (!body.empty() && body.front() == '\n') body.erase(0, 1);
    // The `<=` lets an empty text yield one empty line, and a text ending in a line feed yields a
    // last empty line: "a\n" becomes "a" and "".
    while (pos <= body.size()) {
        std::size_t nl = body.find('\n', pos);
        lines.push_back(body.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
        if (nl == std::string::npos) break;
        pos = nl + 1;
    }
    std::string hint = text_or_empty(choices ? kMsgChoicePrompt : kMsgPressAnyKey);
    std::size_t width = hint.size();
    for (auto& l : lines) width = std::max(width, l.size());
    int cols = screen_state().windows->cols(), rows = screen_state().windows->rows();
    int w = std::min<int>(static_cast<int>(width) + 4, cols - 2);
    // Three lines give a height of 7: text in rows 0 to 2, row 3 blank, the hint in row 4. On a
    // screen of 25 rows the dialog starts at row 9.
    int h = static_cast<int>(lines.size()) + 4;
    ui::WindowHandle dialog = screen_state().windows->create_dialog_window((rows - h) / 2, (cols - w) / 2, h, w, true);
    screen_state().windows->show(dialog);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        screen_state().windows->set_cursor(dialog, static_cast<int>(i), 1);
        screen_state().windows->put_string(dialog, lines[i]);
    }
    screen_state().windows->set_cursor(dialog, static_cast<int>(lines.size()) + 1, 1);
    screen_state().windows->put_string(dialog, hint);
    present();
    // Keys typed before the alert appeared must not dismiss it or make the choice.
    platform::input().clear_typeahead();
    char answer = 0;
    for (;;) {
        KeyCode key = platform::input().wait_key(-1);
        // Without choices any return of wait_key closes the alert, the end of input included, and
        // the answer stays 0.
        if (!choices) break;
        if (key == kKeyNone && platform::input().end_of_input()) {
            answer = 'C';
            break;
        }
        // The key letters of Cancel, Ignore and Suspend.
        auto is = [&](MessageId letters) {
            std::string l = text_or_empty(letters);
            // Codes from 0x100 up are refused before the cast to char, which would fold them onto
            // letters: 0x143 would pass as 0x43, "C".
            return key < 0x100 && !l.empty() && l.find(static_cast<char>(key)) != std::string::npos;
        };
        // Cancel is tested first, so it wins if a letter stands in several lists. Esc works even
        // when the key letters are empty; keys that match nothing leave the answer 0 and the loop
        // goes on.
        if (is(kMsgCancelKeys) || key == kKeyEsc) answer = 'C';
        else if (is(kMsgIgnoreKeys)) answer = 'I';
        else if (suspend && is(kMsgSuspendKeys)) answer = 'S';
        if (answer) break;
    }
    // The dialog is released before the last present(), so the screen shows what it had covered.
    screen_state().windows->release_window(dialog);
    present();
    return answer;
}

}  // namespace tarnic
