#include "foundation/log/uTezmoNFeLog.h"

#include <cstdio>
#include <ios>

#include "foundation/texto/uCodePage.h"
#include "foundation/texto/uDataHora.h"
#include "foundation/texto/uPastaPrograma.h"

std::mutex scConfiguracao;

std::string NomeArquivoLog(double data) {
  return PastaPrograma() + "Log/TezmoNFeServer_" + FormatDateTime("yyyymmdd", data) + ".log";
}

void GravaLog(const std::string& linha) {
  if (linha.empty()) return;
  const std::string nome = NomeArquivoLog(Date());
  const std::string texto = Utf8ToAnsi(FormatDateTime("dd/mm/yyyy hh:nn:ss", Now()) +
                                       " [Ver: " + kVersaoSistema + "] -> " + linha) +
                            "\r\n";

  std::lock_guard<std::mutex> trava(scConfiguracao);
  std::FILE* arquivo = std::fopen(nome.c_str(), "ab");
  if (!arquivo) throw std::ios_base::failure("I/O error: cannot open " + nome);
  const bool escreveu = std::fwrite(texto.data(), 1, texto.size(), arquivo) == texto.size();
  const bool fechou = std::fclose(arquivo) == 0;
  if (!escreveu || !fechou) throw std::ios_base::failure("I/O error: cannot write " + nome);
}

void GravaLogSemFalha(const std::string& linha) noexcept {
  try {
    GravaLog(linha);
  } catch (...) {
    // the log is the last place to report to: there is nowhere else
  }
}
