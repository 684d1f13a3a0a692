/*
 * Brings older key codes to one form and turns each arrow key into a one-cell move_by, while
 * Enter, Esc and Ctrl+F7 end the move.
 */
#include "ui/window_keys.h"

namespace tarnic::ui {

KeyCode normalise_key(KeyCode k) {
    switch (k) {
        case 0x0017: return ctrl_letter('w');
        case 0x000A: return kKeyCtrlEnter;
        case 0x010F: return kKeyBackTab;
        case 0x0164: return kKeyMoveWindow;
        default: return k;
    }
}

bool window_move_key(WindowSystem& ws, WindowHandle w, KeyCode key) {
    // Must come before the switch, or the older 0164h would be ignored instead of ending the move.
    key = normalise_key(key);
    switch (key) {
        case kKeyEnter:
        case kKeyEsc:
        case kKeyMoveWindow: return false;
        case kKeyUp: ws.move_by(w, -1, 0); break;
        case kKeyDown: ws.move_by(w, 1, 0); break;
        case kKeyLeft: ws.move_by(w, 0, -1); break;
        case kKeyRight: ws.move_by(w, 0, 1); break;
        default: break;
    }
    return true;
}

}  // namespace tarnic::ui
