/*
 * Sends print output to a port, which stands for a host file, a device or a shell command. A
 * printer name is classified into a port, the environment and defaults turn the port into a
 * target, and PrinterPort::open() opens that target as a file or starts the command with a pipe to
 * its input. A failed write, or a command found to have ended, marks the port as failed, and
 * ready() and close() report it. The outcome of a command is known only at close(), which waits
 * for it to end.
 */
#include "platform/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "language/error_numbers.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/paths.h"

extern char** environ;

namespace tarnic::platform {

namespace {

bool on_host_path(const char* program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string_view list(path);
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string_view::npos) end = list.size();
        std::string dir(list.substr(start, end - start));
        // By the convention for PATH an empty element means the current directory.
        if (dir.empty()) dir = ".";
        if (file_system().executable(dir + "/" + program)) return true;
        start = end + 1;
    }
    return false;
}

// Writes with SIGPIPE held back, so that a print command that has ended
// gives EPIPE instead of ending the system.
ssize_t write_no_sigpipe(int fd, const char* p, size_t n) {
    sigset_t pipe_set, old, pending;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    sigpending(&pending);
    // A SIGPIPE already pending before the write belongs to someone else and must not be consumed
    // below.
    bool was_pending = sigismember(&pending, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_set, &old);
    ssize_t r;
    do {
        r = file_system().write(fd, p, n);
    } while (r < 0 && errno == EINTR);
    // The signal calls that follow may change errno, while the caller needs the value left by the
    // write.
    int e = errno;
    // A write cut short by the reader's end returns what it wrote and still
    // raises the signal: consume it whenever this write caused it.
    sigpending(&pending);
    if (!was_pending && sigismember(&pending, SIGPIPE)) {
        struct timespec zero{0, 0};
        // The zero timeout takes the pending signal without waiting for one.
        while (sigtimedwait(&pipe_set, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    // The old mask may be restored only after the signal is consumed; otherwise it would be
    // delivered at this point.
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = e;
    return r;
}

}  // namespace

PortName classify_printer_name(std::string_view name) {
    // One trailing colon is ignored, so "lpt1:" and "LPT1" are the same port.
    if (!name.empty() && name.back() == ':') name.remove_suffix(1);
    std::string n = upper_ascii(name);
    if (n == "PRN") return {PortKind::Parallel, 1};
    if (n.size() == 4 && n[3] >= '1' && n[3] <= '3') {
        if (n.compare(0, 3, "LPT") == 0) return {PortKind::Parallel, n[3] - '0'};
        if (n.compare(0, 3, "COM") == 0) return {PortKind::Serial, n[3] - '0'};
    }
    // Names outside the ranges, such as "LPT4", end here with a default PortName.
    return {};
}

std::string port_label(PortName port) {
    switch (port.kind) {
    case PortKind::Parallel: return "LPT" + std::to_string(port.number);
    case PortKind::Serial: return "COM" + std::to_string(port.number);
    case PortKind::File: break;
    }
    return {};
}

// The port's own variable comes first, then TARNIC_PRN for LPT1 alone. Without them COM1 becomes
// /dev/ttyS0, while a parallel port goes to lpr if PATH has it and else to a file such as
// LPT2.PRN. A leading "|" marks a command.
std::string port_target(PortName port) {
    if (port.kind == PortKind::File) return {};
    std::string label = port_label(port);
    if (const char* v = std::getenv(("TARNIC_" + label).c_str()); v && *v) return v;
    if (port.kind == PortKind::Parallel && port.number == 1)
        if (const char* v = std::getenv("TARNIC_PRN"); v && *v) return v;
    if (port.kind == PortKind::Serial) return "/dev/ttyS" + std::to_string(port.number - 1);
    if (on_host_path("lpr")) return "|lpr";
    return label + ".PRN";
}

std::unique_ptr<PrinterPort> PrinterPort::open(PortName port) {
    std::string target = port_target(port);
    if (target.empty()) {
        set_last_error(err::PRINTER_NOT_READY);
        return nullptr;
    }
    std::unique_ptr<PrinterPort> p(new PrinterPort);
    p->target_ = target;
    if (target[0] == '|') {
        int fds[2];
        // Close-on-exec keeps the write end out of this command and of programs started later; a
        // copy held elsewhere would keep the command from seeing the end of its input. The copy
        // made as descriptor 0 does not carry the flag.
        if (pipe2(fds, O_CLOEXEC) != 0) {
            set_last_error(err::PRINTER_NOT_READY);
            return nullptr;
        }
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[0], 0);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        std::string cmd = target.substr(1);
        char* argv[] = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"), cmd.data(), nullptr};
        pid_t pid;
        int rc = posix_spawn(&pid, "/bin/sh", &fa, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&fa);
        ::close(fds[0]);
        // This catches a shell that cannot be started. A command unknown to the shell shows up
        // later, as a failed write or a nonzero exit status.
        if (rc != 0) {
            ::close(fds[1]);
            set_last_error(err::PRINTER_NOT_READY);
            return nullptr;
        }
        p->fd_ = fds[1];
        p->child_ = pid;
    } else {
        int fd = open_host_file(target, Access::Write, kOpenMayCreate | kOpenAppend);
        if (fd < 0) {
            set_last_error(err::PRINTER_NOT_READY);
            return nullptr;
        }
        p->fd_ = fd;
    }
    set_last_error(0);
    return p;
}

// Discards the result of close() and, for a command, may block until it ends. Callers who need the
// outcome call close() themselves.
PrinterPort::~PrinterPort() { close(); }

bool PrinterPort::write(const void* data, size_t count) {
    if (fd_ < 0) return false;
    const char* p = static_cast<const char*>(data);
    while (count > 0) {
        ssize_t n = write_no_sigpipe(fd_, p, count);
        // A write may take part of the data, hence the loop; a result of 0 counts as failure,
        // since repeating it might never end.
        if (n <= 0) {
            failed_ = true;
            return false;
        }
        p += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

bool PrinterPort::ready() {
    if (fd_ < 0 || failed_) return false;
    if (child_ > 0) {
        int status;
        if (waitpid(child_, &status, WNOHANG) == child_) {
            // The process has now been reaped, so close() must not wait for it again.
            child_ = -1;
            failed_ = true;  // the command ended: it takes nothing more
            return false;
        }
    }
    struct pollfd pfd{fd_, POLLOUT, 0};
    // A zero timeout makes this a pure query that does not block.
    int r = poll(&pfd, 1, 0);
    return r > 0 && (pfd.revents & POLLOUT) && !(pfd.revents & (POLLERR | POLLHUP | POLLNVAL));
}

bool PrinterPort::close() {
    bool ok = !failed_;
    if (fd_ >= 0) {
        // A file target was opened through the file layer, which keeps
        // account of it for the shutdown; the pipe to a command was not.
        if (target_[0] != '|') {
            if (!close_file(fd_)) ok = false;
        } else if (file_system().close(fd_) != 0 && errno != EINTR) {
            ok = false;
        }
        // The descriptor is closed before the wait below: a command that reads to the end of its
        // input would otherwise never finish.
        fd_ = -1;
    }
    if (child_ > 0) {
        int status = 0;
        while (waitpid(child_, &status, 0) < 0) {
            if (errno != EINTR) {
                // A status of -1 does not count as a normal exit, so the test below reports
                // failure.
                status = -1;
                break;
            }
        }
        child_ = -1;
        if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) ok = false;
    }
    // With everything reset, a second close() does nothing and returns true, as when the
    // destructor follows an explicit call.
    failed_ = false;
    return ok;
}

}  // namespace tarnic::platform
