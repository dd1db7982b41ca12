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

TEST(MessageBoxPlacement, ABoxThatMustLeaveTheHoleInSightGoesBesideItsOwner)
{
    const QRect screen(0, 0, 1280, 720);
    const QSize box(400, 150);
    struct Case {
        const char* what;
        QRect owner;
        QRect hole;
        QPoint expected;
    };
    const Case cases[] = {
        {"room below", {440, 100, 400, 300}, {450, 140, 380, 250}, {440, 408}},
        {"room above only", {440, 400, 400, 300}, {450, 440, 380, 250}, {440, 242}},
        {"kept on screen at the left edge", {0, 100, 300, 300}, {10, 140, 280, 250}, {0, 408}},
        {"tall window: to its right", {100, 0, 400, 720}, {110, 40, 380, 670}, {508, 285}},
        // Wider and taller than the room around it: beside the hole, over the toolbar.
        {"beside the hole only", {0, 0, 1280, 720}, {400, 200, 480, 200}, {440, 408}},
    };
    for (const Case& c : cases) {
        const QPoint at = placeBeside(box, c.owner, c.hole, screen);
        EXPECT_EQ(at, c.expected) << c.what;
        EXPECT_FALSE(QRect(at, box).intersects(c.hole)) << c.what;
        EXPECT_TRUE(screen.contains(QRect(at, box))) << c.what;
    }
}

TEST(MessageBoxPlacement, WithoutRoomTheBoxHidesTheLeastOfTheHole)
{
    // The desktop's advice (500x268) over a frame in the middle of a 1280x720 screen: the
    // top of the screen covers six rows of the hole.
    const QRect hole(465, 262, 350, 250);
    const QPoint at = placeBeside({500, 268}, {461, 203, 358, 313}, hole, {0, 0, 1280, 720});
    EXPECT_EQ(at, QPoint(390, 0));
    EXPECT_EQ(QRect(at, QSize(500, 268)).intersected(hole).height(), 6);
}
