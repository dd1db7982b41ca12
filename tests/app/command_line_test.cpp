// SPDX-License-Identifier: GPL-3.0-or-later
// The options answered before any window exists: which one wins, what is left to Qt, and the
// texts they print.

#include "app/CommandLine.h"
#include "app/HelpText.h"
#include "app/ProgramInfo.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <vector>

// Checks the functions that turn the arguments into one start action and supply the texts and
// method names that go with it. The tests call them directly, with no application object or
// window. The first recognised option decides, arguments that are not recognised are passed over,
// and "--" ends the search. Only the capture and record actions lead on to a method name for the
// running program.
TEST(CommandLineTest, FirstOfOurOptionsWinsAndTheRestIsLeftToQt)
{
    const struct {
        std::vector<const char*> args;
        StartAction action;
    } cases[] = {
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
    for (const auto& c : cases) {
        std::string said;
        for (const char* a : c.args)
            said += std::string(a) + " ";
        // These arrays have no null at the end, so the count is the only thing that stops the
        // parser from reading past them.
        EXPECT_EQ(parseCommandLine(static_cast<int>(c.args.size()), c.args.data()), c.action) << said;
    }
    // argv[0] alone, or an argc larger than the null-terminated argv, reads no further.
    const char* alone[] = {"--version", nullptr};
    // The program's own name is never taken as an option, even when it reads "--version".
    EXPECT_EQ(parseCommandLine(1, alone), StartAction::Window);
    // The null at index 1 ends the search although the count claims five arguments.
    EXPECT_EQ(parseCommandLine(5, alone), StartAction::Window);
}

TEST(CommandLineTest, OnlyRequestsToTheRunningProgramHaveAMethod)
{
    EXPECT_STREQ(remoteMethod(StartAction::Capture), "Capturar");
    EXPECT_STREQ(remoteMethod(StartAction::Record), "Grabar");
    // A null method tells the caller that there is nothing to ask of a running program.
    for (const StartAction local : {StartAction::Window, StartAction::Help, StartAction::Version})
        EXPECT_EQ(remoteMethod(local), nullptr);
}

TEST(CommandLineTest, VersionIsOneLineWithTheProjectVersion)
{
    EXPECT_EQ(versionText(), std::string("fotomarco ") + program::version + "\n");
    // The anchored pattern must match the whole text, so "1.2.3" passes and "1.2.3-beta" does not.
    const QRegularExpression threeNumbers(QRegularExpression::anchoredPattern(R"([0-9]+\.[0-9]+\.[0-9]+)"));
    EXPECT_TRUE(threeNumbers.match(QString::fromUtf8(program::version)).hasMatch()) << program::version;
}

TEST(CommandLineTest, HelpNamesEveryOptionInSpanish)
{
    const std::string help = helpText();
    // Searching backwards from position 0 can only match at the very start, so this means "begins
    // with".
    EXPECT_EQ(help.rfind("Uso: fotomarco", 0), 0u);
    for (const char* text : {"-h, --help", "--version", "--capturar", "--grabar", "CTRL+F12", "al frente",
                             "flechas", "man fotomarco"})
        EXPECT_NE(help.find(text), std::string::npos) << text;
    // The loop below measures only lines that end in a newline, so without this check a long last
    // line could slip by.
    EXPECT_EQ(help.back(), '\n');
    size_t start = 0;
    for (size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 80u) << help.substr(start, end - start); // fits a terminal (bytes)
}
