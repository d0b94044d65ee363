#pragma once
// The monitor's self-update check: when the update folder holds a copy of
// the monitor program newer than the running one, the outside updater
// UlqaUpd (beside the program) is started with two arguments, the new file
// and the file to replace, and the monitor must end.
//
// The updater and the candidate are started or handed over only when they
// are regular files that neither the group nor others may write, so that
// nobody but their owner decides what the updater runs. The start goes
// through the ProcessLauncher (no shell, no elevation) and is logged.

#include <string>

class Prompter;
class ProcessLauncher;

// The updater's file name, beside the program.
inline constexpr const char* kArquivoAtualizador = "UlqaUpd";

class TAtualizacao {
 public:
  TAtualizacao(Prompter& prompter, ProcessLauncher& lancador) : prompter_(prompter), lancador_(lancador) {}

  // `pasta` ends with "/" (the connection dialog stores it so); `programa`
  // is the full path of the running monitor. True when the updater was
  // started and the monitor must end now; false otherwise, any problem
  // having been shown already.
  bool Atualiza(const std::string& pasta, const std::string& programa);

 private:
  Prompter& prompter_;
  ProcessLauncher& lancador_;
};
