// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

// Base of the errors raised by the desktop services.
class PlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A service that this session does not offer (no X11 connection, no screen).
class ServiceUnavailable : public PlatformError {
public:
    using PlatformError::PlatformError;
};

// A screen picture the desktop did not give (no screenshot service, refused, no answer,
// unreadable picture). The text is for the user.
class CaptureRefused : public PlatformError {
public:
    using PlatformError::PlatformError;
};

// A screen stream stopped or failed while recording. The text is for the user (UTF-8).
class StreamEnded : public PlatformError {
public:
    using PlatformError::PlatformError;
};

// A preferences file could not be written; the old file, if any, is left whole.
class ProfileWriteError : public PlatformError {
public:
    using PlatformError::PlatformError;
};

} // namespace platform
