#pragma once
// The printing step of an authorised NF-e (work rows in state 4: emissions
// and print requests): prints the DANFE on the request's printer as many
// times as asked when the printer is available, saves the DANFE as a PDF in
// the Work folder and stores it with the document in qzevnotas.
//
// The print system is a seam: by default the printers of CUPS through Qt
// (the printer name goes only to Qt's print API); tests install their own.

#include <memory>
#include <string>
#include <vector>

#include "server/operacoes/uPexoBase.h"

class TfrmKelvoDanfeBase;

// The status words of a printer (TSistemaImpressao::StatusImpressora).
inline constexpr int kImpressoraDisponivel = 0;  // idle, or printing: it queues the job
inline constexpr int kImpressoraNaoEncontrada = 1;
inline constexpr int kImpressoraParada = 3;     // stopped by its operator or by an error
inline constexpr int kImpressoraRecusando = 4;  // it does not accept jobs

class TSistemaImpressao {
 public:
  virtual ~TSistemaImpressao() = default;
  // The status word of a printer: 0 available (a queue that is printing
  // takes the next job); any other value not available (the constants
  // above). An empty name is the default printer.
  virtual int StatusImpressora(const std::string& nome) = 0;
  // One copy of the DANFE on the printer of that name; a job the print
  // system refuses throws EPrinter with its cause.
  virtual void Imprime(TfrmKelvoDanfeBase& danfe, const std::string& nome) = 0;
  // The name of the system's default printer; "" when it has none.
  virtual std::string ImpressoraPadrao() { return {}; }
};

// Installs the program's print system (null: back to CUPS).
void DefineSistemaImpressao(std::shared_ptr<TSistemaImpressao> sistema);
TSistemaImpressao& SistemaImpressao();

class TPexoImpressaoDanfe : public TPexoBase {
 public:
  using TPexoBase::TPexoBase;

  // A success when the document was found and its DANFE produced and
  // handed to the printer (or the printer was not available). Codes: 9005
  // the row could not be read, 9022 no stored document, 9024 printer not
  // available (in the result, the log and the row's text; the journal says
  // once the printer's name and state while it stays so), 9025 a copy sent to the
  // printer; a job the print system refused fails with 9024 and the print
  // system's cause, also written on the row. A request that names no
  // printer prints on the system's default one. The DANFE is stored with
  // the document whether or not it printed; it goes to the printer and the
  // database from memory, so the Work folder keeps none.
  TResultadoOperacao ExecutaImpressao();

 private:
  // LOGO of the company's row of QZEV_EMPRESAS; "" when it has none.
  std::string LogoEmpresa();
  // Status word of the printer made current in `lista`, the printer list
  // it was chosen from (-1: the default printer).
  int ImpressoraONLINE(const std::vector<std::string>& lista);
  // A query on the configuration database, in its dialect.
  TResultado Consulta(const std::string& sql, const TParams& params);
  // The file an earlier version kept in Work for the document id of the
  // row's NF-e (ide/cNF).
  std::string NomeArquivoPdf(const std::string& idNfCapa) const;
};
