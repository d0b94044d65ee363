#pragma once
// The --screenshot option of the configuration program: opens one screen
// on the database of the connection file, waits for its first paint and
// saves it as a PNG. Screens: "parametros", "empresas" (on its first
// company), "webservices" and "estados".

#include <string>

class Clock;
class Prompter;

// The names CapturaTelaConfig knows, separated by blanks.
inline constexpr const char* kTelasCapturaConfig = "parametros empresas webservices estados";

// Needs a running QApplication; returns the program's exit status (0 when
// the PNG was written, 2 for an unknown screen).
int CapturaTelaConfig(const std::string& tela, const std::string& png, Prompter& prompter, Clock& relogio);
