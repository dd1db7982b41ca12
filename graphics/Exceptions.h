// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>
#include <string>

namespace graphics {

// Base of every error raised by the picture and bitmap types.
class GraphicsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A picture or bitmap that cannot be read or does not fit the operation.
class EInvalidGraphic : public GraphicsError {
public:
    using GraphicsError::GraphicsError;
};

// An operation that is not valid for the bitmap in its current state
// (for example "Scan line index out of range").
class EInvalidGraphicOperation : public GraphicsError {
public:
    using GraphicsError::GraphicsError;
};

class EOutOfMemory : public GraphicsError {
public:
    using GraphicsError::GraphicsError;
};

// A picture type cannot take the given source (for example a bitmap assigned to
// a picture that cannot hold it).
class EConvertError : public GraphicsError {
public:
    using GraphicsError::GraphicsError;
};

// A stream took fewer bytes than it was given: "Stream write error".
class EStreamWriteError : public GraphicsError {
public:
    EStreamWriteError() : GraphicsError("Stream write error") {}
    // With the system's reason, such as "No space left on device".
    explicit EStreamWriteError(const std::string& reason) : GraphicsError("Stream write error. " + reason) {}
};

// A file could not be created or opened for writing.
class EFileCreateError : public GraphicsError {
public:
    using GraphicsError::GraphicsError;
};

} // namespace graphics
