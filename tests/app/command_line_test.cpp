// SPDX-License-Identifier: GPL-3.0-or-later
// The options answered before any window exists: which one wins, what is left to Qt, and the
// texts they print.

#include "app/CommandLine.h"
#include "app/ProgramInfo.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <vector>

TEST(CommandLineTest, FirstOfOurOptionsWinsAndTheRestIsLeftToQt)
{
    const struct {
        std::vector<const char*> args;
        StartAction action;
    } casos[] = {
        {{"fotomarco"}, StartAction::Window},
        {{"fotomarco", "--version"}, StartAction::Version},
        {{"fotomarco", "--help"}, StartAction::Help},
        {{"fotomarco", "-h"}, StartAction::Help},
        {{"fotomarco", "--help", "--version"}, StartAction::Help},
        {{"fotomarco", "--version", "-h"}, StartAction::Version},
        {{"fotomarco", "-platform", "offscreen", "--version"}, StartAction::Version},
        // Qt's options and anything else open the window as before.
        {{"fotomarco", "-platform", "offscreen"}, StartAction::Window},
        {{"fotomarco", "-display", ":1"}, StartAction::Window},
        {{"fotomarco", "--versión"}, StartAction::Window},
        {{"fotomarco", "-version"}, StartAction::Window},
        {{"fotomarco", "--helpme"}, StartAction::Window},
        // After "--" nothing is an option.
        {{"fotomarco", "--", "--version"}, StartAction::Window},
        // Requests to the running program.
        {{"fotomarco", "--capturar"}, StartAction::Capture},
        {{"fotomarco", "-display", ":1", "--capturar"}, StartAction::Capture},
        {{"fotomarco", "--capturar", "--help"}, StartAction::Capture},
        {{"fotomarco", "--help", "--capturar"}, StartAction::Help},
        {{"fotomarco", "--", "--capturar"}, StartAction::Window},
        {{"fotomarco", "--Capturar"}, StartAction::Window},
        {{"fotomarco", "--capturar="}, StartAction::Window},
        {{"fotomarco", "--grabar"}, StartAction::Record},
        {{"fotomarco", "--grabar", "--capturar"}, StartAction::Record},
    };
    for (const auto& c : casos) {
        std::string dicho;
        for (const char* a : c.args)
            dicho += std::string(a) + " ";
        EXPECT_EQ(parseCommandLine(static_cast<int>(c.args.size()), c.args.data()), c.action) << dicho;
    }
    // argv[0] alone, or an argc larger than the null-terminated argv, reads no further.
    const char* solo[] = {"--version", nullptr};
    EXPECT_EQ(parseCommandLine(1, solo), StartAction::Window);
    EXPECT_EQ(parseCommandLine(5, solo), StartAction::Window);
}

TEST(CommandLineTest, OnlyRequestsToTheRunningProgramHaveAMethod)
{
    EXPECT_STREQ(remoteMethod(StartAction::Capture), "Capturar");
    EXPECT_STREQ(remoteMethod(StartAction::Record), "Grabar");
    for (const StartAction local : {StartAction::Window, StartAction::Help, StartAction::Version})
        EXPECT_EQ(remoteMethod(local), nullptr);
}

TEST(CommandLineTest, VersionIsOneLineWithTheProjectVersion)
{
    EXPECT_EQ(versionText(), std::string("fotomarco ") + program::version + "\n");
    const QRegularExpression tresNumeros(QRegularExpression::anchoredPattern(R"([0-9]+\.[0-9]+\.[0-9]+)"));
    EXPECT_TRUE(tresNumeros.match(QString::fromUtf8(program::version)).hasMatch()) << program::version;
}

TEST(CommandLineTest, HelpNamesEveryOptionInSpanish)
{
    const std::string ayuda = helpText();
    EXPECT_EQ(ayuda.rfind("Uso: fotomarco", 0), 0u);
    for (const char* texto : {"-h, --help", "--version", "--capturar", "--grabar", "CTRL+F12", "al frente",
                              "flechas", "man fotomarco"})
        EXPECT_NE(ayuda.find(texto), std::string::npos) << texto;
    EXPECT_EQ(ayuda.back(), '\n');
    size_t inicio = 0;
    for (size_t fin; (fin = ayuda.find('\n', inicio)) != std::string::npos; inicio = fin + 1)
        EXPECT_LE(fin - inicio, 80u) << ayuda.substr(inicio, fin - inicio); // fits a terminal (bytes)
}
