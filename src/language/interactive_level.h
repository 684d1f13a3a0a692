// The interactive level: non-zero while the main loop reads command lines
// at the Command window, 0 while it runs program lines. DO sets it to 0 for
// the program it starts, SUSPEND and an error's Suspend give the Command
// window back with the program kept, RESUME and the program's end return.
#pragma once

namespace tarnic {

// Bits of the interactive level.
constexpr int kLevelInteractive = 1;
constexpr int kLevelSuspended = 2;
constexpr int kLevelStartupPending = 4;

inline int& interactive_level() {
    static int level = kLevelInteractive;
    return level;
}

}  // namespace tarnic
