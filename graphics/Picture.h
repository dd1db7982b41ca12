// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>

namespace graphics {

class Bitmap;
class Stream;

enum class ProgressStage { Starting, Running, Ending };

// Base of picture types (such as the GIF image): takes a bitmap, saves itself to a
// stream or a file, and reports progress and changes to optional listeners.
class Picture {
public:
    using ProgressHandler =
        std::function<void(Picture& sender, ProgressStage stage, int percent, const std::string& message)>;
    using ChangeHandler = std::function<void(Picture& sender)>;

    virtual ~Picture() = default;

    // Takes the content of a bitmap (null: clears the picture).
    virtual void assign(Bitmap* source) = 0;
    virtual void saveToStream(Stream& stream) = 0;

    // Saves into a new file that replaces the one at the path once complete. On any
    // failure what was there stays, no partial file is left, and the error passes on.
    void saveToFile(const std::string& path);

    void setOnProgress(ProgressHandler handler) { onProgress_ = std::move(handler); }
    void setOnChange(ChangeHandler handler) { onChange_ = std::move(handler); }

protected:
    void progress(ProgressStage stage, int percent, const std::string& message);
    void changed();

private:
    ProgressHandler onProgress_;
    ChangeHandler onChange_;
};

} // namespace graphics
