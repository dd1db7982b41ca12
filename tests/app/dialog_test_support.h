#pragma once

// Helpers of the dialog widget tests: a main window on null services with a desktop that
// records what it is asked to open or mail, a private home, and answering modal boxes.

#include "app/FormCapGuardada.h"
#include "app/FormOpciones.h"
#include "app/Unit1.h"
#include "platform/Desktop.h"
#include "platform/PlatformServices.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

namespace dialogtest {

class RecordingDesktop final : public platform::Desktop {
public:
    QStringList opened;
    QList<std::pair<QString, QString>> mails; // subject, attachment
    std::uint32_t mailResult = 0;

    void openPath(const QString& path) override { opened << path; }
    void openUrl(const QUrl& url) override { opened << url.toString(); }
    std::uint32_t sendMail(const QString& subject, const QString& attachmentPath) override
    {
        mails.append({subject, attachmentPath});
        return mailResult;
    }
};

// Sets an environment variable for the scope of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    QByteArray old_;
    bool had_;
};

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

// A private home and configuration folder, a main window on null services (with a
// recording desktop) and both dialogs, as the program creates them.
class DialogFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home_.isValid());
        homeEnv_ = std::make_unique<ScopedEnv>("HOME", home_.path().toUtf8());
        configEnv_ = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", (home_.path() + "/.config").toUtf8());
        services_ = platform::PlatformServices::null();
        auto desktop = std::make_unique<RecordingDesktop>();
        desktop_ = desktop.get();
        services_.desktop = std::move(desktop);
        main_ = std::make_unique<TFrmMain>(services_);
        FrmMain = main_.get();
        main_->TimerINI->stop();
        opciones_ = std::make_unique<TFrmOpciones>(main_.get());
        FrmOpciones = opciones_.get();
        capGuar_ = std::make_unique<TFrmCapGuar>(main_.get());
        FrmCapGuar = capGuar_.get();
    }

    void TearDown() override
    {
        FrmCapGuar = nullptr;
        FrmOpciones = nullptr;
        capGuar_.reset();
        opciones_.reset();
        main_.reset();
        FrmMain = nullptr;
        configEnv_.reset();
        homeEnv_.reset();
    }

    QString home() const { return home_.path(); }

    QTemporaryDir home_;
    std::unique_ptr<ScopedEnv> homeEnv_;
    std::unique_ptr<ScopedEnv> configEnv_;
    platform::PlatformServices services_;
    RecordingDesktop* desktop_ = nullptr;
    std::unique_ptr<TFrmMain> main_;
    std::unique_ptr<TFrmOpciones> opciones_;
    std::unique_ptr<TFrmCapGuar> capGuar_;
};

} // namespace dialogtest
