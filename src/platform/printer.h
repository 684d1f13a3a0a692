// Printer ports: PRN, LPT1 to LPT3 and COM1 to COM3 as byte sinks.
//
// A printer name is taken without a trailing ":" and without regard to
// case: "PRN" is LPT1; "LPT1" to "LPT3" are the parallel ports, "COM1" to
// "COM3" the serial ports; every other name is a file or device that the
// output layer writes through the file layer (not through this module).
//
// Each port is mapped to a host target by an environment variable:
//     TARNIC_LPT1, TARNIC_LPT2, TARNIC_LPT3, TARNIC_COM1, TARNIC_COM2,
//     TARNIC_COM3, and TARNIC_PRN (used for LPT1 when TARNIC_LPT1 is unset)
// A value beginning with "|" is a command run by /bin/sh -c that receives
// the printed bytes on its standard input (one command per opening of the
// port, i.e. one print job; its output is discarded), e.g.
//     TARNIC_LPT1='|lpr -P office'
// any other value is a host file or device, opened for appending (created
// when missing), e.g. TARNIC_LPT2=/dev/usb/lp0 or TARNIC_LPT3=/tmp/out.prn.
// Without a variable: a parallel port is "|lpr" when lpr is found along
// PATH, else the spool file "LPTn.PRN" in the current directory; COMn is
// the device /dev/ttyS(n-1).
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tarnic::platform {

enum class PortKind { File, Parallel, Serial };
struct PortName {
    PortKind kind = PortKind::File;
    int number = 0;  // 1-3 for the ports
    bool operator==(const PortName&) const = default;
};
PortName classify_printer_name(std::string_view name);
std::string port_label(PortName port);  // "LPT1", "COM2"

// The host target of a port: the variable's value or the default above.
std::string port_target(PortName port);

class PrinterPort {
public:
    // Opens the port's target; nullptr when it cannot be opened (then
    // last_error() is 406 "Printer not ready.").
    static std::unique_ptr<PrinterPort> open(PortName port);
    ~PrinterPort();
    PrinterPort(const PrinterPort&) = delete;
    PrinterPort& operator=(const PrinterPort&) = delete;

    // Writes all bytes; false when the target refused them (a device gone,
    // a print command that ended).
    bool write(const void* data, size_t count);
    bool write_byte(uint8_t b) { return write(&b, 1); }
    // The readiness poll: true when a byte can be taken now.
    bool ready();
    // Ends the job: closes the target and, for a command, waits for it.
    // False when a write had failed or the command did not end with 0.
    bool close();
    const std::string& target() const { return target_; }

private:
    PrinterPort() = default;
    std::string target_;
    int fd_ = -1;
    pid_t child_ = -1;
    bool failed_ = false;
};

}  // namespace tarnic::platform
