#pragma once

// The exception the crash test switches throw, so that a record names it by its type.

#include <stdexcept>

class KestrixTestException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
