#include "server/operacoes/uPexoImpressaoDanfe.h"

#include <QPrinterInfo>
#include <cups/cups.h>

#include <filesystem>
#include <map>
#include <utility>

#include "danfe/uKelvoDanfe.h"
#include "foundation/dados/uTezmoNFeBanco.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/texto/uPexoCodigos.h"
#include "foundation/texto/uTexto.h"
#include "foundation/xml/uXmlFramework.h"
#include "server/operacoes/uEstadoServidor.h"
#include "server/operacoes/uPexoImpressoras.h"

namespace {

// What `le` reads of the queue's CUPS record (the default queue for an
// empty name); `semFila` when CUPS has none.
template <class TValorLido, class TLe>
TValorLido ComDestino(const std::string& nome, TValorLido semFila, TLe le) {
  cups_dest_t* destino = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nome.empty() ? nullptr : nome.c_str(), nullptr);
  if (!destino) return semFila;
  TValorLido lido = le(*destino);
  cupsFreeDests(1, destino);
  return lido;
}

class TSistemaImpressaoCups : public TSistemaImpressao {
 public:
  // From CUPS's own word on the queue: a queue printing the previous job
  // (printer-state 4, "processing") takes the next one; only a stopped
  // queue (5) or one that accepts no jobs is not available.
  int StatusImpressora(const std::string& nome) override {
    return ComDestino(nome, kImpressoraNaoEncontrada, [](const cups_dest_t& destino) {
      const char* estado = cupsGetOption("printer-state", destino.num_options, destino.options);
      const char* aceita = cupsGetOption("printer-is-accepting-jobs", destino.num_options, destino.options);
      if (estado && std::string(estado) == "5") return kImpressoraParada;
      if (aceita && (std::string(aceita) == "false" || std::string(aceita) == "0")) return kImpressoraRecusando;
      return kImpressoraDisponivel;
    });
  }
  // A failure is the print system's, as the exception handler reports it.
  void Imprime(TfrmKelvoDanfeBase& danfe, const std::string& nome) override {
    try {
      danfe.Print(nome);
    } catch (const std::runtime_error& e) {
      throw EPrinter(e.what());
    }
  }
  std::string ImpressoraPadrao() override { return QPrinterInfo::defaultPrinterName().toStdString(); }
};

// The state of a printer not available, as the journal and the row say it.
std::string TextoStatus(int status) {
  return status == kImpressoraNaoEncontrada ? "não encontrada"
         : status == kImpressoraParada      ? "parada"
         : status == kImpressoraRecusando   ? "não aceita trabalhos"
                                            : "indisponível (" + std::to_string(status) + ")";
}

std::shared_ptr<TSistemaImpressao>& Sistema() { return EstadoServidor().sistemaImpressao; }

}  // namespace

void DefineSistemaImpressao(std::shared_ptr<TSistemaImpressao> sistema) { Sistema() = std::move(sistema); }

TSistemaImpressao& SistemaImpressao() {
  if (!Sistema()) Sistema() = std::make_shared<TSistemaImpressaoCups>();
  return *Sistema();
}

TResultado TPexoImpressaoDanfe::Consulta(const std::string& sql, const TParams& params) {
  TConexao& banco = Banco();
  return banco.Consulta(CompatibilizaBanco(sql, banco.Tipo()), params);
}

std::string TPexoImpressaoDanfe::LogoEmpresa() {
  TParams params;
  params.Add("CNPJ").SetAsString(Requisicao().emitente);
  params.Add("ID_SERVER").SetAsString(Requisicao().idServer);
  params.Add("ID_INSTANCIA").SetAsString(Requisicao().idInstancia);
  const TResultado r = Consulta(
      "select LOGO from QZEV_EMPRESAS where CNPJ = :CNPJ and ID_SERVER = :ID_SERVER and ID_INSTANCIA = :ID_INSTANCIA",
      params);
  return r.linhas.empty() ? std::string() : r.linhas.front().front().AsString();
}

int TPexoImpressaoDanfe::ImpressoraONLINE(const std::vector<std::string>& lista) {
  const int indice = ImpressoraSelecionada();
  const std::string nome = indice >= 0 && indice < static_cast<int>(lista.size()) ? lista[indice] : std::string();
  return SistemaImpressao().StatusImpressora(nome);
}

// Work/Danfe_<IdNfCapa>.pdf; from the work row's number when the id is not
// a plain number, so the name never reaches outside Work nor meets another
// document's file.
std::string TPexoImpressaoDanfe::NomeArquivoPdf(const std::string& idNfCapa) const {
  std::string nome = PastaTrabalho() + "Danfe_";
  nome += SoDigitos(idNfCapa) ? idNfCapa : "SEQ" + std::to_string(Sequencia());
  return nome + ".pdf";
}

TResultadoOperacao TPexoImpressaoDanfe::ExecutaImpressao() {
  const TRequisicaoAndamento& requisicao = Requisicao();
  const std::string& chave = requisicao.chaveNfe;
  if (!requisicao.Lida()) {
    const std::string motivo =
        kTextoLeituraRequisicao + std::to_string(Sequencia()) + "] - [" + requisicao.descrStatus + "]";
    GravaLog(motivo);
    GravaLog("Fim - Impressão da NF-e: [" + chave + "]");
    return Resultado(false, TCodigoPexo::cpLeituraRequisicao, motivo);
  }
  GravaLog("Inicio - Impressão da NF-e: [" + chave + "] - Impressora: [" + requisicao.impressora + "]");
  const std::string idNfCapa = SeparaTagXml(SeparaTagXml(requisicao.xmlOriginal, "NFe", true), "cNF", false);
  const std::string arquivo = NomeArquivoPdf(idNfCapa);
  // A file an earlier version left for this document goes before the row
  // leaves 4: none stands for this printing, also when the server dies
  // inside the step.
  std::error_code semArquivo;
  std::filesystem::remove(arquivo, semArquivo);
  AtualizaRequisicao({.Situacao = TSituacaoRequisicao::srAguardandoFinalizacao});

  TParams params;
  params.Add("ID_NFCAPA").SetValue(ValorIdNfCapa(idNfCapa));
  params.Add("ID_EMPRESA").SetAsString(Empresa());
  params.Add("CHAVE_NFE").SetAsString(chave);
  // The id is the NF-e's cNF, which another NF-e of the company may share:
  // the document is the one of this key. A row whose document is not
  // stored prints the one it keeps.
  const TResultado documento = Consulta(
      "select XML, XML_CANC from qzevnotas"
      " where ID_NFCAPA = :ID_NFCAPA and ID_EMPRESA = :ID_EMPRESA and CHAVE_NFE = :CHAVE_NFE",
      params);
  const bool armazenado = !documento.linhas.empty();
  const bool daRequisicao = !armazenado && !SeparaTagXml(requisicao.xmlRetorno, "NFe", true).empty() &&
                            !SeparaTagXml(requisicao.xmlRetorno, "protNFe", true).empty();
  if (!armazenado && !daRequisicao) {
    const std::string motivo = "Nfe não encontrada para impressao - Id: [" + idNfCapa + "]";
    GravaLog(motivo);
    return Resultado(false, TCodigoPexo::cpGravacaoDocumento, motivo);
  }
  const std::string xml = armazenado ? documento.linhas.front()[0].AsString() : requisicao.xmlRetorno;
  const std::string xmlCancelamento = armazenado ? documento.linhas.front()[1].AsString() : "";

  // What the step ends with when nothing was sent to a printer.
  TResultadoOperacao resultado{.sucesso = true, .cStat = requisicao.codigoStatus, .xMotivo = requisicao.descrStatus};
  const std::unique_ptr<TfrmKelvoDanfeBase> danfe = NovoDanfe(xml);
  danfe->SetLogotipo(LogoEmpresa());
  danfe->SetImpMarcaAguaCancel(DanfeCancelado(xmlCancelamento));

  // The printer is looked up in the system's list, and its status and name
  // are taken from the same list. No printer has an empty name: a request
  // that names none has nothing to look up (the default printer's state
  // decides below, and the job goes to it by its name).
  std::vector<std::string> lista;
  int indice = -1;
  for (int tentativa = 0; tentativa < 3 && indice == -1 && !requisicao.impressora.empty(); ++tentativa)
    indice = IndexImpressora(requisicao.impressora, lista);
  SetImpressoraSelecionada(indice);
  const int status = ImpressoraONLINE(lista);
  const std::string pedida = requisicao.impressora.empty() ? "nenhuma impressora configurada" : requisicao.impressora;
  if (status != kImpressoraDisponivel) {
    const std::string estado = TextoStatus(status);
    resultado = Resultado(true, TCodigoPexo::cpImpressoraIndisponivel,
                          "Impressora não está disponível para impressão - NFe: [" + chave + "] - [" + pedida +
                              "] - [" + estado + "]");
    GravaLog(resultado.xMotivo);
    // The row says its DANFE was not printed (the monitor shows it); the
    // journal says the printer's state once, until it changes.
    AtualizaRequisicao({.Esperada = TSituacaoRequisicao::srAguardandoFinalizacao, .Descricao = resultado.xMotivo});
    std::string& dito = EstadoServidor().impressorasIndisponiveis[pedida];
    if (dito != estado) {
      dito = estado;
      RelataFalha("Impressora não disponível: [" + pedida + "] - [" + estado +
                  "] - os DANFEs para ela não são impressos; o texto de cada requisição diz o seu");
    }
  } else {
    EstadoServidor().impressorasIndisponiveis.erase(pedida);
    // A printer not in the list goes by the requested name.
    const std::string nome = indice >= 0                       ? lista[indice]
                             : requisicao.impressora.empty() ? SistemaImpressao().ImpressoraPadrao()
                                                             : requisicao.impressora;
    for (int copia = 1; copia <= requisicao.copia; ++copia) {
      try {
        SistemaImpressao().Imprime(*danfe, nome);
      } catch (const EPrinter& recusa) {
        // Said by the pipeline (the event log, the daily log, the journal)
        // and kept on the row; the copies still to come would meet the same.
        resultado = Resultado(false, TCodigoPexo::cpImpressoraIndisponivel,
                              "Impressão recusada - NFe: [" + chave + "] - Impressora: [" + nome + "] - Cópia: [" +
                                  std::to_string(copia) + "] - [" + recusa.what() + "]");
        AtualizaRequisicao({.Esperada = TSituacaoRequisicao::srAguardandoFinalizacao,
                            .Codigo = resultado.cStat,
                            .Descricao = resultado.xMotivo});
        break;
      }
      resultado = Resultado(true, TCodigoPexo::cpImpressaoEnviada,
                            "NFe: [" + chave + "] enviada para impressora: [" + nome + "]");
      GravaLog(resultado.xMotivo);
    }
  }
  if (armazenado) GravaDanfe(idNfCapa, danfe->Pdf());
  GravaLog("Fim - Impressão da NF-e: [" + chave + "]");
  return resultado;
}
