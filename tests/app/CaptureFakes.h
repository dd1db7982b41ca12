// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A main window that records what the capture operation does to it (the desktop's fakes
// are in tests/support/FakeServices.h).

#include "app/CaptureOperation.h"
#include "app/Settings.h"

#include <QStringList>

#include <functional>
#include <optional>

namespace capturetest {

// Records every step as one line of text, in order.
class FakeHost final : public CaptureHost {
public:
    // The transcript in call order, so one list comparison catches a missing step, an extra one
    // and a wrong order. The const getters add nothing to it: reading the settings or the caption
    // more often does not change the list.
    QStringList steps;
    // Built by a lambda called on the spot, so that one field can be set here while the others
    // keep the defaults of CaptureSettings.
    CaptureSettings values = [] {
        CaptureSettings a;
        a.namePattern = QStringLiteral("%n");
        return a;
    }();
    bool sound = true;
    bool suppressed = false;
    bool active = false;
    // x, y, width and height all differ, so a mix-up of any two of them shows in a test.
    QRect area{10, 20, 30, 40};
    QString currentCaption = QStringLiteral("Fotomarco - por x (30px por 40px)");
    QString lastCapture = QStringLiteral("LabelPath");

    const CaptureSettings& settings() const override { return values; }
    bool soundOn() const override { return sound; }
    bool afterCaptureDialogSuppressed() const override { return suppressed; }
    bool mainWindowActive() const override { return active; }
    QRect holeOnScreen() const override { return area; }
    QString caption() const override { return currentCaption; }
    // The new text replaces what caption() returns, so code that reads the caption, changes it and
    // puts the old one back gets its own text again.
    void setCaption(const QString& t) override
    {
        currentCaption = t;
        steps << QStringLiteral("caption ") + t;
    }
    void enableLastCapture() override { steps << QStringLiteral("enable last capture"); }
    void bringToFront() override { steps << QStringLiteral("front"); }
    // Returns at once: there is no real window whose disappearance has to be waited for.
    void hideAndWait() override { steps << QStringLiteral("hide"); }
    void showAgain() override { steps << QStringLiteral("show"); }
    // The line puts the caption before the text, the reverse of the parameters: text "b" with
    // caption "a" gives "message a b". The kind is not recorded.
    void message(const QString& text, const QString& caption, MessageKind) override
    {
        steps << QStringLiteral("message ") + caption + u' ' + text;
    }
    void playSound() override { steps << QStringLiteral("sound"); }
    void captureTaken() override { steps << QStringLiteral("taken"); }
    void setLastCapture(const QString& path) override
    {
        lastCapture = path;
        steps << QStringLiteral("path ") + path;
    }
    void showAfterCaptureDialog() override { steps << QStringLiteral("dialog"); }
};

} // namespace capturetest
