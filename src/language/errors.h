// Errors are raised by number and unwind as C++ exceptions.
#pragma once
#include <exception>

namespace tarnic {

// The exception that carries an error number from the place that raised it
// to the error frame or recovery point that handles it.
class TarnicError : public std::exception {
public:
    explicit TarnicError(int number) : number_(number) {}
    int number() const { return number_; }
    const char* what() const noexcept override { return "tarnic error"; }

private:
    int number_;
};

// Raises error `number`; never returns to its caller.
[[noreturn]] void raise_error(int number);

}  // namespace tarnic
