// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/MessageBox.h"
#include "platform/PlatformServices.h"
#include "tests/support/FakeServices.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>

using namespace platform;

namespace {

// Calls act with the modal box once it shows (polled from a timer, as a user would
// find it on the screen).
void whenBoxShows(std::function<void(QMessageBox*)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(box);
        }
    });
    timer->start();
}

QStringList buttonTexts(QMessageBox* box)
{
    QStringList texts;
    for (QAbstractButton* button : box->buttons())
        texts << button->text();
    texts.sort();
    return texts;
}

QAbstractButton* buttonWithText(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

TEST(MessageBox, ShowsTextTitleIconAndSpanishButtonsAndReturnsTheChoice)
{
    QWidget owner;
    QStringList texts;
    QString shownText, shownTitle;
    QMessageBox::Icon shownIcon = QMessageBox::NoIcon;
    QWidget* parent = nullptr;
    whenBoxShows([&](QMessageBox* box) {
        texts = buttonTexts(box);
        shownText = box->text();
        shownTitle = box->windowTitle();
        shownIcon = box->icon();
        parent = box->parentWidget();
        buttonWithText(box, QStringLiteral("Sí"))->click();
    });
    const MessageAnswer answer =
        QtMessageBoxes().show(&owner, QStringLiteral("Error al guardar\r\n¿Cerrar el programa?"),
                              QStringLiteral("Error no esperado"), MessageIcon::Error, MessageButtons::YesNo);
    EXPECT_EQ(answer, MessageAnswer::Yes);
    EXPECT_EQ(texts, (QStringList{"No", "Sí"}));
    EXPECT_EQ(shownText, QStringLiteral("Error al guardar\n¿Cerrar el programa?"));
    EXPECT_EQ(shownTitle, QStringLiteral("Error no esperado"));
    EXPECT_EQ(shownIcon, QMessageBox::Critical);
    EXPECT_EQ(parent, &owner);
}

TEST(MessageBox, EscapeChoosesTheMildestAnswer)
{
    struct Case {
        MessageButtons buttons;
        MessageAnswer onEscape;
        QStringList texts;
    };
    const Case cases[] = {
        {MessageButtons::Ok, MessageAnswer::Ok, {"Aceptar"}},
        {MessageButtons::OkCancel, MessageAnswer::Cancel, {"Aceptar", "Cancelar"}},
        {MessageButtons::YesNo, MessageAnswer::No, {"No", "Sí"}},
        {MessageButtons::YesNoCancel, MessageAnswer::Cancel, {"Cancelar", "No", "Sí"}},
    };
    for (const Case& c : cases) {
        QStringList texts;
        whenBoxShows([&](QMessageBox* box) {
            texts = buttonTexts(box);
            box->reject(); // what Escape and the close box do
        });
        EXPECT_EQ(QtMessageBoxes().show(nullptr, "texto", "Fotomarco", MessageIcon::Warning, c.buttons),
                  c.onEscape);
        EXPECT_EQ(texts, c.texts);
        // The null boxes show nothing and answer the same.
        EXPECT_EQ(NullMessageBoxes().show(nullptr, "texto", "Fotomarco", MessageIcon::Warning, c.buttons),
                  c.onEscape);
    }
}

// The boxes the program shows go through its services: a test answers them there, and
// the real boxes show again when the fake steps aside.
TEST(MessageBox, AFakeInTheServicesAnswersWithoutShowing)
{
    QWidget owner;
    PlatformServices services;
    auto* fake = testkit::install<testkit::FakeMessageBoxes>(services, &PlatformServices::setMessages);
    fake->answer = [](const MessageRequest&) { return std::optional(MessageAnswer::No); };
    EXPECT_EQ(services.messages().show(&owner, "¿Eliminar?", "Confirmar eliminar", MessageIcon::Question,
                                       MessageButtons::YesNo),
              MessageAnswer::No);
    EXPECT_EQ(services.messages().show(nullptr, "again", "t", MessageIcon::Information), MessageAnswer::No);
    ASSERT_EQ(fake->requests.size(), 2u);
    EXPECT_EQ(fake->requests[0].owner.data(), &owner);
    EXPECT_EQ(fake->requests[0].text, "¿Eliminar?");
    EXPECT_EQ(fake->requests[0].title, "Confirmar eliminar");
    EXPECT_EQ(fake->requests[0].icon, MessageIcon::Question);
    EXPECT_EQ(fake->requests[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(fake->requests[1].text, "again");

    // No answer from the fake: the real box shows.
    fake->answer = [](const MessageRequest&) { return std::optional<MessageAnswer>(); };
    whenBoxShows([](QMessageBox* box) { buttonWithText(box, "Aceptar")->click(); });
    EXPECT_EQ(services.messages().show(nullptr, "real", "t", MessageIcon::Information), MessageAnswer::Ok);

    // Without a fake the services show nothing and answer as Escape would.
    services.setMessages(nullptr);
    EXPECT_EQ(services.messages().show(nullptr, "a", "b", MessageIcon::None, MessageButtons::YesNo),
              MessageAnswer::No);
}

} // namespace
