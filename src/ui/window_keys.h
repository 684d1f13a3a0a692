// Keys of the window manager. Key codes are those of platform/keys.h
// everywhere: codes that arrive in an older form (a macro file, a key
// table written with the bare character or scan code) are brought to that
// one form before anything compares them.
#pragma once
#include "platform/keys.h"
#include "ui/windows.h"

namespace tarnic::ui {

// Ctrl+W 0017h -> 2017h, Ctrl+Enter 000Ah -> 200Ah, Shift+Tab 010Fh ->
// 110Fh, Ctrl+F7 0164h -> 2164h; every other code is returned unchanged.
KeyCode normalise_key(KeyCode k);

constexpr KeyCode kKeyMoveWindow = function_key(7, kCtrl);  // Ctrl+F7

// Moving a window from the keyboard (Ctrl+F7): each arrow key moves the
// window one cell; Enter, Esc or Ctrl+F7 again end the move. Returns false
// when the key ended it. Keys that mean nothing here are ignored.
bool window_move_key(WindowSystem& ws, WindowHandle w, KeyCode key);

}  // namespace tarnic::ui
