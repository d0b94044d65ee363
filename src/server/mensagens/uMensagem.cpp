/*
 * Takes one ERP request from its text to its work row. SetEmpresa comes before the parser reads,
 * since both write the author and ConfereRequisicao later compares the author with the company;
 * the parser fills the remaining columns. GravaRequisicao or GravaRequisicaoRecusada then ends the
 * path, both through GravaComTentativas, which builds the row from the fields as they stand at
 * that moment. Refusals leave as EErroPexo, a missing configuration database as EErroBanco except
 * while the row is being written.
 */
#include "server/mensagens/uMensagem.h"

#include <optional>
#include <stdexcept>

#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/requisicao/uRequisicaoMovida.h"
#include "foundation/requisicao/uSequenciaRequisicao.h"
#include "foundation/texto/uApara.h"
#include "foundation/texto/uPexoCodigos.h"
#include "foundation/texto/uTexto.h"
#include "foundation/txt/uTxtFramework.h"
#include "server/mensagens/uPexoRespostaErp.h"
#include "server/mensagens/uRespostaErp.h"

namespace {

// The copies a request asks for: none is one; anything but 1 to 99 is no
// count at all.
std::optional<std::int64_t> Copias(const std::string& texto) {
  constexpr std::int64_t kMaximoCopias = 99;
  if (texto.empty()) return 1;
  const std::optional<std::int64_t> copias = LeInteiro(texto);
  // An empty text gave 1 above and "99" gives 99, while "0", "100" and a text LeInteiro cannot
  // read give nothing.
  if (!copias || *copias < 1 || *copias > kMaximoCopias) return std::nullopt;
  return copias;
}

}  // namespace

std::vector<std::string> SeparaLinhas(const std::string& texto) {
  std::vector<std::string> linhas;
  PercorreLinhas(texto, [&linhas](std::string_view linha) { linhas.emplace_back(linha); });
  return linhas;
}

int AmbienteEmpresa(TConexao& banco, const std::string& cnpj, const std::string& idServer,
                    const std::string& idInstancia) {
  TParams params;
  params.Add("CNPJ").SetAsString(cnpj);
  params.Add("ID_SERVER").SetAsString(idServer);
  params.Add("ID_INSTANCIA").SetAsString(idInstancia);
  const TResultado r = banco.Consulta(
      "select AMBIENTE_DFE from QZEV_EMPRESAS"
      " where CNPJ = :CNPJ and ID_SERVER = :ID_SERVER and ID_INSTANCIA = :ID_INSTANCIA",
      params);
  return r.linhas.empty() ? 0 : r.linhas.front().front().AsInteger();
}

void TMensagem::LerRequisicao(const std::string& texto) {
  FMsgRequisicao = texto;
  FMensagem = SeparaLinhas(texto);
  if (FMensagem.empty()) throw EErroPexo(TCodigoPexo::cpMontagemXml, "Requisição sem conteúdo");
}

void TMensagem::SetEmpresa(const std::string& empresa) {
  // "123@S1@I1" gives company 123, server S1 and instance I1. The company is kept twice because a
  // parser may replace Emitente, while FCnpjEmpresa is written only here.
  FCnpjEmpresa = SeparaCampos(empresa, 1, '@');
  SetEmitente(FCnpjEmpresa);
  SetIdServer(SeparaCampos(empresa, 2, '@'));
  SetIdInstancia(SeparaCampos(empresa, 3, '@'));
}

void TMensagem::ConfereRequisicao() const {
  // Apara is applied to both sides only for the comparison; the refusal shows them as they were
  // received, the author cut to 60 bytes because it may come from the request's text.
  if (Apara(FEmitente) != Apara(FCnpjEmpresa))
    throw EErroPexo(TCodigoPexo::cpEmpresaDivergente,
                    kTextoEmpresaDivergente + FEmitente.substr(0, 60) + "] - Empresa: [" + FCnpjEmpresa + "]");
  if (!Copias(FCopia))
    throw EErroPexo(TCodigoPexo::cpQuantidadeCopias, kTextoQuantidadeCopias + FCopia.substr(0, 60) + "]");
}

std::int64_t TMensagem::SequenciaRequisicao() {
  if (!FBaseConfiguracao) throw EErroBanco("Requisição sem conexão com o banco de configuração");
  return ::SequenciaRequisicao(*FBaseConfiguracao);
}

int TMensagem::Ambiente(const std::string& cnpj, const std::string& idServer,
                        const std::string& idInstancia) {
  if (!FBaseConfiguracao) throw EErroBanco("Requisição sem conexão com o banco de configuração");
  return AmbienteEmpresa(*FBaseConfiguracao, cnpj, idServer, idInstancia);
}

TNovaRequisicao TMensagem::NovaRequisicao(std::int64_t idEnvio,
                                          const std::string &tipoKind,
                                          TSituacaoRequisicao situacao,
                                          TCodigoStatus codigo,
                                          const std::string &descricao) const {
  // A refused request is written too, so a count that ConfereRequisicao rejects becomes 1 here
  // instead of stopping the row.
  const std::int64_t copia = Copias(FCopia).value_or(1);
  return {.TipoKind = tipoKind,
          .IdEnvio = idEnvio,
          .Chave = FChaveNfe,
          .Emitente = FEmitente,
          .DataHora = Agora(),
          .Situacao = situacao,
          .Codigo = codigo,
          .Descricao = descricao,
          .Versao = FVersao,
          .MsgEntrada = FMsgRequisicao,
          .XmlOriginal = FXml,
          .Email = FEmail,
          .Impressora = FImpressora,
          .Copia = copia,
          .IdServer = FIdServer,
          .IdInstancia = FIdInstancia};
}

void TMensagem::GravaComTentativas(std::int64_t idEnvio,
                                   const std::string &tipoKind,
                                   TSituacaoRequisicao situacao, TCodigoStatus codigo,
                                   const std::string &descricao) {
  // A second writer that took the same number between our read and insert
  // makes the first attempt fail on the key; the second reads the number anew.
  constexpr int kTentativas = 2;
  for (int tentativa = 1;; ++tentativa) {
    try {
      // Raised inside the try, so a missing database is also tried twice and ends as the 9020
      // refusal.
      if (!FBaseConfiguracao) throw EErroBanco("Requisição sem conexão com o banco de configuração");
      // The row is built again on each attempt, with a fresh time, and FAoGravar is passed again,
      // so that hook must bear running twice.
      FSequencia = InsereRequisicao(*FBaseConfiguracao, NovaRequisicao(idEnvio, tipoKind, situacao, codigo, descricao),
                                    FAoGravar);
      return;
    } catch (const ERequisicaoMovida&) {
      throw;  // the inbox row was taken by another writer: nothing to insert
    } catch (const std::exception& e) {
      // Attempt 1 goes round again without a log entry; only the failure of attempt 2 is logged
      // and raised.
      if (tentativa < kTentativas) continue;
      const std::string motivo = kTextoGravacaoRequisicao + FChaveNfe + "] - " + e.what();
      GravaLog(motivo);
      // The database's own words go along separately only for an EErroBanco; other exceptions pass
      // an empty text.
      throw EErroPexo(TCodigoPexo::cpGravacaoRequisicao, motivo,
                      dynamic_cast<const EErroBanco*>(&e) ? e.what() : std::string());
    }
  }
}

void TMensagem::GravaRequisicao(std::int64_t idEnvio, const std::string& tipoKind) {
  GravaComTentativas(idEnvio, tipoKind, SituacaoInicial(tipoKind), {}, "Requisição recebida para processamento");
}

void TMensagem::GravaRequisicaoRecusada(std::int64_t idEnvio, const std::string& tipoKind, TCodigoPexo codigo,
                                        const std::string& motivo) {
  // The refusal's line is not sent from here: it is put into the description with its kind, and
  // RespondeLinhaPendente takes it out later. A request without such a line has nothing left to
  // send and ends at srErro.
  if (const auto linha = LinhaDeFalha(FRespostaErp.get(), FXml,
                                      FInicioDoTexto.empty() ? FMsgRequisicao : FInicioDoTexto, FChaveNfe, codigo,
                                      motivo)) {
    GravaComTentativas(
        idEnvio, tipoKind, TSituacaoRequisicao::srAguardandoFinalizacao,
        codigo, ComLinhaPendente(motivo, linha->Linha, linha->Kind));
    return;
  }
  GravaComTentativas(idEnvio, tipoKind, TSituacaoRequisicao::srErro, codigo, motivo);
}
