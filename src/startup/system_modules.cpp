/*
 * Supplies the ordered list of modules that start-up installs, and defines one of them here: the
 * session module, which ties QUIT to the shutdown sequence and hands the interpreter the main
 * loop's pass. The other entries come from accessors of their own layers, so this is where the
 * layers meet.
 */
#include "startup/system_modules.h"

#include "expr/builtins.h"
#include "expr/host_functions.h"
#include "language/dispatch.h"
#include "language/interpreter.h"
#include "language/prompted_input.h"
#include "language/set_command.h"
#include "language/verbs.h"
#include "listings/items.h"
#include "listings/print_streams.h"
#include "startup/main_loop.h"
#include "startup/startup.h"
#include "indexes/indexes_module.h"
#include "tables/tables_module.h"
#include "ui/window_verbs.h"

namespace tarnic {

namespace {

// The verbs of the top of the system.
const Module& session_module() {
    // Built on the first call and kept for the life of the process, so the address put in the list
    // stays valid.
    static const Module m = [] {
        Module m;
        m.name = "session";
        m.verbs = {{verb::QUIT, [](const uint8_t*) { quit_system(0); }}};
        // A nested loop of the interpreter reads the Command window through
        // the main loop's pass.
        m.start = [] { interp::set_interactive_pass(&interactive_pass); };
        return m;
    }();
    return m;
}

}  // namespace

const ModuleList& system_modules() {
    static const ModuleList list = {
        &language_module(),
        &listings::output_module(),
        &listings::print_module(),
        &set_module(),
        &expr::builtins_module(),
        &expr::host_functions_module(),
        &session_module(),
        &ui::window_module(),
        &interp::program_module(),
        &interp::prompted_input_module(),
        &tables::tables_module(),
        &indexes::indexes_module(),
    };
    return list;
}

}  // namespace tarnic
