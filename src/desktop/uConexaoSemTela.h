#pragma once
// A desktop program started without a screen (the offscreen or minimal
// platform) cannot ask for a missing connection file: its dialog would wait
// for ever with nobody to see it. The program says instead how to write the
// file and ends.

#include <optional>
#include <string>

// The exit status of a desktop program that cannot start without a screen.
inline constexpr int kStatusSemTela = 3;

// The program runs on the offscreen or minimal platform: no window it shows
// is seen.
bool ProgramaSemTela();

// When the connection file `arquivo` is missing and the program runs
// without a screen: the text that names the file and says how to write it
// without a window. Nothing otherwise.
std::optional<std::string> ConexaoSemTela(const std::string& arquivo);
