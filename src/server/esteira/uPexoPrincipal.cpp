#include "server/esteira/uPexoPrincipal.h"

#include <cstdlib>
#include <fstream>

#include "foundation/dados/uDadosConexao.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/texto/uPexoCodigos.h"
#include "foundation/texto/uTexto.h"
#include "server/operacoes/uPexoImpressoras.h"
#include "server/esteira/udmPexoServicos.h"

namespace {

// The kB value of a /proc/meminfo line that starts with `nome`.
bool ValorMeminfo(const std::string& linha, const std::string& nome, unsigned long long& valor) {
  if (linha.compare(0, nome.size(), nome) != 0) return false;
  const char* inicio = linha.c_str() + nome.size();
  char* fim = nullptr;
  valor = std::strtoull(inicio, &fim, 10);
  return fim != inicio;
}

// Physical memory in bytes, from /proc/meminfo: MemTotal, and in use
// (MemTotal minus MemAvailable). False when the file cannot be read. Both
// lines come first in the file: the reading stops once it has them.
bool LeMemoria(unsigned long long& total, unsigned long long& usada) {
  std::ifstream arquivo("/proc/meminfo");
  unsigned long long totalKb = 0, disponivelKb = 0;
  bool achouTotal = false, achouDisponivel = false;
  std::string linha;
  while (!(achouTotal && achouDisponivel) && std::getline(arquivo, linha)) {
    achouTotal = achouTotal || ValorMeminfo(linha, "MemTotal:", totalKb);
    achouDisponivel = achouDisponivel || ValorMeminfo(linha, "MemAvailable:", disponivelKb);
  }
  if (!achouTotal || !achouDisponivel) return false;
  total = totalKb * 1024;
  usada = (totalKb - disponivelKb) * 1024;
  return true;
}

// "<rotulo> Total:[bytes] - Usada: [bytes]"; false when memory cannot be read.
bool LinhaMemoria(const char* rotulo, std::string& linha) {
  unsigned long long total = 0, usada = 0;
  const bool legivel = LeMemoria(total, usada);
  linha =
      std::string(rotulo) + " Total:[" + std::to_string(total) + "] - Usada: [" + std::to_string(usada) + "]";
  return legivel;
}

}  // namespace

std::string LinhaEvento(double momento, const std::string& mensagem) {
  // The message carries text of SEFAZ and of the ERP: escaped as the daily
  // log escapes it, so a line break in it starts no line of its own (in the
  // journal, a line with a priority of its choosing).
  return FormatDateTime("dd/mm/yy hh:nn:ss", momento) + "-> " + ValorParaLog(mensagem);
}

TPexoPrincipal::TPexoPrincipal(TSaidaEventos& saida, TAgendador& agendador, TdmPexoServicos& servicos)
    : saida_(saida), agendador_(agendador), servicos_(servicos), FtmProcessaRequisicao(agendador.CriaTemporizador()) {
  FtmProcessaRequisicao->SetEnabled(false);
  FtmProcessaRequisicao->SetOnTimer([this] { Protegido([this] { tmProcessaRequisicaoTimer(); }); });
}

void TPexoPrincipal::GravaEvento(const std::string& mensagem, bool critico) {
  saida_.GravaEvento(mensagem, critico);
  // A log file that cannot be written must not stop the service; the event
  // is on screen.
  if (critico) GravaLogSemFalha(mensagem);
  agendador_.ProcessaMensagens();
}

void TPexoPrincipal::EventosException(const std::exception_ptr& erro) {
  try {
    std::rethrow_exception(erro);
  } catch (const EPrinter&) {
    GravaEvento("Indice da impressora selecionada: [" + std::to_string(ImpressoraSelecionada()) + "]", true);
  } catch (const EErroBanco& falha) {
    FalhaNoBanco(falha.what());
  } catch (...) {
    // every other error is logged by its text
    GravaEvento(TextoFalhaExecucao(erro), true);
  }
}

void TPexoPrincipal::FalhaNoBanco(const std::string& texto) {
  // An hour, less a second for the clock's rounding.
  constexpr double kUmaHora = 1.0 / 24 - 1.0 / 86400;
  const TDateTime agora = agendador_.Agora();
  falhaBancoNoTique_ = true;
  const std::string origem = origemBanco_ ? origemBanco_() : "";
  const bool comecou = !falhaBanco_;
  if (comecou) {
    falhaBanco_ = TFalhaBanco{.texto = texto, .desde = agora, .ultimoAviso = agora};
    GravaEvento("Falha no banco de configuração: [" + texto + "]" + origem +
                    " - o serviço aguarda o banco; a falha é dita de novo a cada hora enquanto durar",
                true);
  } else if (falhaBanco_->texto != texto || agora - falhaBanco_->ultimoAviso >= kUmaHora) {
    falhaBanco_->texto = texto;
    falhaBanco_->ultimoAviso = agora;
    GravaEvento("Falha no banco de configuração desde " + FormatDateTime("dd/mm/yyyy hh:nn:ss", falhaBanco_->desde) +
                    ": [" + texto + "]" + origem + " - o serviço aguarda o banco",
                true);
  }
  if (comecou && aoMudarFalhaBanco_) aoMudarFalhaBanco_();
}

void TPexoPrincipal::BancoRestabelecido() {
  const TDateTime desde = falhaBanco_->desde;
  falhaBanco_.reset();
  GravaEvento("Banco de configuração restabelecido - falha desde " + FormatDateTime("dd/mm/yyyy hh:nn:ss", desde) +
                  (origemBanco_ ? origemBanco_() : ""),
              true);
  if (aoMudarFalhaBanco_) aoMudarFalhaBanco_();
}

void TPexoPrincipal::AtivaVerificacao() {
  ativa_ = true;
  if (!ProcessandoVerificacao) FtmProcessaRequisicao->SetEnabled(true);
  servicos_.AtivaMonitorDF(FtmProcessaRequisicao->Enabled());
}

void TPexoPrincipal::DesativaVerificacao() {
  ativa_ = false;
  FtmProcessaRequisicao->SetEnabled(false);
  servicos_.AtivaMonitorDF(false);
}

void TPexoPrincipal::tmProcessaRequisicaoTimer() {
  // Nor does a tick start inside a call handed to the main thread (the DF-e
  // distribution pumping messages): the passes take turns.
  if (ExecutandoBackup || agendador_.Fila().Executando()) return;
  GravaEvento("Verificando requisição", false);
  FtmProcessaRequisicao->SetEnabled(false);
  // Each pass catches the errors of its rows; an error of the pass itself
  // (its query cannot be read) is reported and the next pass runs. A stop
  // request skips the passes still to come.
  using TPasso = void (*)(TdmPexoServicos&);
  constexpr TPasso kPassos[] = {
      [](TdmPexoServicos& servicos) { servicos.BuscaRequisicoes(); },
      [](TdmPexoServicos& servicos) { servicos.ProcessaEnvio(); },
      [](TdmPexoServicos& servicos) { servicos.ProcessaRetorno(); },
      [](TdmPexoServicos& servicos) { servicos.ProcessaImpressao(); },
      [](TdmPexoServicos& servicos) { servicos.ProcessaFinalizacao(); },
  };
  falhaBancoNoTique_ = false;
  for (const TPasso passo : kPassos) {
    if (agendador_.ParadaPedida()) return;
    Protegido([this, passo] { passo(servicos_); });
  }
  if (falhaBanco_ && !falhaBancoNoTique_) BancoRestabelecido();
  Protegido([&] { TrimAppMemorySize(); });
  // A deactivation (by hand or by the backup window) made while the tick ran
  // is kept: the timers come back only for an active service.
  if (ativa_ && !agendador_.ParadaPedida()) {
    FtmProcessaRequisicao->SetEnabled(true);
    servicos_.AtivaMonitorDF(true);
  }
}

void TPexoPrincipal::TrimAppMemorySize() {
  std::string linha;
  const bool legivel = LinhaMemoria("Liberando memória...", linha);
  GravaLog(linha);
  if (!legivel) GravaLog("Não foi possível liberar memória");
  LinhaMemoria("Memória atual...", linha);
  GravaLog(linha);
  agendador_.ProcessaMensagens();
}
