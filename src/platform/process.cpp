/*
 * Runs a shell command as a child process and reports how it ended. run_command() picks the shell
 * with command_processor(), then holds a Guard for the whole life of the child, so signals and
 * hooks are put back on each return path. The hooks live in the layer's shared state, so a state
 * must be made current before they are set or a command is run.
 */
#include "platform/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/file_system.h"
#include "platform/state.h"

extern char** environ;

namespace tarnic::platform {

namespace {


bool is_executable_file(const char* p) { return p && *p && file_system().executable(p); }

// Restores the signal dispositions and runs resume on every way out.
class Guard {
public:
    // Signals are ignored before the suspend hook runs, so an interrupt during the handover cannot
    // end the system. The flush comes last, so text the hook left in a stream appears before the
    // child's output.
    Guard() {
        struct sigaction ign{};
        ign.sa_handler = SIG_IGN;
        sigemptyset(&ign.sa_mask);
        sigaction(SIGINT, &ign, &old_int_);
        sigaction(SIGQUIT, &ign, &old_quit_);
        if (state().process_hooks.suspend) state().process_hooks.suspend();
        std::fflush(nullptr);
    }
    ~Guard() {
        sigaction(SIGINT, &old_int_, nullptr);
        sigaction(SIGQUIT, &old_quit_, nullptr);
        if (state().process_hooks.resume) state().process_hooks.resume();
    }

private:
    struct sigaction old_int_{}, old_quit_{};
};

}  // namespace

// Moves the old hooks out before storing the new ones, so a caller can pass the result back later
// to reinstate them.
ProcessHooks set_process_hooks(ProcessHooks hooks) {
    ProcessHooks prev = std::move(state().process_hooks);
    state().process_hooks = std::move(hooks);
    return prev;
}

std::string command_processor() {
    const char* comspec = std::getenv("COMSPEC");
    if (is_executable_file(comspec)) return comspec;
    const char* shell = std::getenv("SHELL");
    // Unlike COMSPEC, this value is not tested for being executable; a wrong one shows up as a
    // failed start in run_command().
    if (shell && *shell) return shell;
    return "/bin/sh";
}

RunResult run_command(std::string_view command) {
    RunResult r;
    std::string processor = command_processor();
    std::string cmd(command);
    Guard guard;

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child gets the default handling of the signals the system ignores
    // meanwhile (and of whatever it had set to be ignored before).
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    // The signal set and the mask stored above take effect only through these flags.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    char* argv[] = {processor.data(), const_cast<char*>("-c"), cmd.data(), nullptr};
    pid_t pid;
    bool search = processor.find('/') == std::string::npos;
    int rc = search ? posix_spawnp(&pid, processor.c_str(), nullptr, &attr, argv, environ)
                    : posix_spawn(&pid, processor.c_str(), nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return r;

    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        // A handled signal such as SIGTERM interrupts the wait, which must then go on or the child
        // would be left unreaped.
        if (errno != EINTR) return r;
    }
    r.started = true;
    // A child ended by signal 9 gives 128 + 9 = 137.
    if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) r.status = 128 + WTERMSIG(status);
    return r;
}

}  // namespace tarnic::platform
