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

// The current system state's level (a part of the language layer's
// state, language/language_state.h).
namespace detail {
extern int* g_interactive_level;
}
inline int& interactive_level() { return *detail::g_interactive_level; }

}  // namespace tarnic
