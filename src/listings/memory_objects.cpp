/*
 * Builds the text listing user windows, with a heading, one row for each and a closing count.
 * Without a window system it gives the title and a count of 0.
 */
#include "listings/memory_objects.h"

#include "platform/screen.h"
#include "startup/console.h"
#include "startup/format.h"
#include "startup/resources.h"
#include "ui/windows.h"

namespace tarnic::listings {

namespace {

std::string group8(int index) { return message_text(MessageId(8 * 1024 + index)); }

// A corner: "%d,%-3d" on the first ten rows, else "%2d,%-2d".
std::string corner(int row, int col) {
    // Both forms fill five characters for columns below 100: row 5, column 7 gives "5,7  " and row
    // 12 gives "12,7 ".
    return format_message(row < 10 ? "%d,%-3d" : "%2d,%-2d", {row, col});
}

}  // namespace

std::string memory_objects_listing() {
    ui::WindowSystem* ws = console_windows();
    std::string s = "\n" + group8(148);
    int count = 0;
    if (ws) {
        for (ui::WindowHandle w : ws->window_list()) {
            if (w->type != ui::kTypeUser) continue;
            // The column heading appears only once a user window is found.
            if (count++ == 0) s += "\n" + group8(150);
            int bytes = int(w->contents.size() * sizeof(platform::Cell));
            s += format_message("\n%-12s %5s     %5s     %d %-7s",
                                {w->name, corner(w->top, w->left),
                                 corner(w->top + w->height - 1, w->left + w->width - 1), bytes, group8(143)});
            if (w == ws->output_window()) s += group8(151);
        }
    }
    s += "\n" + format_message(group8(149).c_str(), {count});
    return s;
}

}  // namespace tarnic::listings
