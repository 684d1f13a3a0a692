/*
 * Sets up the language system inside a test process, runs programs in it and takes it down,
 * calling host_language(), host_run() and unhost_language() in that order.
 */
#include "support/program_host.h"

#include "language/errors.h"
#include "language/interpreter.h"
#include "language/module.h"
#include "language/programs.h"
#include "language/variables.h"
#include "memory/handles.h"
#include "startup/resources.h"
#include "startup/settings.h"
#include "startup/startup.h"
#include "startup/system_modules.h"

namespace tarnic::test {

bool host_language(const std::string& container, listings::OutputSink* sink, std::size_t arena) {
    if (!mem::memory_init(arena)) return false;
    if (!open_resource_container(container)) return false;
    reset_settings();
    install_modules(system_modules());
    listings::set_output_sink(listings::Stream::Console, sink);
    interp::interpreter().reset();
    prog::clear_program_cache();
    vars::names().clear();
    // The number of variables comes from the settings, so reset_settings() must have run by now.
    vars::variables().reset(settings().mvcount);
    interactive_level() = kLevelInteractive;
    return true;
}

void host_run(const std::string& name) {
    try {
        interp::interpreter().call(name);
        interp::interpreter().run_program();
    } catch (...) {
        // Cancels what is still running before the error reaches the caller, so a later host_run()
        // does not start on top of it.
        interp::interpreter().cancel_all();
        throw;
    }
}

void unhost_language() {
    interp::interpreter().reset();
    prog::clear_program_cache();
    vars::variables().reset(256);
    // Modules, hooks and the sink are detached before the container and the memory manager go.
    uninstall_modules(system_modules());
    error_hooks() = ErrorHooks{};
    interp::set_interactive_pass(nullptr);
    listings::set_output_sink(listings::Stream::Console, nullptr);
    close_resource_container();
    mem::memory_shutdown();
    reset_settings();
}

}  // namespace tarnic::test
