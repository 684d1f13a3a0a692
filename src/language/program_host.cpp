/*
 * Builds up the language layer in-process, runs programs on it and takes it down again.
 * host_language must succeed before host_run is called, and unhost_language ends the session by
 * clearing the programs, the hooks and the memory arena.
 */
#include "language/program_host.h"

#include "expr/evaluator.h"
#include "expr/functions.h"
#include "language/dispatch.h"
#include "language/errors.h"
#include "language/interpreter.h"
#include "language/keywords.h"
#include "language/programs.h"
#include "language/variables.h"
#include "listings/items.h"
#include "memory/handles.h"
#include "startup/resources.h"
#include "startup/run_line.h"
#include "startup/settings.h"
#include "startup/startup.h"

namespace tarnic::interp {

bool host_language(const std::string& container, listings::OutputSink* sink) {
    if (!mem::memory_init(16u << 20)) return false;
    if (!open_resource_container(container)) return false;
    // Both tables are read from the container, so it has to be open by now.
    init_keyword_tables_from_container();
    expr::init_function_table_from_container();
    install_language_handlers();
    listings::install_output_commands();
    listings::set_output_sink(listings::Stream::Console, sink);
    reset_settings();
    install_program_commands();
    interpreter().reset();
    prog::clear_program_cache();
    vars::names().clear();
    // Sized by mvcount, so the settings must have been reset before this.
    vars::variables().reset(settings().mvcount);
    the_system().interactive_level = kLevelInteractive;
    return true;
}

void host_run(const std::string& name) {
    try {
        interpreter().call(name);
        interpreter().run_program();
    } catch (...) {
        // Covers a failed load as well as a failed run: the interpreter is cancelled before the
        // caller sees the error.
        interpreter().cancel_all();
        throw;
    }
}

void unhost_language() {
    interpreter().reset();
    // Done while the arena still stands, because Procedure::unload gives a block back only when
    // the memory manager is ready.
    prog::clear_program_cache();
    vars::variables().reset(256);
    expr::set_name_resolver(nullptr);
    error_hooks() = ErrorHooks{};
    program_runner() = nullptr;
    listings::set_output_sink(listings::Stream::Console, nullptr);
    close_resource_container();
    mem::memory_shutdown();
    reset_settings();
}

}  // namespace tarnic::interp
