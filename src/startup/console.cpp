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
#include "ui/windows.h"

namespace tarnic {

namespace {

ConsoleMode g_mode = ConsoleMode::Plain;
std::unique_ptr<platform::ScreenBackend> g_backend;
std::unique_ptr<ui::WindowSystem> g_windows;
ui::WindowHandle g_command = nullptr;
CommandHistory g_history;
bool g_open = false;

constexpr MessageId kMsgCommandTitle = msg_id(0, 0);
constexpr MessageId kMsgPressAnyKey = msg_id(0, 37);
constexpr MessageId kMsgSmallTerminal = msg_id(0, 59);
constexpr MessageId kMsgChoicePrompt = msg_id(0, 14);  // "Cancel, Ignore, or Suspend? (C, I, or S) "
constexpr MessageId kMsgCancelKeys = msg_id(0, 38);
constexpr MessageId kMsgIgnoreKeys = msg_id(0, 39);
constexpr MessageId kMsgSuspendKeys = msg_id(0, 40);
constexpr unsigned kBoxGroup = 24;
constexpr unsigned kColorGroup = 21;

// What SET changes on the screen, on the window system of the console.
class WindowScreen final : public SetScreen {
public:
    int rows() const override { return g_windows->rows(); }
    int display_class() const override { return g_windows->colors().display_class(); }
    void set_status_bar(bool shown) override { g_windows->set_status_bar(shown); }
    void set_blink(bool on) override { g_windows->set_blink(on); }
    void set_shadows(bool on) override { g_windows->set_shadows(on); }
    void set_border(const std::string& keyword) override { g_windows->set_border(keyword); }
    void set_display(const std::string& keyword) override { g_windows->set_display(keyword); }
    void set_color_to(const std::optional<std::string>& list, bool compatible) override {
        g_windows->set_color_to(list, compatible);
    }
    void set_color_of(const std::string& area, const std::string& pair) override {
        g_windows->set_color_of(area, pair);
    }
    void set_color_of_scheme(int n, const std::optional<int>& from_scheme,
                             const std::optional<std::string>& list) override {
        g_windows->set_color_of_scheme(n, from_scheme, list);
    }
    std::string scheme_text() const override {
        const ui::ColorScheme& s = g_windows->colors().scheme(1);
        std::string out;
        for (int i = 0; i < 10; ++i) {
            if (i) out += ',';
            out += ui::attribute_to_text(s[std::size_t(i)], g_windows->colors().display_class());
        }
        return out;
    }
};
WindowScreen g_window_screen;

std::string text_or_empty(MessageId id) {
    return resource_container_open() ? message_text(id) : std::string();
}

void write_plain(std::string_view text, platform::StandardStream stream) {
    platform::write_stream(stream, platform::cp437_to_utf8(text, platform::Cp437Mode::Plain));
}

void present() {
    if (!g_backend || !g_windows) return;
    g_backend->present(g_windows->video());
}

// Puts the Command window's line on screen with the cursor at its place.
void show_command_line(const LineEditor& editor) {
    if (!g_windows || !g_command) return;
    ui::Window* w = g_command;
    int width = std::max(1, w->iwidth);
    std::size_t cursor = editor.cursor();
    // The text scrolls sideways so that the cursor stays in the window.
    std::size_t first = cursor >= static_cast<std::size_t>(width) ? cursor - width + 1 : 0;
    std::string shown = editor.text().substr(std::min(first, editor.text().size()));
    if (shown.size() > static_cast<std::size_t>(width - 1)) shown.resize(width - 1);
    int row = w->cur_row;
    g_windows->set_cursor(g_command, row, 0);
    g_windows->put_string(g_command, shown + std::string(width - 1 - shown.size(), ' '));
    g_windows->set_cursor(g_command, row, static_cast<int>(cursor - first));
    present();
    g_backend->set_cursor(w->itop + row, w->ileft + static_cast<int>(cursor - first),
                          editor.insert_mode() ? platform::CursorShape::Underline
                                               : platform::CursorShape::Block);
}

}  // namespace

ui::WindowSystem* console_windows() { return g_windows.get(); }

void console_open(ConsoleMode mode, int rows, int cols, std::string_view key_script) {
    auto& in = platform::input();
    in.set_typeahead(settings().typeahead);
    platform::ConsoleMode wanted = mode == ConsoleMode::Terminal   ? platform::ConsoleMode::Auto
                                   : mode == ConsoleMode::Headless ? platform::ConsoleMode::Headless
                                                                   : platform::ConsoleMode::Plain;
    platform::Console opened;
    try {
        opened = platform::open_console(in, wanted, key_script, rows, cols);
    } catch (const std::runtime_error&) {
        opened = platform::open_console(in, platform::ConsoleMode::Plain, {}, rows, cols);
    }
    g_backend = std::move(opened.screen);
    mode = opened.mode == platform::ConsoleMode::Terminal   ? ConsoleMode::Terminal
           : opened.mode == platform::ConsoleMode::Headless ? ConsoleMode::Headless
                                                            : ConsoleMode::Plain;
    g_mode = mode;
    if (mode == ConsoleMode::Terminal) {
        rows = std::clamp(g_backend->device_rows(), 25, 60);
        cols = std::clamp(g_backend->device_cols(), 80, 132);
        in.set_idle_hook([] {
            if (g_backend && g_backend->poll_resize() && g_windows) {
                g_windows->redraw_all();
                present();
            }
        });
    }
    if (auto* terminal = dynamic_cast<platform::TerminalBackend*>(g_backend.get())) {
        // Shown only while the terminal is smaller than the screen.
        std::string notice = text_or_empty(kMsgSmallTerminal);
        if (!notice.empty()) notice = format_message(notice.c_str(), {rows, cols});
        terminal->set_small_screen_notice(notice);
    }
    g_windows = std::make_unique<ui::WindowSystem>(rows, cols);
    g_windows->set_backend(g_backend.get());
    g_windows->set_box_source([](int index) { return text_or_empty(msg_id(kBoxGroup, index)); });
    g_windows->colors().set_list_source([](int item) { return text_or_empty(msg_id(kColorGroup, item)); });
    // A terminal without colours is the monochrome display: its default
    // lists, and ISCOLOR() false.
    if (auto* terminal = dynamic_cast<platform::TerminalBackend*>(g_backend.get()); terminal && terminal->colours() == 0)
        g_windows->colors().set_display(ui::kMonochrome, false);
    g_windows->colors().load_defaults();
    g_windows->redraw_all();
    set_screen(&g_window_screen);
    g_open = true;

    if (mode != ConsoleMode::Plain) {
        // The Command window across the top of the desktop; output scrolls up
        // from the bottom of the screen behind it.
        g_command = g_windows->create_window(1, 2, 8, cols - 2, ui::kUserWindowFlags & ~ui::kDefUser,
                                             g_windows->default_border(), 1, nullptr, ' ');
        g_command->type = ui::kTypeCommand;
        g_windows->set_title(g_command, text_or_empty(kMsgCommandTitle));
        g_command->sflags |= ui::kStTitleShown;
        g_windows->show(g_command);
        g_windows->set_output_window(g_windows->screen_window());
        g_windows->set_cursor(g_windows->screen_window(), rows - 1, 0);
        present();
    }
}

void console_close() {
    if (!g_open) return;
    present();
    g_command = nullptr;
    set_screen(nullptr);
    g_windows.reset();
    if (g_backend) g_backend->suspend();
    g_backend.reset();
    platform::flush_stream(platform::StandardStream::Output);
    g_open = false;
}

ConsoleMode console_mode() { return g_mode; }
bool console_plain() { return g_mode == ConsoleMode::Plain; }
platform::ScreenBackend* console_backend() { return g_backend.get(); }

void console_write(std::string_view text) {
    if (g_mode == ConsoleMode::Plain || !g_windows) {
        write_plain(text, platform::StandardStream::Output);
        return;
    }
    g_windows->put_string(g_windows->output_window(), std::string(text));
}

void console_flush() {
    if (g_mode == ConsoleMode::Plain || !g_windows) {
        platform::flush_stream(platform::StandardStream::Output);
        return;
    }
    present();
}

void console_clear() {
    if (g_mode == ConsoleMode::Plain || !g_windows) return;
    g_windows->clear_window(g_windows->output_window());
    ui::WindowHandle out = g_windows->output_window();
    g_windows->set_cursor(out, std::max(0, out->iheight - 1), 0);
    present();
}

bool console_read_line(std::string& line) {
    auto& in = platform::input();
    if (g_mode == ConsoleMode::Plain || !g_command) {
        platform::flush_stream(platform::StandardStream::Output);
        platform::LineResult r = in.read_line(LineEditor::kMaxLine);
        if (r.status == platform::LineResult::Status::EndOfInput) return false;
        line = r.text;
        return true;
    }
    // A fresh line at the bottom of the Command window.
    ui::Window* w = g_command;
    if (w->cur_col != 0 || w->cur_row != 0) g_windows->put_string(g_command, "\r\n");
    LineEditor editor(g_history);
    show_command_line(editor);
    for (;;) {
        KeyCode key = in.wait_key(-1);
        if (key == kKeyNone && in.end_of_input()) return false;
        if (key == kKeyNone) continue;
        LineEditor::Outcome outcome = editor.key(key);
        show_command_line(editor);
        if (outcome == LineEditor::Outcome::Done) {
            line = editor.text();
            // Output of the command goes to a new line of the output window.
            ui::WindowHandle out = g_windows->output_window();
            if (out->cur_col != 0) g_windows->put_string(out, "\r\n");
            return true;
        }
    }
}

bool console_ask(const std::string& question, bool default_answer) {
    if (g_mode == ConsoleMode::Plain || !g_windows) {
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
    if (g_mode == ConsoleMode::Plain || !g_windows) {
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
    while (pos <= body.size()) {
        std::size_t nl = body.find('\n', pos);
        lines.push_back(body.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
        if (nl == std::string::npos) break;
        pos = nl + 1;
    }
    std::string hint = text_or_empty(choices ? kMsgChoicePrompt : kMsgPressAnyKey);
    std::size_t width = hint.size();
    for (auto& l : lines) width = std::max(width, l.size());
    int cols = g_windows->cols(), rows = g_windows->rows();
    int w = std::min<int>(static_cast<int>(width) + 4, cols - 2);
    int h = static_cast<int>(lines.size()) + 4;
    ui::WindowHandle dialog = g_windows->create_dialog_window((rows - h) / 2, (cols - w) / 2, h, w, true);
    g_windows->show(dialog);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        g_windows->set_cursor(dialog, static_cast<int>(i), 1);
        g_windows->put_string(dialog, lines[i]);
    }
    g_windows->set_cursor(dialog, static_cast<int>(lines.size()) + 1, 1);
    g_windows->put_string(dialog, hint);
    present();
    platform::input().clear_typeahead();
    char answer = 0;
    for (;;) {
        KeyCode key = platform::input().wait_key(-1);
        if (!choices) break;
        if (key == kKeyNone && platform::input().end_of_input()) {
            answer = 'C';
            break;
        }
        // The key letters of Cancel, Ignore and Suspend.
        auto is = [&](MessageId letters) {
            std::string l = text_or_empty(letters);
            return key < 0x100 && !l.empty() && l.find(static_cast<char>(key)) != std::string::npos;
        };
        if (is(kMsgCancelKeys) || key == kKeyEsc) answer = 'C';
        else if (is(kMsgIgnoreKeys)) answer = 'I';
        else if (suspend && is(kMsgSuspendKeys)) answer = 'S';
        if (answer) break;
    }
    g_windows->release_window(dialog);
    present();
    return answer;
}

}  // namespace tarnic
