#pragma once

#include <exception>

#include "platform/text/AnsiString.h"

// The VCL's exception family: every error of the main program carries a user-facing message.
class Exception : public std::exception {
public:
    explicit Exception(AnsiString message) : Message(std::move(message)) {}

    const char* what() const noexcept override { return Message.c_str(); }

    AnsiString Message;
};

// Exceptions the VCL itself raises and the program catches by type.
class EAbort : public Exception {
public:
    using Exception::Exception;
};

class EAssertionFailed : public Exception {
public:
    using Exception::Exception;
};

class EConvertError : public Exception {
public:
    using Exception::Exception;
};

class EInOutError : public Exception {
public:
    using Exception::Exception;
};

class EStreamError : public Exception {
public:
    using Exception::Exception;
};

class EFileStreamError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

class EFCreateError : public EFileStreamError {
public:
    using EFileStreamError::EFileStreamError;
};

class EFOpenError : public EFileStreamError {
public:
    using EFileStreamError::EFileStreamError;
};

class EReadError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

class EWriteError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

// A resource the program looked up by name is not built into it.
class EResNotFound : public Exception {
public:
    using Exception::Exception;
};
