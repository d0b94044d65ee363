#pragma once
// The --screenshot option of the monitor: opens one screen on the database
// of the connection file, waits for its first paint and saves it as a PNG.
// Screens: "menu" (the main window), "conexao" (the connection dialog),
// "movimentacao" (the movement screen after one refresh), "xml" (the XML
// view of the first request that holds a sent XML), "xml-dobrado" (the same
// with the elements two levels under the root folded), "andamento" (the
// requests with errors, listed), "entrada" (the received documents listed
// whole), "converte" (the folder conversion run over the folder
// "xml-recebidos" of the program folder, when there is one) and "emitidas"
// (the issued documents screen after a query of every NF-e).

#include <string>

class Prompter;
class ProcessLauncher;

// The names CapturaTela knows, separated by blanks.
inline constexpr const char* kTelasCaptura = "menu conexao movimentacao xml xml-dobrado andamento entrada converte emitidas";

// Needs a running QApplication; returns the program's exit status (0 when
// the PNG was written).
int CapturaTela(const std::string& tela, const std::string& png, Prompter& prompter,
                ProcessLauncher& lancador, const std::string& programa);
