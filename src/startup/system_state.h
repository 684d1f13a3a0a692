// The system's state: every part of the running system that changes, in
// one object. Each layer keeps its own part (platform::State, mem::State,
// BaseState, LanguageState, ...) and reaches it through one pointer that becoming
// current sets; the accessors (settings(), error_hooks(), ...) read it.
//
// A SystemState is current from its construction to its destruction, which
// gives the previous one back: the program makes one at start, and a test
// runs in a fresh one (tests/support/fresh_state.cpp). The parts are built
// from the bottom layer up, each made current before its members are
// built, and taken down from the top.
#pragma once
#include "language/language_state.h"
#include "memory/state.h"
#include "platform/state.h"
#include "startup/base_state.h"

namespace tarnic {

class SystemState {
public:
    SystemState() = default;
    SystemState(const SystemState&) = delete;
    SystemState& operator=(const SystemState&) = delete;

private:
    // Built first and taken down last: remembers the state that was
    // current and makes it current again.
    struct Previous {
        platform::State* platform = platform::current_state();
        mem::State* memory = mem::current_state();
        BaseState* base = current_base_state();
        LanguageState* language = current_language_state();
        Previous() = default;
        ~Previous() {
            make_current(language);
            make_current(base);
            mem::make_current(memory);
            platform::make_current(platform);
        }
    };
    Previous previous_;

public:
    platform::State platform;
    mem::State memory;
    BaseState base;
    LanguageState language;
};

}  // namespace tarnic
