// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Wayland connection that wlroots screen copies go through: each still grab's copy,
// and a recording's stream of copies. Internal to platform/wayland.

#include "platform/wayland/OutputPlace.h"
#include "platform/wayland/WaylandClient.h"

#include <wayland-client.h>
#include <wlr-screencopy-unstable-v1-client-protocol.h>

#include <QRect>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace screencopy {

inline constexpr int kFrameTimeoutMs = 2000;

// The byte order of a shared-memory format, or false for one we do not read.
inline bool readableFormat(std::uint32_t format, bool& redFirst)
{
    switch (format) {
    case WL_SHM_FORMAT_ARGB8888:
    case WL_SHM_FORMAT_XRGB8888:
        redFirst = false; // blue, green, red, unused: the bitmap's own layout
        return true;
    case WL_SHM_FORMAT_ABGR8888:
    case WL_SHM_FORMAT_XBGR8888:
        redFirst = true;
        return true;
    default:
        return false;
    }
}

} // namespace screencopy

// One Wayland connection with what a copy needs: the shared-memory global, the screencopy
// manager and each output's place in the logical desktop. The shared memory is kept
// between copies, so a grab of the same size touches no fresh memory.
class ScreencopyConnection {
public:
    // Plain deleters: the protocol's destroy functions are static, which a type shared by
    // several files must not name.
    struct OutputDeleter {
        void operator()(wl_output* output) const noexcept { wl_output_destroy(output); }
    };
    struct PlaceDeleter {
        void operator()(zxdg_output_v1* place) const noexcept { zxdg_output_v1_destroy(place); }
    };
    struct Output {
        std::unique_ptr<wl_output, OutputDeleter> output;
        std::unique_ptr<zxdg_output_v1, PlaceDeleter> place;
        std::uint32_t name = 0;
        QRect logical;
    };

    // A copied frame, valid until the next copy.
    struct Frame {
        const std::uint8_t* pixels = nullptr;
        int width = 0;
        int height = 0;
        int stride = 0;
        bool redFirst = false;
        bool upsideDown = false;
    };

    static std::unique_ptr<ScreencopyConnection> connect()
    {
        std::unique_ptr<ScreencopyConnection> connection(
            new ScreencopyConnection(wl_display_connect(nullptr)));
        if (!connection->display_ || !connection->start())
            return nullptr;
        return connection;
    }

    ~ScreencopyConnection()
    {
        releaseMemory();
        outputs_.clear();
        if (places_)
            zxdg_output_manager_v1_destroy(places_);
        if (manager_)
            zwlr_screencopy_manager_v1_destroy(manager_);
        if (shm_)
            wl_shm_destroy(shm_);
        if (registry_)
            wl_registry_destroy(registry_);
        if (display_)
            wl_display_disconnect(display_);
    }

    ScreencopyConnection(const ScreencopyConnection&) = delete;
    ScreencopyConnection& operator=(const ScreencopyConnection&) = delete;

    // The outputs as the compositor has them now.
    const std::vector<std::unique_ptr<Output>>& outputs()
    {
        if (!broken_)
            roundTrip();
        return outputs_;
    }

    // The outputs as last read, without asking the compositor.
    const std::vector<std::unique_ptr<Output>>& knownOutputs() const noexcept { return outputs_; }

    wl_display* display() const noexcept { return display_; }
    zwlr_screencopy_manager_v1* manager() const noexcept { return manager_; }
    // The compositor copies only what changed (copy_with_damage).
    bool copiesDamage() const noexcept { return version_ >= 2; }

    // Shared memory for a frame of this description (grown only when too small), or null
    // when the system gives none; the buffer's pixels are at memory().
    wl_buffer* bufferFor(std::uint32_t format, std::uint32_t width, std::uint32_t height,
                         std::uint32_t stride)
    {
        FrameState state;
        state.format = format;
        state.width = width;
        state.height = height;
        state.stride = stride;
        return bufferFor(state);
    }
    const std::uint8_t* memory() const noexcept { return static_cast<const std::uint8_t*>(memory_); }

    // Copies the region (the output's logical coordinates) of the output; false when the
    // compositor fails it, the format is one we do not read, or the connection is gone.
    bool copy(const Output& output, const QRect& region, Frame& frame)
    {
        if (broken_)
            return false;
        FrameState state;
        WaylandPtr<zwlr_screencopy_frame_v1, zwlr_screencopy_frame_v1_destroy> handle(
            zwlr_screencopy_manager_v1_capture_output_region(manager_, 0, output.output.get(), region.x(),
                                                             region.y(), region.width(), region.height()));
        zwlr_screencopy_frame_v1_add_listener(handle.get(), &kFrameListener, &state);
        if (!waitFor([&] { return state.described || state.failed; }) || state.failed)
            return false;
        if (!screencopy::readableFormat(state.format, frame.redFirst) || state.width == 0 ||
            state.height == 0 || state.stride < state.width * 4)
            return false;
        wl_buffer* buffer = bufferFor(state);
        if (!buffer)
            return false;
        zwlr_screencopy_frame_v1_copy(handle.get(), buffer);
        if (!waitFor([&] { return state.ready || state.failed; }) || state.failed)
            return false;
        frame.pixels = static_cast<const std::uint8_t*>(memory_);
        frame.width = static_cast<int>(state.width);
        frame.height = static_cast<int>(state.height);
        frame.stride = static_cast<int>(state.stride);
        frame.upsideDown = (state.flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
        return true;
    }

private:
    struct FrameState {
        std::uint32_t format = 0, width = 0, height = 0, stride = 0, flags = 0;
        bool described = false, ready = false, failed = false;
    };

    explicit ScreencopyConnection(wl_display* display) : display_(display) {}

    bool start()
    {
        registry_ = wl_display_get_registry(display_);
        wl_registry_add_listener(registry_, &kRegistryListener, this);
        if (!roundTrip() || !shm_ || !manager_ || !places_)
            return false;
        // The outputs' places arrive after their xdg_output objects exist.
        return roundTrip() && !outputs_.empty();
    }

    bool roundTrip()
    {
        if (wl_display_roundtrip(display_) < 0) {
            broken_ = true;
            return false;
        }
        return true;
    }

    // Reads events until the condition holds; false on a timeout (the frame is dropped, the
    // connection kept) or a dead connection.
    template <typename Condition> bool waitFor(Condition done)
    {
        const WaylandWait result = dispatchUntil(display_, screencopy::kFrameTimeoutMs, done);
        if (result == WaylandWait::Broken)
            return fail();
        return result == WaylandWait::Done;
    }

    bool fail()
    {
        broken_ = true;
        return false;
    }

    wl_buffer* bufferFor(const FrameState& state)
    {
        const std::size_t bytes = std::size_t{state.stride} * state.height;
        if (bytes > capacity_) {
            releaseMemory();
            const int fd = ::memfd_create("fotomarco-screencopy", MFD_CLOEXEC);
            if (fd < 0)
                return nullptr;
            if (::ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
                ::close(fd);
                return nullptr;
            }
            void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (memory == MAP_FAILED) {
                ::close(fd);
                return nullptr;
            }
            pool_ = wl_shm_create_pool(shm_, fd, static_cast<std::int32_t>(bytes));
            ::close(fd); // the pool holds its own reference
            memory_ = memory;
            capacity_ = bytes;
        }
        if (!buffer_ || bufferFormat_ != state.format || bufferWidth_ != state.width ||
            bufferHeight_ != state.height || bufferStride_ != state.stride) {
            if (buffer_)
                wl_buffer_destroy(buffer_);
            buffer_ = wl_shm_pool_create_buffer(pool_, 0, static_cast<std::int32_t>(state.width),
                                                static_cast<std::int32_t>(state.height),
                                                static_cast<std::int32_t>(state.stride), state.format);
            bufferFormat_ = state.format;
            bufferWidth_ = state.width;
            bufferHeight_ = state.height;
            bufferStride_ = state.stride;
        }
        return buffer_;
    }

    void releaseMemory()
    {
        if (buffer_)
            wl_buffer_destroy(buffer_);
        if (pool_)
            wl_shm_pool_destroy(pool_);
        if (memory_)
            ::munmap(memory_, capacity_);
        buffer_ = nullptr;
        pool_ = nullptr;
        memory_ = nullptr;
        capacity_ = 0;
    }

    void addOutput(std::uint32_t name)
    {
        auto output = std::make_unique<Output>();
        output->name = name;
        output->output.reset(
            static_cast<wl_output*>(wl_registry_bind(registry_, name, &wl_output_interface, 1)));
        if (places_)
            describe(*output);
        outputs_.push_back(std::move(output));
    }

    void describe(Output& output)
    {
        if (output.place)
            return;
        output.place.reset(zxdg_output_manager_v1_get_xdg_output(places_, output.output.get()));
        zxdg_output_v1_add_listener(output.place.get(), &OutputPlace::listener, &output.logical);
    }

    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version)
    {
        auto* self = static_cast<ScreencopyConnection*>(data);
        if (std::strcmp(interface, wl_shm_interface.name) == 0) {
            self->shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        } else if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0) {
            self->version_ = std::min<std::uint32_t>(version, 2);
            self->manager_ = static_cast<zwlr_screencopy_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_screencopy_manager_v1_interface, self->version_));
        } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
            self->places_ = static_cast<zxdg_output_manager_v1*>(
                wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, 1));
            for (const auto& output : self->outputs_)
                self->describe(*output);
        } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
            self->addOutput(name);
        }
    }

    static void globalRemoved(void* data, wl_registry*, std::uint32_t name)
    {
        auto& outputs = static_cast<ScreencopyConnection*>(data)->outputs_;
        std::erase_if(outputs, [name](const auto& output) { return output->name == name; });
    }

    static void frameBuffer(void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t width,
                            std::uint32_t height, std::uint32_t stride)
    {
        auto* state = static_cast<FrameState*>(data);
        state->format = format;
        state->width = width;
        state->height = height;
        state->stride = stride;
        state->described = true;
    }
    static void frameFlags(void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags)
    {
        static_cast<FrameState*>(data)->flags = flags;
    }
    static void frameReady(void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t)
    {
        static_cast<FrameState*>(data)->ready = true;
    }
    static void frameFailed(void* data, zwlr_screencopy_frame_v1*)
    {
        static_cast<FrameState*>(data)->failed = true;
    }
    static void frameDamage(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t,
                            std::uint32_t)
    {
    }

    static constexpr wl_registry_listener kRegistryListener{&global, &globalRemoved};
    static constexpr zwlr_screencopy_frame_v1_listener kFrameListener{&frameBuffer, &frameFlags, &frameReady,
                                                                      &frameFailed, &frameDamage};

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_shm* shm_ = nullptr;
    zwlr_screencopy_manager_v1* manager_ = nullptr;
    zxdg_output_manager_v1* places_ = nullptr;
    std::uint32_t version_ = 0;
    // Each output stays where it is while others come and go: its listener holds its place.
    std::vector<std::unique_ptr<Output>> outputs_;
    bool broken_ = false;

    void* memory_ = nullptr;
    std::size_t capacity_ = 0;
    wl_shm_pool* pool_ = nullptr;
    wl_buffer* buffer_ = nullptr;
    std::uint32_t bufferFormat_ = 0, bufferWidth_ = 0, bufferHeight_ = 0, bufferStride_ = 0;
};

} // namespace platform
