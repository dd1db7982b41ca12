// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Helpers of the dialog widget tests: the main window with its dialogs, and answering
// modal boxes on the screen.

#include "tests/support/FindChild.h"
#include "tests/support/MainWindowFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

namespace dialogtest {

// Watches for the next modal widget of type T and hands it to answer. After the time
// limit it closes whatever modal widget is up, so a missing box fails instead of hanging.
template <class T> class NextModal {
public:
    explicit NextModal(std::function<void(T*)> answer, int limitMs = 5000)
        : answer_(std::move(answer)), limitMs_(limitMs)
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        clock_.start();
        timer_.start(10);
    }
    bool seen() const { return seen_; }

private:
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (T* widget = qobject_cast<T*>(modal)) {
            timer_.stop();
            seen_ = true;
            answer_(widget);
        } else if (clock_.elapsed() > limitMs_) {
            timer_.stop();
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->done(QDialog::Rejected);
        }
    }

    std::function<void(T*)> answer_;
    int limitMs_;
    QTimer timer_;
    QElapsedTimer clock_;
    bool seen_ = false;
};

// What a message box showed.
struct BoxSeen {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Answers the next message box with the given button and records what it showed.
inline std::unique_ptr<NextModal<QMessageBox>> answerBox(BoxSeen& seen, QMessageBox::StandardButton button)
{
    return std::make_unique<NextModal<QMessageBox>>([&seen, button](QMessageBox* box) {
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        if (QAbstractButton* b = box->button(button))
            b->click();
        else
            box->done(QDialog::Rejected);
    });
}

// The main window and both dialogs as the program creates them, with real message boxes
// (answered on the screen) and the quick help's timer stopped.
class DialogFixture : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        useRealMessageBoxes();
        testkit::child<QTimer>(*main, "firstRunHelpTimer")->stop();
        createDialogs();
    }
};

} // namespace dialogtest
