// The platform's error kinds: every error raised to a caller is one of these.
#pragma once

#include <stdexcept>
#include <string>

namespace engine {

// Base of all platform errors. what() is the message; Kind() names the error kind.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    virtual const char* Kind() const noexcept { return "Exception"; }
};

#define ENGINE_DECLARE_ERROR(Name, BaseName)                                                               \
    class Name : public BaseName {                                                                         \
    public:                                                                                                \
        using BaseName::BaseName;                                                                          \
        const char* Kind() const noexcept override { return #Name; }                                      \
    };

// An argument error that names the parameter at fault.
class ArgumentException : public Exception {
public:
    explicit ArgumentException(const std::string& message, std::string paramName = {})
        : Exception(message), paramName_(std::move(paramName)) {}
    const std::string& ParamName() const noexcept { return paramName_; }
    const char* Kind() const noexcept override { return "ArgumentException"; }

private:
    std::string paramName_;
};

// A missing argument: the message is the parameter's name unless one is given.
class ArgumentNullException : public ArgumentException {
public:
    explicit ArgumentNullException(const std::string& paramName, const std::string& message = {})
        : ArgumentException(message.empty() ? "Value cannot be null." : message, paramName) {}
    const char* Kind() const noexcept override { return "ArgumentNullException"; }
};

class ArgumentOutOfRangeException : public ArgumentException {
public:
    explicit ArgumentOutOfRangeException(const std::string& paramName, const std::string& message = {})
        : ArgumentException(message.empty() ? "Specified argument was out of the range of valid values."
                                            : message,
                            paramName) {}
    const char* Kind() const noexcept override { return "ArgumentOutOfRangeException"; }
};

ENGINE_DECLARE_ERROR(InvalidOperationException, Exception)
ENGINE_DECLARE_ERROR(EndOfStreamException, Exception)
ENGINE_DECLARE_ERROR(InvalidCastException, Exception)
ENGINE_DECLARE_ERROR(FormatException, Exception)
ENGINE_DECLARE_ERROR(CryptographicException, Exception)
ENGINE_DECLARE_ERROR(NotSupportedException, Exception)
ENGINE_DECLARE_ERROR(IOException, Exception)
ENGINE_DECLARE_ERROR(FileNotFoundException, IOException)
ENGINE_DECLARE_ERROR(DirectoryNotFoundException, IOException)
ENGINE_DECLARE_ERROR(UnauthorizedAccessException, Exception)
ENGINE_DECLARE_ERROR(TimeoutException, Exception)
// An error raised by a Java plug-in call: a missing class or method, or the Java side throwing.
ENGINE_DECLARE_ERROR(JavaException, Exception)

#undef ENGINE_DECLARE_ERROR

} // namespace engine
