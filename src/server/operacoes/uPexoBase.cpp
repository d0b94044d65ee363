#include "server/operacoes/uPexoBase.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "foundation/requisicao/uSequenciaRequisicao.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/config/uTezmoWebService.h"
#include "foundation/dados/uDadosQuery.h"
#include "foundation/dados/uTezmoNFeBanco.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/texto/uDataHora.h"
#include "foundation/texto/uTexto.h"
#include "foundation/xml/uVorquelCertificado.h"
#include "foundation/xml/uXmlFramework.h"
#include "foundation/requisicao/uPexoCodigos.h"
#include "server/mensagens/uLinhasErp.h"
#include "server/operacoes/uPexoImpressoras.h"
#include "server/mensagens/uPexoRespostaErp.h"

namespace {

// Attempts and pause of the document stores.
constexpr int kTentativasGravacao = 4;
constexpr int kPausaEntreTentativasMs = 1000;

}  // namespace

TValor ValorIdNfCapa(const std::string& idNfCapa) {
  std::int64_t numero = 0;
  return LeInteiro(idNfCapa, numero) ? TValor::Inteiro(numero) : TValor::Texto(idNfCapa);
}

// ---------------------------------------------------------------- TPexoBase

TPexoBase::TPexoBase() : FWebService(std::make_unique<TWebService>()) {}

TPexoBase::~TPexoBase() = default;

TConexao& TPexoBase::Banco() const {
  if (!FContexto.baseIntegracao) throw TErroBanco("Operação sem conexão com o banco de configuração");
  return *FContexto.baseIntegracao;
}

std::string TPexoBase::Empresa() const { return FormataEmissor(FEmitente, FIdServer, FIdInstancia); }

void TPexoBase::SetContexto(TContextoOperacao contexto) {
  FContexto = std::move(contexto);
  const TRequisicaoAndamento& lida = FContexto.requisicao;
  FXml = lida.xmlOriginal;
  FChaveNfe = lida.chaveNfe;
  FRecibo = lida.recibo;
  FEmitente = lida.emitente;
  FIdServer = lida.idServer;
  FIdInstancia = lida.idInstancia;
  FAmbiente = lida.ambiente;
  FVersao = lida.versao;
  FKind = lida.kind;
  FTipoKind = lida.tipoKind;
  FXmlAssinado = lida.xmlEnviado;
  FEnviada = !FXmlAssinado.empty();
  FXmlRetorno = lida.xmlRetorno;
  FImpressora = lida.impressora;
  FCopia = lida.copia;
  FEmail = lida.email;
  FCStat = lida.codigoStatus;
  FXMotivo = lida.descrStatus;
  FSituacao = lida.situacao;
  FCertificado = FContexto.certificado;
}

void TPexoBase::AtualizaRequisicao(const TCamposRequisicao& campos) {
  ::AtualizaRequisicao(Banco(), Sequencia(), campos);
  if (campos.XmlEnviado) FEnviada = true;
}

bool TPexoBase::EncerraComErro(TCodigoPexo codigo, const std::string& descricao) {
  FCStat = CodigoTexto(codigo);
  FXMotivo = descricao;
  TCamposRequisicao fim{.Situacao = srErro, .Codigo = Numero(codigo), .Descricao = FXMotivo};
  if (const auto linha = LinhaDeFalha(FTipoKind, FXml, FChaveNfe, FCStat, FXMotivo)) {
    fim.Situacao = srRespostaPendente;
    fim.Descricao = ComLinhaPendente(FXMotivo, linha->Linha, linha->Kind);
  }
  AtualizaRequisicao(fim);
  return false;
}

bool TPexoBase::AguardaDesfecho(const char* texto, const std::string& detalhe) {
  FCStat = CodigoTexto(cpEnvioSemResposta);
  FXMotivo = texto + FChaveNfe + "] - Req: [" + FormataMilhar(Sequencia()) + "] - [" + detalhe + "]";
  GravaLog(FXMotivo);
  AtualizaRequisicao({.Situacao = srRecebida, .Codigo = Numero(cpEnvioSemResposta), .Descricao = FXMotivo});
  return false;
}

void TPexoBase::EncerraFalhaExecucao(const std::string& mensagem) {
  const std::string texto = "Falha de execução: [" + mensagem + "]";
  if (FEnviada) {
    AguardaDesfecho(kTextoRequisicaoSemResposta, texto);
  } else {
    EncerraComErro(cpFalhaExecucao, texto);
  }
}

void TPexoBase::Espera(int milissegundos) const {
  if (FContexto.espera)
    FContexto.espera(milissegundos);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(milissegundos));
}

bool TPexoBase::GravaRetornoTxt(const std::string& linha, int kindRetorno, const std::string& codigo,
                                const std::string& descricao, const TCamposRequisicao& campos) {
  const auto recusa =
      GravaLinhaErp(Banco(), {Sequencia(), Empresa(), FChaveNfe}, linha, kindRetorno, codigo, descricao, campos);
  if (!recusa) {
    if (campos.XmlEnviado) FEnviada = true;
    return true;
  }
  FCStat = CodigoTexto(cpGravacaoRetorno);
  FXMotivo = *recusa;
  return false;
}

void TPexoBase::RespondeOuGuarda(const std::string& linha, int kindRetorno, const std::string& codigo,
                                 const std::string& descricao, const TCamposRequisicao& campos) {
  if (GravaRetornoTxt(linha, kindRetorno, codigo, descricao, campos)) return;
  const std::string recusa = FXMotivo;
  TCamposRequisicao pendente = campos;
  pendente.Situacao = srRespostaPendente;
  pendente.Codigo = campos.Codigo ? *campos.Codigo : CodigoNumerico(codigo);
  pendente.Descricao = ComLinhaPendente(campos.Descricao ? *campos.Descricao : descricao, linha, kindRetorno);
  try {
    AtualizaRequisicao(pendente);
  } catch (const std::exception& e) {
    GravaLog("Erro ao guardar o retorno pendente: [" + FChaveNfe + "] - [" + e.what() + "]");
  }
  FCStat = CodigoTexto(cpGravacaoRetorno);
  FXMotivo = recusa;
}

bool TPexoBase::RespondeServico(const std::vector<std::string>& campos, const std::string& xmlRetorno,
                                const std::function<void()>& armazena) {
  const std::string codigo = FCStat, motivo = FXMotivo;
  try {
    AtualizaRequisicao({.Codigo = CodigoNumerico(codigo), .Descricao = motivo, .XmlRetorno = xmlRetorno});
  } catch (const std::exception& e) {
    // The line below still tells the ERP what the service said.
    GravaLog("Erro ao gravar a resposta da SEFAZ: [" + FChaveNfe + "] - [" + e.what() + "]");
  }
  if (armazena) armazena();
  TCamposRequisicao fim{.Situacao = srFinalizada};
  if (FCStat != codigo) {
    fim.Codigo = CodigoNumerico(FCStat);
    fim.Descricao = FXMotivo;
  }
  if (!fim.Codigo) {
    fim.Codigo = CodigoNumerico(codigo);
    fim.Descricao = motivo;
  }
  RespondeOuGuarda(MontaLinhaRetorno(campos), FKind, codigo, motivo, fim);
  return true;
}

TGravacaoDocumento TPexoBase::GravaRetornoXml(const std::string& idNfCapa, const std::string& xml,
                                              const std::string& tipo) {
  std::string erro;
  for (int tentativa = 1; tentativa <= kTentativasGravacao; ++tentativa) {
    try {
      TParams params;
      params.Add("ID_NFCAPA").SetValue(ValorIdNfCapa(idNfCapa));
      params.Add("ID_EMPRESA").SetAsString(Empresa());
      const std::string onde = " where ID_NFCAPA = :ID_NFCAPA and ID_EMPRESA = :ID_EMPRESA";
      const TResultado existente = Banco().Consulta("select CHAVE_NFE from qzevnotas" + onde, params);
      const bool existe = !existente.linhas.empty();
      // The id is the NF-e's cNF, which other NF-e of the company may share.
      const std::string chaveArmazenada = existe ? existente.linhas.front().front().AsString() : "";
      if (!chaveArmazenada.empty() && chaveArmazenada != FChaveNfe) {
        FCStat = CodigoTexto(cpGravacaoDocumento);
        FXMotivo = kTextoDocumentoDeOutraChave + chaveArmazenada + "] - Chave autorizada: [" + FChaveNfe +
                   "] - No.: [" + idNfCapa + "]";
        GravaLog(FXMotivo);
        return TGravacaoDocumento::OutraChave;
      }
      params.Add("XML").SetAsMemo(xml);
      if (tipo == "N") {
        params.Add("DATA_EMISSAO").SetAsDateTime(Agora());
        if (existe) {
          params.Add("CHAVE_NFE").SetAsString(FChaveNfe);
          Banco().Executa(
              "update qzevnotas set XML = :XML, DATA_EMISSAO = :DATA_EMISSAO, CHAVE_NFE = :CHAVE_NFE" + onde,
              params);
        } else {
          std::int64_t numero = 0, serie = 0;
          if (!LeInteiro(SeparaTagXml(xml, "nNF", false), numero)) numero = 0;
          if (!LeInteiro(SeparaTagXml(xml, "serie", false), serie)) serie = 0;
          params.Add("CNPJ").SetAsString(FEmitente);
          params.Add("CHAVE_NFE").SetAsString(FChaveNfe);
          params.Add("NRO_DOCUMENTO").SetAsInteger(numero);
          params.Add("SERIE_DOCUMENTO").SetAsInteger(serie);
          Banco().Executa(
              "insert into qzevnotas (ID_EMPRESA, ID_NFCAPA, XML, DATA_EMISSAO, qtd_impressa, CNPJ,"
              " CHAVE_NFE, NRO_DOCUMENTO, SERIE_DOCUMENTO)"
              " values (:ID_EMPRESA, :ID_NFCAPA, :XML, :DATA_EMISSAO, 1, :CNPJ, :CHAVE_NFE,"
              " :NRO_DOCUMENTO, :SERIE_DOCUMENTO)",
              params);
        }
      } else if (existe && (tipo == "C" || tipo == "E")) {
        const std::string coluna = tipo == "C" ? "XML_CANC" : "XML_EVENTO";
        Banco().Executa("update qzevnotas set " + coluna + " = :XML" + onde, params);
      }
      return TGravacaoDocumento::Gravado;
    } catch (const std::exception& e) {
      erro = kTextoGravacaoDocumento + idNfCapa + " - " + e.what();
    }
    if (tentativa < kTentativasGravacao) Espera(kPausaEntreTentativasMs);
  }
  FCStat = CodigoTexto(cpGravacaoDocumento);
  FXMotivo = erro;
  GravaLog(erro);
  return TGravacaoDocumento::Falhou;
}

void TPexoBase::GravaDanfe(const std::string& idNfCapa, const std::string& arquivoPdf) {
  std::ifstream arquivo(arquivoPdf, std::ios::binary);
  if (!arquivo) return;
  std::ostringstream conteudo;
  conteudo << arquivo.rdbuf();
  for (int tentativa = 1; tentativa <= kTentativasGravacao; ++tentativa) {
    try {
      TParams params;
      params.Add("DANFE").SetAsBlob(conteudo.str());
      params.Add("ID_NFCAPA").SetValue(ValorIdNfCapa(idNfCapa));
      params.Add("ID_EMPRESA").SetAsString(Empresa());
      // Without a document row the update touches nothing, as intended.
      Banco().Executa(
          "update qzevnotas set danfe_nfe = :DANFE where ID_NFCAPA = :ID_NFCAPA and ID_EMPRESA = :ID_EMPRESA",
          params);
      return;
    } catch (const std::exception&) {
      if (tentativa < kTentativasGravacao) Espera(kPausaEntreTentativasMs);
    }
  }
}

void TPexoBase::AtualizaEvento(const std::string& tipoEvento, const std::string& status) {
  std::int64_t valor = 0;
  if (!LeInteiro(status, valor)) throw std::invalid_argument("'" + status + "' is not a valid integer value");
  TParams params;
  params.Add("STATUS_EVENTO").SetAsInteger(valor);
  params.Add("ULTIMO_EVENTO").SetAsString(tipoEvento);
  params.Add("CNPJ").SetAsString(FEmitente);
  params.Add("ID_SERVER").SetAsString(FIdServer);
  params.Add("ID_INSTANCIA").SetAsString(FIdInstancia);
  params.Add("CHAVE_NFE").SetAsString(FChaveNfe);
  Banco().Executa(
      "update QZEV_DESTDFE set STATUS_EVENTO = :STATUS_EVENTO, ULTIMO_EVENTO = :ULTIMO_EVENTO"
      " where CNPJ = :CNPJ and ID_SERVER = :ID_SERVER and ID_INSTANCIA = :ID_INSTANCIA"
      " and CHAVE_NFE = :CHAVE_NFE",
      params);
}

int TPexoBase::IndexImpressora(const std::string& nome) {
  try {
    const std::vector<std::string> impressoras = ListaImpressoras();
    const std::string procurado = Minusculas(nome);
    for (std::size_t i = 0; i < impressoras.size(); ++i) {
      if (Minusculas(impressoras[i]) == procurado) return static_cast<int>(i);
    }
  } catch (const std::exception& e) {
    GravaLog("Erro ao selecionar impressora: [" + nome + "] - [" + e.what() + "]");
  }
  return -1;
}
