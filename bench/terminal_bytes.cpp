// Bytes the terminal backend writes per frame: a 132 x 60 screen with 10
// overlapping shadowed windows, shown on a pseudo-terminal of that size
// (TERM xterm-256color). Prints the bytes of the first full frame, of a
// full redraw that changes nothing, of a one-cell change, and of one line of
// output scrolling a window.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/terminal_backend.h"
#include "ui/message_file.h"
#include "ui/windows.h"
#include "startup/system_state.h"

using namespace tarnic;

namespace {

// The reader thread adds to this count while the main thread samples it, so it has to be atomic.
std::atomic<long> g_bytes{0};

// Waits until the reader has seen every byte written so far.
long settle() {
    // Text still held in the stdio buffer has not reached the pseudo-terminal yet, so it is pushed
    // out before the count is watched.
    std::fflush(stdout);
    long last = -1;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        long now = g_bytes.load();
        // Two equal samples 30 ms apart count as quiet. Because last starts at -1, the first
        // sample can't match and the wait takes at least two rounds.
        if (now == last) return now;
        last = now;
    }
}

}  // namespace

int main() {
    tarnic::SystemState state;
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return 1;
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    if (slave < 0) return 1;
    struct winsize ws {};
    ws.ws_row = 60;
    ws.ws_col = 132;
    ioctl(slave, TIOCSWINSZ, &ws);
    // Keeps the real standard output before dup2 replaces it. The results are printed through this
    // descriptor, so they don't pass through the reader and its count.
    int report = dup(STDOUT_FILENO);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    setenv("TERM", "xterm-256color", 1);
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        char buf[65536];
        while (!stop) {
            // The 20 ms timeout lets the loop look at stop again when nothing arrives. A plain
            // blocking read would leave join() waiting.
            struct pollfd p {master, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) g_bytes += n;
            else if (n < 0) break;
        }
    });

    const std::string src = __FILE__;
    const std::string dir = src.substr(0, src.rfind("/bench/"));
    auto boxes = ui::read_message_file(dir + "/resources/messages/g24-boxes.txt");
    auto colors = ui::read_message_file(dir + "/resources/messages/g21-colors.txt");
    long full = 0, same = 0, one = 0, line = 0;
    {
        platform::TerminalBackend term;
        ui::WindowSystem w(60, 132);
        // The lambdas hold references to the maps, which are declared outside the block and so
        // outlive the window system. Testing count() first keeps operator[] from adding entries
        // for unknown numbers.
        w.set_box_source([&](int i) { return boxes.count(i) ? boxes[i] : std::string(); });
        w.colors().set_list_source([&](int i) { return colors.count(i) ? colors[i] : std::string(); });
        w.colors().load_defaults();
        std::string text(132, 'x');
        for (int r = 0; r < 60; ++r) w.put_string(w.screen_window(), text);
        ui::WindowHandle last = nullptr;
        for (int i = 0; i < 10; ++i) {
            ui::DefineWindowArgs a;
            a.name = "w" + std::to_string(i);
            // Each window lies 4 rows lower and 9 columns further right than the one before. The
            // last, i = 9, spans rows 38 to 56 and columns 84 to 124, inside the 60 x 132 screen.
            a.r1 = 2 + i * 4;
            a.c1 = 3 + i * 9;
            a.r2 = a.r1 + 18;
            a.c2 = a.c1 + 40;
            a.shadow = true;
            a.title = "Window " + std::to_string(i);
            last = w.define_window(a);
            w.activate_window({a.name}, false, {}, ui::Place::Top, false);
            for (int k = 0; k < 17; ++k) w.put_string(last, "The quick brown fox jumps over the lazy\n");
        }
        w.redraw_all();
        // Waiting first keeps bytes from the backend's start out of the first frame's figure.
        long before = settle();
        term.present(w.video());
        full = settle() - before;

        before = settle();
        w.redraw_all();
        term.present(w.video());
        same = settle() - before;

        before = settle();
        w.set_cursor(last, 0, 0);
        w.put_char(last, 'Q');
        term.present(w.video());
        one = settle() - before;

        before = settle();
        // Starting on the last inner row makes the leading newline scroll the window instead of
        // just moving the cursor down.
        w.set_cursor(last, last->iheight - 1, 0);
        w.put_string(last, "\nA new line scrolls the window up by one row");
        term.present(w.video());
        line = settle() - before;
    }
    // The backend was destroyed at the end of the block while the reader still ran, so its closing
    // output is drained too. The reader must then end before master is closed, since it polls that
    // descriptor.
    settle();
    stop = true;
    reader.join();
    close(master);
    dprintf(report,
            "terminal bytes per frame, 132x60, 10 windows: first frame %ld, unchanged redraw %ld, "
            "one cell %ld, one scrolled line %ld\n",
            full, same, one, line);
    return 0;
}
