// The system's state: every part of the running system that changes, in
// one object. Each layer keeps its own part (platform::State, mem::State,
// BaseState, LanguageState, ScreenState, the subsystems' states such as
// tables::TablesState, indexes::IndexesState, TopState), defined in that layer,
// and reaches it through one pointer that becoming current sets; the
// accessors (settings(), interpreter(), input(), ...) read it, and a few on
// the hottest paths (settings(), variables(), evaluator(), the_system())
// keep a direct pointer to their member, set at the same time.
//
// A SystemState is current from its construction to its destruction, which
// makes the previous one current again: the program makes one at start,
// and every test runs in a fresh one (tests/support/fresh_state.cpp). The
// parts are built from the bottom layer up, each made current before its
// members are built, and taken down from the top.
#pragma once
#include "language/language_state.h"
#include "memory/state.h"
#include "platform/state.h"
#include "startup/base_state.h"
#include "indexes/indexes_state.h"
#include "startup/top_state.h"
#include "tables/tables_state.h"
#include "ui/screen_state.h"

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
        ScreenState* screen = current_screen_state();
        tables::TablesState* tables = tables::current_tables_state();
        indexes::IndexesState* indexes = indexes::current_indexes_state();
        TopState* top = current_top_state();
        Previous() = default;
        ~Previous() {
            make_current(top);
            indexes::make_current(indexes);
            tables::make_current(tables);
            make_current(screen);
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
    ScreenState screen;
    tables::TablesState tables;
    indexes::IndexesState indexes;
    TopState top;
};

}  // namespace tarnic
