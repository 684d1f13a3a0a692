// Full redraw of a 132 x 60 screen with 10 overlapping shadowed windows,
// each holding text; prints the time per frame.
#include <chrono>
#include <cstdio>
#include <string>

#include "ui/message_file.h"
#include "ui/windows.h"
#include "startup/system_state.h"

using namespace tarnic::ui;

int main() {
    tarnic::SystemState state;
    const std::string src = __FILE__;
    // Takes the source tree's root from the path this file was compiled under, so the resource
    // files must still lie there when the benchmark runs.
    const std::string dir = src.substr(0, src.rfind("/bench/"));
    auto boxes = read_message_file(dir + "/resources/messages/g24-boxes.txt");
    auto colors = read_message_file(dir + "/resources/messages/g21-colors.txt");
    WindowSystem ws(60, 132);
    // The maps are captured by reference and declared before ws, so they are still alive when ws
    // is destroyed.
    ws.set_box_source([&](int i) { return boxes.count(i) ? boxes[i] : std::string(); });
    ws.colors().set_list_source([&](int i) { return colors.count(i) ? colors[i] : std::string(); });
    ws.colors().load_defaults();
    std::string line(132, 'x');
    for (int r = 0; r < 60; ++r) ws.put_string(ws.screen_window(), line);
    for (int i = 0; i < 10; ++i) {
        DefineWindowArgs a;
        a.name = "w" + std::to_string(i);
        a.r1 = 2 + i * 4;
        a.c1 = 3 + i * 9;
        a.r2 = a.r1 + 18;
        a.c2 = a.c1 + 40;
        a.shadow = true;
        a.title = "Window " + std::to_string(i);
        WindowHandle w = ws.define_window(a);
        // Every window is activated on top of the earlier ones. That leaves w0 at the bottom and
        // w9 uncovered, which the two output timings below rely on.
        ws.activate_window({a.name}, false, {}, Place::Top, false);
        for (int k = 0; k < 17; ++k) ws.put_string(w, "The quick brown fox jumps over the lazy\n");
    }
    const int frames = 2000;
    // One redraw runs before the clock starts, so first-time work doesn't count towards the
    // average.
    ws.redraw_all();
    auto t0 = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f) ws.redraw_all();
    auto t1 = std::chrono::steady_clock::now();
    // The mean over all frames in microseconds: 1 second for the 2000 frames would give 500.
    double us = std::chrono::duration<double, std::micro>(t1 - t0).count() / frames;
    // Output into the bottom (obscured) window and the top (exposed) one.
    WindowHandle bottom = ws.find_user_window("w0"), top = ws.find_user_window("w9");
    auto t2 = std::chrono::steady_clock::now();
    // Each text ends in a newline, so once the cursor has reached the window's last row every
    // further call scrolls it.
    for (int f = 0; f < frames; ++f) ws.put_string(bottom, "obscured output line of text....\n");
    auto t3 = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f) ws.put_string(top, "exposed output line of text.....\n");
    auto t4 = std::chrono::steady_clock::now();
    std::printf("full redraw 132x60, 10 windows: %.1f us per frame (%d frames)\n", us, frames);
    std::printf("line + scroll, obscured window: %.2f us; exposed window: %.2f us\n",
                std::chrono::duration<double, std::micro>(t3 - t2).count() / frames,
                std::chrono::duration<double, std::micro>(t4 - t3).count() / frames);
    return 0;
}
