#pragma once
// The monitor's self-update check: when the update folder holds a copy of
// the monitor program newer than the running one, the outside updater
// UlqaUpd (beside the program) is started with two arguments, the new file
// and the file to replace, and the monitor must end.
//
// Nothing another account controls is run or handed over: the candidate is
// opened once (not through a symlink) and judged on that descriptor, and the
// updater by its own entry; each must be a regular file of root or of the
// monitor's user that neither the group nor others may write, in folders
// (each one up to "/") that no one else may write. The candidate's checked
// bytes are copied into a new private folder beside the program
// ("Atualizacao.XXXXXX", mode 0700) and the updater gets that copy. When any
// of this fails the monitor starts without updating, saying why
// ("Atualização ignorada: ..."). The start goes through the ProcessLauncher
// (no shell, no elevation) and is logged.

#include <string>

class Prompter;
class ProcessLauncher;

// The updater's file name, beside the program.
inline constexpr const char* kArquivoAtualizador = "UlqaUpd";

class TAtualizacao {
 public:
  TAtualizacao(Prompter& prompter, ProcessLauncher& lancador) : prompter_(prompter), lancador_(lancador) {}

  // `pasta` is the update folder (joined with the program's file name as a
  // path, with or without a trailing "/"); `programa` is the full path of
  // the running monitor. True when the updater was
  // started and the monitor must end now; false otherwise, any problem
  // having been shown already.
  bool Atualiza(const std::string& pasta, const std::string& programa);

 private:
  Prompter& prompter_;
  ProcessLauncher& lancador_;
};
