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
        AccionInicio accion;
    } casos[] = {
        {{"fotomarco"}, AccionInicio::Ventana},
        {{"fotomarco", "--version"}, AccionInicio::Version},
        {{"fotomarco", "--help"}, AccionInicio::Ayuda},
        {{"fotomarco", "-h"}, AccionInicio::Ayuda},
        {{"fotomarco", "--help", "--version"}, AccionInicio::Ayuda},
        {{"fotomarco", "--version", "-h"}, AccionInicio::Version},
        {{"fotomarco", "-platform", "offscreen", "--version"}, AccionInicio::Version},
        // Qt's options and anything else open the window as before.
        {{"fotomarco", "-platform", "offscreen"}, AccionInicio::Ventana},
        {{"fotomarco", "-display", ":1"}, AccionInicio::Ventana},
        {{"fotomarco", "--versión"}, AccionInicio::Ventana},
        {{"fotomarco", "-version"}, AccionInicio::Ventana},
        {{"fotomarco", "--helpme"}, AccionInicio::Ventana},
        // After "--" nothing is an option.
        {{"fotomarco", "--", "--version"}, AccionInicio::Ventana},
        // Requests to the running program.
        {{"fotomarco", "--capturar"}, AccionInicio::Capturar},
        {{"fotomarco", "-display", ":1", "--capturar"}, AccionInicio::Capturar},
        {{"fotomarco", "--capturar", "--help"}, AccionInicio::Capturar},
        {{"fotomarco", "--help", "--capturar"}, AccionInicio::Ayuda},
        {{"fotomarco", "--", "--capturar"}, AccionInicio::Ventana},
        {{"fotomarco", "--Capturar"}, AccionInicio::Ventana},
        {{"fotomarco", "--capturar="}, AccionInicio::Ventana},
        {{"fotomarco", "--grabar"}, AccionInicio::Grabar},
        {{"fotomarco", "--grabar", "--capturar"}, AccionInicio::Grabar},
    };
    for (const auto& c : casos) {
        std::string dicho;
        for (const char* a : c.args)
            dicho += std::string(a) + " ";
        EXPECT_EQ(leerLineaComandos(static_cast<int>(c.args.size()), c.args.data()), c.accion) << dicho;
    }
    // argv[0] alone, or an argc larger than the null-terminated argv, reads no further.
    const char* solo[] = {"--version", nullptr};
    EXPECT_EQ(leerLineaComandos(1, solo), AccionInicio::Ventana);
    EXPECT_EQ(leerLineaComandos(5, solo), AccionInicio::Ventana);
}

TEST(CommandLineTest, OnlyRequestsToTheRunningProgramHaveAMethod)
{
    EXPECT_STREQ(metodoRemoto(AccionInicio::Capturar), "Capturar");
    EXPECT_STREQ(metodoRemoto(AccionInicio::Grabar), "Grabar");
    for (const AccionInicio local : {AccionInicio::Ventana, AccionInicio::Ayuda, AccionInicio::Version})
        EXPECT_EQ(metodoRemoto(local), nullptr);
}

TEST(CommandLineTest, VersionIsOneLineWithTheProjectVersion)
{
    EXPECT_EQ(textoVersion(), std::string("fotomarco ") + programa::version + "\n");
    const QRegularExpression tresNumeros(QRegularExpression::anchoredPattern(R"([0-9]+\.[0-9]+\.[0-9]+)"));
    EXPECT_TRUE(tresNumeros.match(QString::fromUtf8(programa::version)).hasMatch()) << programa::version;
}

TEST(CommandLineTest, HelpNamesEveryOptionInSpanish)
{
    const std::string ayuda = textoAyuda();
    EXPECT_EQ(ayuda.rfind("Uso: fotomarco", 0), 0u);
    for (const char* texto : {"-h, --help", "--version", "--capturar", "--grabar", "CTRL+F12", "al frente",
                              "flechas", "man fotomarco"})
        EXPECT_NE(ayuda.find(texto), std::string::npos) << texto;
    EXPECT_EQ(ayuda.back(), '\n');
    size_t inicio = 0;
    for (size_t fin; (fin = ayuda.find('\n', inicio)) != std::string::npos; inicio = fin + 1)
        EXPECT_LE(fin - inicio, 80u) << ayuda.substr(inicio, fin - inicio); // fits a terminal (bytes)
}
