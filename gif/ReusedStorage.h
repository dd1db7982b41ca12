// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

namespace gif {

// Working memory kept per thread between pictures: touching fresh pages costs more
// than the work done in them, and the encoder's objects are made afresh per picture.
// An object borrows the thread's `T` for its lifetime; a second one alive at the same
// time gets a fresh `T` of its own. The content is whatever the last user left.
template <class T> class TReusedStorage {
public:
    TReusedStorage()
    {
        Slot& s = slot();
        if (!s.busy) {
            s.busy = true;
            value_ = &s.value;
        } else {
            own_ = std::make_unique<T>();
            value_ = own_.get();
        }
    }
    ~TReusedStorage()
    {
        if (!own_)
            slot().busy = false;
    }
    TReusedStorage(const TReusedStorage&) = delete;
    TReusedStorage& operator=(const TReusedStorage&) = delete;

    T& operator*() const noexcept { return *value_; }
    T* operator->() const noexcept { return value_; }

private:
    struct Slot {
        T value;
        bool busy = false;
    };
    static Slot& slot()
    {
        static thread_local Slot s;
        return s;
    }

    T* value_ = nullptr;
    std::unique_ptr<T> own_;
};

} // namespace gif
