/*
 * Enters modules into the language layer's registries, takes them out again and runs their steps.
 * install_module registers a module's tables and records it in the current language state;
 * uninstall_module reverses this from the same Module object, which must therefore stay alive and
 * keep its tables unchanged. The list of installed modules sets the order of the steps, and the
 * level and command steps are also gathered into pointer lists rebuilt at each change.
 */
#include "language/module.h"

#include <algorithm>

#include "language/errors.h"
#include "language/language_state.h"

namespace tarnic {

namespace {

using Installed = ModuleRegistry::Installed;

std::vector<Installed>& installed() { return language_state().modules.installed; }
std::vector<const std::function<void(int)>*>& level_steps() { return language_state().modules.level_steps; }

// The lists point at the function objects inside the modules, so they must be rebuilt before a
// module taken out is destroyed.
void gather_level_steps() {
    auto& steps = level_steps();
    steps.clear();
    auto& commands = language_state().modules.command_steps;
    commands.clear();
    for (const Installed& i : installed()) {
        if (i.module->level_ended) steps.push_back(&i.module->level_ended);
        if (i.module->after_command) commands.push_back(&i.module->after_command);
    }
}

// A step that raises is dropped; the next one runs.
template <class F>
void protected_step(const F& step) {
    // Only a TarnicError is swallowed; another exception passes through to the caller.
    try {
        with_error_frame([&] { step(); });
    } catch (const TarnicError&) {
    }
}

}  // namespace

// With no areas provided, callers get a shared default object, so they need no null check.
WorkAreas& work_areas() {
    static WorkAreas none;
    WorkAreas* provided = language_state().modules.work_areas;
    return provided ? *provided : none;
}

void set_work_areas(WorkAreas* areas) { language_state().modules.work_areas = areas; }

void install_module(const Module& m) {
    // Takes out an earlier installation of the same object, so its purge clients are not
    // registered twice; for a module not installed this does nothing.
    uninstall_module(m);
    if (m.load) m.load();
    for (const Module::Verb& v : m.verbs) {
        if (v.syntax) register_verb_template(v.code, *v.syntax);
        register_verb_handler(v.code, v.handler, v.takes);
    }
    for (const auto& f : m.functions.entries) expr::register_function(f.name, f.handler);
    for (const Module::SetKeyword& k : m.set_keywords) register_set_keyword(k.code, k.handler);
    for (const Module::Resolver& r : m.resolvers) expr::add_name_resolver(r.rank, &r.resolver());
    if (m.work_areas) set_work_areas(m.work_areas);
    // Keeps the purge client ids, which uninstalling needs to take the clients out.
    Installed entry{&m, {}};
    for (const mem::PurgeClient& c : m.purge_clients) entry.purge_ids.push_back(mem::register_purge_client(c));
    installed().push_back(std::move(entry));
    gather_level_steps();
    error_hooks().module_cleanups = run_after_error_steps;
    // Last, so the step finds the module's tables registered and the module in the list.
    if (m.start) m.start();
}

// Modules are matched by address: an equal copy of an installed module is not found, and nothing
// happens.
void uninstall_module(const Module& m) {
    auto& list = installed();
    auto it = std::find_if(list.begin(), list.end(), [&m](const Installed& i) { return i.module == &m; });
    if (it == list.end()) return;
    for (const Module::Verb& v : m.verbs) {
        unregister_verb_handler(v.code, v.takes);
        if (v.syntax) unregister_verb_template(v.code);
    }
    // A null handler takes the place of the function's own.
    for (const auto& f : m.functions.entries) expr::register_function(f.name, nullptr);
    for (const Module::SetKeyword& k : m.set_keywords) unregister_set_keyword(k.code);
    for (const Module::Resolver& r : m.resolvers) expr::remove_name_resolver(&r.resolver());
    // Clears the work areas only if they are still this module's; those set later by another
    // module stay.
    if (m.work_areas && &work_areas() == m.work_areas) set_work_areas(nullptr);
    // The ids belong to the list entry, so they are used before it is erased.
    for (int id : it->purge_ids) mem::unregister_purge_client(id);
    list.erase(it);
    gather_level_steps();
}

void install_modules(const ModuleList& list) {
    for (const Module* m : list) install_module(*m);
}

void uninstall_modules(const ModuleList& list) {
    for (auto it = list.rbegin(); it != list.rend(); ++it) uninstall_module(**it);
}

std::vector<const Module*> installed_modules() {
    std::vector<const Module*> out;
    for (const Installed& i : installed()) out.push_back(i.module);
    return out;
}

void run_after_error_steps() {
    for (const Installed& i : installed())
        if (i.module->after_error) protected_step(i.module->after_error);
}

// A step must not install or uninstall modules, because that rebuilds the list being walked here.
void run_level_ended_steps(int level) {
    for (const auto* step : level_steps()) (*step)(level);
}

void run_after_command_steps() {
    for (const auto* step : language_state().modules.command_steps) (*step)();
}

void run_module_shutdown_steps() {
    // Works on a copy, so a shutdown step may uninstall modules without disturbing the loop.
    auto list = installed();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (!it->module->shutdown) continue;
        // Catches every exception, so one failing shutdown does not keep the remaining modules
        // from theirs.
        try {
            it->module->shutdown();
        } catch (...) {
        }
    }
}

}  // namespace tarnic
