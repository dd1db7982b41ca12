#include "graphics/Picture.h"

#include "graphics/Stream.h"

#include <cstdio>

namespace graphics {

void Picture::saveToFile(const std::string& path)
{
    FileWriteStream stream(path); // a file that cannot be created is left alone
    try {
        saveToStream(stream);
        stream.close();
    } catch (...) {
        try {
            stream.close();
        } catch (...) {
        }
        std::remove(path.c_str()); // no half-written file stays behind
        throw;
    }
}

void Picture::progress(ProgressStage stage, int percent, const std::string& message)
{
    if (onProgress_)
        onProgress_(*this, stage, percent, message);
}

void Picture::changed()
{
    if (onChange_)
        onChange_(*this);
}

} // namespace graphics
