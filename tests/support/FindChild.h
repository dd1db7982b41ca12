// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The windows keep their widgets private: tests reach them by object name, as a user's
// accessibility tool or an end-to-end test would.

#include <QObject>
#include <QString>

#include <gtest/gtest.h>

namespace testkit {

// The named child (at any depth) of the given type; a missing one fails the test.
template <class T> T* child(const QObject& parent, const char* name)
{
    T* found = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << "no " << name << " in " << qPrintable(parent.objectName());
    return found;
}

} // namespace testkit
