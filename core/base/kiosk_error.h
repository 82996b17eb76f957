#pragma once
// The one error type of the kiosk: a wide message text, as shown and logged.
#include <exception>
#include <string>

namespace kiosk {

class KioskError : public std::exception {
public:
    explicit KioskError(std::wstring message) : message_(std::move(message)) {}
    const std::wstring& message() const noexcept { return message_; }
    const char* what() const noexcept override { return "kiosk error"; }

private:
    std::wstring message_;
};

// Message text of any exception, for logging and error boxes.
std::wstring ErrorText(const std::exception& e);

} // namespace kiosk
