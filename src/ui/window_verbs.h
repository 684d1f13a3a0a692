// The window commands of the language, the W... functions, and the start-up
// colours: the handlers that read compiled lines and call the window
// system of the console.
#pragma once
#include <functional>
#include <optional>
#include <string>

#include "ui/windows.h"

namespace tarnic {
struct Module;
}

namespace tarnic::ui {

// Registers the verb handlers (DEFINE/ACTIVATE/DEACTIVATE/SHOW/HIDE/
// RELEASE/CLEAR/MOVE/SIZE/ZOOM WINDOW, ACTIVATE SCREEN, SAVE/RESTORE WINDOW
// and SCREEN) and the functions WROWS ... ISCOLOR, ROW and COL. The other
// forms of the shared verbs (DEFINE MENU, RELEASE variables, SAVE TO ...)
// raise "Feature not available." until their commands are built.
const Module& window_module();
// Installs that module alone (tests).
void install_window_commands();

// The window system the commands act on: the console's, unless a test
// put another in its place (nullptr gives the console's back).
WindowSystem& command_windows();
void set_command_windows(WindowSystem* ws);

// SAVE SCREEN TO variable and RESTORE SCREEN FROM variable meet the memory
// variables here. `store` puts a value of type S into the variable as
// STORE does; `fetch` gives the image an S variable holds and raises
// "Data type mismatch." for a variable of another type (and what a missing
// variable raises). Until the memory variables install them, both forms
// raise "Feature not available.".
struct ScreenImageVariableHooks {
    std::function<void(const std::string& name, const ScreenImage& image)> store;
    std::function<ScreenImage(const std::string& name)> fetch;
};
ScreenImageVariableHooks& screen_image_variable_hooks();

// Applies the window part of the configuration once the console is open:
// SHADOWS and BLINK, the BORDER style, and the COLOR lines in file order
// (COLOR = pairs, COLOR OF area = pair, COLOR OF SCHEME n = list). A line
// whose value does not parse changes what it parsed up to its fault and
// nothing else; it stops nothing.
void apply_window_configuration();

// SET BORDER TO and the BORDER configuration value: a keyword (SINGLE,
// DOUBLE, PANEL, NONE, SYSTEM) or a list of up to 16 character codes or
// one-character strings separated by commas.
BorderString border_from_text(const WindowSystem& ws, const std::string& text);

}  // namespace tarnic::ui
