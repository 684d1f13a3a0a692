// Modules: how a subsystem plugs into the system.
//
// A subsystem (the command language, the output commands, the windows, the
// programs, later the tables, indexes, SQL, ...) describes itself as one
// Module: plain tables of what it adds, which install_module() enters into
// the registries of the lower layers (the dispatch table, the verb
// templates, the function table, the SET keyword table, the name resolver
// list, the purge clients) and uninstall_module() takes out again. Start-up
// and the test fixtures install the same list of modules, in its order.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "expr/evaluator.h"
#include "expr/functions.h"
#include "language/clauses.h"
#include "language/dispatch.h"
#include "language/set_command.h"
#include "language/work_areas.h"
#include "memory/handles.h"

namespace tarnic {

struct Module {
    // A verb: its handler and, when the module brings the verb's syntax, its
    // template (otherwise the line compiler's built-in table gives it). A
    // verb that several modules share names, for every module but one, the
    // form of its lines that the module takes (`takes`); a line that no
    // form takes goes to the module without one.
    struct Verb {
        uint8_t code = 0;
        VerbHandler handler;
        VerbForm takes = nullptr;
        std::optional<VerbTemplate> syntax = std::nullopt;
    };
    // A SET keyword by its code: the module receives the argument bytes of
    // the forms it owns. A code has one owner; the claim of a second module
    // is refused.
    struct SetKeyword {
        uint8_t code = 0;
        SetKeywordHandler handler;
    };
    // A layer of name resolution; layers of a higher rank are asked first
    // (expr::kFieldLayer before expr::kMemoryVariableLayer). The resolver
    // belongs to the system state, so the module names how to reach it.
    struct Resolver {
        int rank = 0;
        expr::NameResolver& (*resolver)() = nullptr;
    };

    std::string name;
    // Runs first: the module's tables read from the resource container.
    std::function<void()> load;
    std::vector<Verb> verbs;
    expr::FunctionList functions;  // by name in the function table
    std::vector<SetKeyword> set_keywords;
    std::vector<Resolver> resolvers;
    // The work areas of the tables (one module provides them).
    WorkAreas* work_areas = nullptr;
    // Caches whose blocks the memory manager may free under pressure.
    std::vector<mem::PurgeClient> purge_clients;
    // Runs after the tables are entered: whatever else the module sets up.
    std::function<void()> start;
    // Runs while an error is being reported (before an ON ERROR routine).
    std::function<void()> after_error;
    // The module that keeps the user resource table opens it at start-up,
    // once the configuration is read: 0, or the error number of the
    // failure.
    std::function<int()> open_resource_file;
    // Runs when call level `level` ends (it returns or is cancelled).
    std::function<void(int level)> level_ended;
    // Runs after each command typed at the Command window, and once a
    // clock tick while a program runs (the automatic flush of the tables).
    std::function<void()> after_command;
    // Runs at shutdown and at an abnormal end, modules in reverse order.
    std::function<void()> shutdown;
};

// What the module list keeps: the modules installed, in the order of their
// installation, and what they lent. A part of the language layer's state.
struct ModuleRegistry {
    struct Installed {
        const Module* module;
        std::vector<int> purge_ids;
    };
    std::vector<Installed> installed;
    // The level_ended steps gathered, so that the end of a call level costs
    // nothing when no module has one.
    std::vector<const std::function<void(int)>*> level_steps;
    std::vector<const std::function<void()>*> command_steps;
    WorkAreas* work_areas = nullptr;
};

// Enters the module's tables into the registries and runs its load and
// start steps. Installing a module again first takes the old one out. The
// module must live until it is uninstalled.
void install_module(const Module& m);
// Takes out what install_module() entered; the verbs, functions and SET
// keywords go back to "Feature not available.".
void uninstall_module(const Module& m);
// Installs each module of the list in order / takes them out in reverse.
using ModuleList = std::vector<const Module*>;
void install_modules(const ModuleList& list);
void uninstall_modules(const ModuleList& list);

// The modules installed, in the order of their installation.
std::vector<const Module*> installed_modules();
// The after_error, level_ended, after_command and shutdown steps of the installed modules
// (shutdown last installed first; a step that fails does not stop the
// others).
void run_after_error_steps();
void run_level_ended_steps(int level);
void run_after_command_steps();
void run_module_shutdown_steps();

}  // namespace tarnic
