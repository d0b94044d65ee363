#pragma once
// The folder conversion screen: every authorised NF-e (nfeProc) XML file of
// a chosen folder becomes the ERP's TXT file in the entry folder
// (PATH_ENTRADA) of the company it is addressed to, with one line per file
// in the log memo saying what became of it. Each document is proved first
// (xml2txt/uProvaNfeRecebida.h), its signer against the authorities of the
// system's store and of the connection file's PATH_CA: one that fails gets " - NF-e recusada - ["
// + the check + "]" on its line and no file. A file over the size bound
// (kTamanhoMaximoXmlNfe, 8 MiB) or that cannot be read is skipped with its
// line, and the run goes on. Files are only read, so a second
// run converts them again into new files.

#include <optional>
#include <string>
#include <vector>

#include "monitor/uConsultaEmpresas.h"
#include "monitor/uTelaMonitor.h"

class QPlainTextEdit;
class QPushButton;
class Clock;
class Prompter;
class SeletorPasta;

class TfrmTezmoConverteXML : public TTelaMonitor {
  Q_OBJECT

 public:
  TfrmTezmoConverteXML(Prompter& prompter, const Clock& relogio, QWidget* pai = nullptr);

  // Empties the folder field and the memo and reads the companies again.
  void onShown() override;

  // "Converte": one run over the folder of edtPastaEntrada.
  void btnSalvaNFeClick();
  // The entry folder of the first company (in the configuration's order)
  // whose CNPJ is exactly `cnpj`, among those read when the screen was
  // shown (read now if it was not); empty when none.
  std::string BuscaPathTxt(const std::string& cnpj);

  SeletorPasta& edtPastaEntrada() { return *edtPastaEntrada_; }
  QPushButton& btnSalvaNFe() { return *btnSalvaNFe_; }
  QPlainTextEdit& mmoLog() { return *mmoLog_; }

 private:
  // Converts one file and returns its memo line.
  std::string MontaTxt(const std::string& arquivo, const std::string& xml);

  Prompter& prompter_;
  const Clock& relogio_;
  SeletorPasta* edtPastaEntrada_;
  QPushButton* btnSalvaNFe_;
  QPlainTextEdit* mmoLog_;
  std::optional<std::vector<TEmpresaMonitor>> empresas_;
};
