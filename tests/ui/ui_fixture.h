// A window system on a 25 x 80 screen with the shipped box-drawing sets
// and default colour lists, read from the resource sources.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "language/errors.h"
#include "support/lines.h"
#include "ui/message_file.h"
#include "ui/windows.h"

namespace tarnic::ui::testing {

// The message file is parsed at the first call and kept in a function static, so later fixtures in
// the same process share one map.
inline const std::map<int, std::string>& box_texts() {
    static const auto t = read_message_file(std::string(TARNIC_SOURCE_DIR) + "/resources/messages/g24-boxes.txt");
    return t;
}
inline const std::map<int, std::string>& color_texts() {
    static const auto t = read_message_file(std::string(TARNIC_SOURCE_DIR) + "/resources/messages/g21-colors.txt");
    return t;
}

// Both sources are set before load_defaults, so the defaults can come from the colour file.
// Windows that exist by then, such as the screen window, still hold an attribute from before; it
// is reset to pair 1, and the screen is cleared last so that its cells take the new attribute.
inline void attach_texts(WindowSystem& ws) {
    ws.set_box_source([](int i) {
        // A number that is not in the file gives an empty string, not an error.
        auto it = box_texts().find(i);
        return it == box_texts().end() ? std::string() : it->second;
    });
    ws.colors().set_list_source([](int i) {
        auto it = color_texts().find(i);
        return it == color_texts().end() ? std::string() : it->second;
    });
    ws.colors().load_defaults();
    for (auto* w : ws.window_list()) w->text_attr = ws.pair_attr(w, 1);
    ws.clear_window(ws.screen_window());
}

using test::error_of;

class UiTest : public ::testing::Test {
protected:
    UiTest() { attach_texts(ws); }
    WindowHandle define(const std::string& name, int r1, int c1, int r2, int c2,
                        DefineWindowArgs extra = {}) {
        // The name and corners overwrite whatever extra held. It is passed by value, so a test can
        // reuse one DefineWindowArgs for several windows.
        extra.name = name;
        extra.r1 = r1;
        extra.c1 = c1;
        extra.r2 = r2;
        extra.c2 = c2;
        return ws.define_window(extra);
    }
    void activate(const std::string& name) { ws.activate_window({name}, false, {}, Place::Top, false); }
    const platform::Cell& at(int r, int c) const { return ws.video().at(r, c); }
    std::string row_text(int r, int c0, int n) const {
        std::string s;
        for (int c = c0; c < c0 + n; ++c) s += static_cast<char>(at(r, c).ch);
        return s;
    }
    WindowSystem ws{25, 80};
};

}  // namespace tarnic::ui::testing
