#pragma once
// The daily log every program writes: Log/TezmoNFeServer_yyyymmdd.log beside
// the program, one line per entry, in Windows-1252 with CR LF.

#include <mutex>
#include <string>

#include "foundation/texto/uContextoPrograma.h"

// Version text written on every log line.
inline constexpr const char* kVersaoSistema = "4.22";

// The only lock of the system: it keeps two writers from interleaving their
// lines in the log file. It stays one for the process, as the file does:
// it guards the file, not a program's state.
extern std::mutex scConfiguracao;

// The program's backup state (a part of its context).
struct TEstadoBackup {
  bool executando = false;
};

// True while the server's backup window keeps the integration database
// closed; the server's timers do nothing while it is set.
inline constexpr TValorNoContexto<TEstadoBackup, bool, &TEstadoBackup::executando> ExecutandoBackup{};

// Full name of the log file of the given day.
std::string NomeArquivoLog(double data);

// Appends "dd/mm/yyyy hh:nn:ss [Ver: 4.22] -> " + `linha` + CR LF to today's
// file, as one line whatever `linha` holds: its control characters (CR, LF,
// tab, ...) are written as "\xNN". An empty text writes nothing. The Log folder is not created here;
// when the file cannot be opened or written, std::ios_base::failure is thrown.
void GravaLog(const std::string& linha);

// Removes the daily logs of the days before the last `dias` (today counted)
// from the Log folder: only files named as NomeArquivoLog names them. Nothing
// when `dias` is 0 or less. Gives how many it removed.
int RemoveLogsAntigos(int dias, double hoje);

// Opens today's file for appending, as GravaLog would, and writes nothing:
// throws std::ios_base::failure (naming the file and the system's reason)
// when it cannot be opened.
void AbreLogDoDia();

// GravaLog where a failing log has nowhere else to be told (a handler of
// failures, a warning the operator sees anyway, a step that goes on without
// its line): a line that cannot be written is dropped and nothing is thrown.
void GravaLogSemFalha(const std::string& linha) noexcept;
