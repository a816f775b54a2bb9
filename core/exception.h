#pragma once

#include <exception>
#include <string>
#include <utility>

namespace core {

// The failures of the program: each carries one message text (UTF-8), which the application
// shell shows to the user as it stands.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}

    [[nodiscard]] const std::string& Message() const noexcept { return message_; }
    [[nodiscard]] const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// A text that is not an integer.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

}  // namespace core
