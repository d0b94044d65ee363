#include "server/operacoes/uPexoEnvio.h"

#include <algorithm>
#include <stdexcept>

#include "foundation/config/uTezmoWebService.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/xml/NFeUtil.h"
#include "foundation/xml/uVorquelCertificado.h"
#include "foundation/xml/uXmlFramework.h"
#include "foundation/requisicao/uPexoCodigos.h"
#include "server/sefaz/uSefazConversa.h"

namespace {

// Calls of one receipt-polling step.
constexpr int kChamadasRetorno = 6;

template <class TProc>
TDadosNfe LeDadosNfe(const TProc& proc) {
  const auto infNFe = proc.NFe().InfNFe();
  const auto ide = infNFe.Ide();
  TDadosNfe dados;
  dados.versao = infNFe.Versao();
  dados.cUF = ide.CUF();
  dados.cNF = ide.CNF();
  dados.tpAmb = ide.TpAmb();
  dados.tpEmis = ide.TpEmis();
  dados.verProc = ide.VerProc();
  dados.dhEmi = ide.DhEmi();
  dados.xNomeEmitente = infNFe.Emit().XNome();
  dados.emailDestinatario = infNFe.Dest().Email();
  return dados;
}

template <class TProc>
TDadosProtocolo LeDadosProtocolo(const TProc& proc) {
  const auto inf = proc.ProtNFe().InfProt();
  return {inf.Id(),     inf.TpAmb(),  inf.VerAplic(), inf.ChNFe(),  inf.DhRecbto(),
          inf.NProt(), inf.DigVal(), inf.CStat(),    inf.XMotivo()};
}

}  // namespace

// ------------------------------------------------------------- TPexoEnvio

TPexoEnvio::TPexoEnvio() : oNfe310(procNFe_v310::NewnfeProc()), oNfe400(procNFe_v400::NewnfeProc()) {}

TDadosNfe TPexoEnvio::DadosNfe() const {
  return FVersao == "4.00" ? LeDadosNfe(oNfe400) : LeDadosNfe(oNfe310);
}

TDadosProtocolo TPexoEnvio::DadosProtocolo() const {
  return FVersao == "4.00" ? LeDadosProtocolo(oNfe400) : LeDadosProtocolo(oNfe310);
}

void TPexoEnvio::CarregaNfe() {
  const std::string versao = FVersao == "4.00" ? "4.00" : "3.10";
  const std::string proc = "<nfeProc versao=\"" + versao + "\" xmlns=\"" + kNamespaceNFe + "\">" +
                           SeparaTagXml(FXml, "NFe", true) + "</nfeProc>";
  if (FVersao == "4.00")
    oNfe400 = procNFe_v400::GetnfeProc(proc);
  else
    oNfe310 = procNFe_v310::GetnfeProc(proc);
  const TDadosNfe dados = DadosNfe();
  FIdNfCapa = dados.cNF;
  FTpEmis = CodigoNumerico(dados.tpEmis);
  if (FTpEmis == 0 && dados.tpEmis != "0") FTpEmis = 1;
}

void TPexoEnvio::CarregaProtocolo() {
  if (FXmlAssinado.empty()) {
    const int tpEmis = FTpEmis;
    CarregaNfe();
    FTpEmis = tpEmis;
    return;
  }
  if (FVersao == "4.00")
    oNfe400 = procNFe_v400::GetnfeProc(FXmlAssinado);
  else
    oNfe310 = procNFe_v310::GetnfeProc(FXmlAssinado);
  FIdNfCapa = DadosNfe().cNF;
}

bool TPexoEnvio::AssinaXml() {
  FXMotivo.clear();
  if (ModoZandor()) {
    FXmlAssinado = FXml;
  } else {
    FXmlAssinado = SemDeclaracao(AssinaXmlNfe(FCertificado, FXml, "infNFe", FXMotivo));
  }
  if (FXMotivo.empty()) return true;
  FCStat = CodigoTexto(cpAssinatura);
  return false;
}

void TPexoEnvio::VerificaWebservice() {
  const TDadosNfe dados = DadosNfe();
  const int tipo = dados.tpEmis == "6" || dados.tpEmis == "7" ? 3 : 0;
  // Raised on to the pipeline, which ends the row in error with this text.
  if (CodigoNumerico(dados.cUF) == 0 || CodigoNumerico(dados.tpAmb) == 0)
    throw std::runtime_error("UF (cUF) ou ambiente (tpAmb) inválido na NF-e: [" + dados.cUF + "] - [" + dados.tpAmb +
                             "]");
  LeWebservice(CodigoNumerico(dados.cUF), CodigoNumerico(dados.tpAmb), tipo);
}

bool TPexoEnvio::ExecutaEnvio() {
  CarregaNfe();
  // XML_ENVIADO is written just before each sending: an earlier attempt
  // (interrupted, or whose answer was lost) may have reached SEFAZ.
  const bool jaEnviada = !FXmlAssinado.empty();
  if (!AssinaXml()) return EncerraComErro(cpErroAssinatura, kTextoErroAssinatura + FXMotivo);
  VerificaWebservice();
  GravaLog("Consultando a NFe: [" + FChaveNfe + "]");
  switch (Consulta()) {
    case TSituacaoConsulta::Autorizada:
      return true;
    case TSituacaoConsulta::SemDocumento:
      return AguardaConsulta("autorizada sem o documento na resposta");
    case TSituacaoConsulta::Desconhecida:
      // Sending again could not issue twice, but SEFAZ would refuse the
      // copy as a duplicate: the key is asked again at the next tick.
      if (jaEnviada) return AguardaConsulta(FXMotivo);
      break;
    case TSituacaoConsulta::NaoAutorizada:
      break;
  }
  Espera(FEsperaAutorizacao);
  if (ModoZandor()) return AutorizaZandor();
  return FVersao == "4.00" ? Autoriza400(1) : Autoriza310(1);
}

bool TPexoEnvio::AguardaConsulta(const std::string& detalhe) {
  return AguardaDesfecho(kTextoEnvioSemResposta, detalhe);
}

bool TPexoEnvio::FalhaChamada(const EFalhaConversa& falha, const char* texto, int situacao) {
  if (falha.PodeTerChegado() && situacao == srErro) return AguardaConsulta(falha.what());
  FCStat = CodigoTexto(cpFalhaEnvio);
  FXMotivo = texto + FChaveNfe + "] - Req: [" + FormataMilhar(Sequencia()) + "] - [" + falha.what() + "]";
  AtualizaRequisicao({.Situacao = situacao, .Codigo = Numero(cpFalhaEnvio), .Descricao = FXMotivo});
  return false;
}

bool TPexoEnvio::FalhaAposResposta(const std::exception& erro, const std::string& resposta, int situacao) {
  FCStat = CodigoTexto(cpGravacaoDocumento);
  FXMotivo = "Resposta da SEFAZ não registrada; será obtida novamente na próxima verificação: [" + FChaveNfe +
             "] - Req: [" + FormataMilhar(Sequencia()) + "] - [" + erro.what() + "]";
  GravaLog(FXMotivo);
  AtualizaRequisicao(
      {.Situacao = situacao, .Codigo = Numero(cpGravacaoDocumento), .Descricao = FXMotivo, .XmlRetorno = resposta});
  return false;
}

// ---------------------------------------------------------- consultation

TPexoEnvio::TSituacaoConsulta TPexoEnvio::Consulta() {
  try {
    return ModoZandor() ? ConsultaZandor() : ConsultaSefaz();
  } catch (const std::exception& e) {
    GravaLog("Erro ao consulta situação da NFe: [" + FChaveNfe + "] - [" + e.what() + "]");
    FXMotivo = e.what();
    FXmlRetorno.clear();
    return TSituacaoConsulta::Desconhecida;
  }
}

TPexoEnvio::TSituacaoConsulta TPexoEnvio::ConsultaSefaz() {
  GravaLog("Consulta situação da NFe: [" + FChaveNfe + "] - " +
           (FVersao == "4.00" ? "4.00" : FChaveNfe.compare(0, 2, "29") == 0 ? "BA" : "OU"));
  TCanalSefaz canal = CanalSefaz();
  canal.TemposCurtos = FTemposConsulta;
  const TRespostaSefaz resposta = TConversaSefaz(WebService(), canal).ConsultaProtocolo(FVersao, FAmbiente, FChaveNfe);
  FXmlRetorno = resposta.Protocolo;
  FCStat = resposta.CStatProtocolo();
  FXMotivo = resposta.XMotivoProtocolo();
  if (FCStat != "100") return TSituacaoConsulta::NaoAutorizada;
  ArmazenaAutorizada(CompartilhaNfe(FXmlAssinado, FXmlRetorno), FRecibo, srRecebida);
  return TSituacaoConsulta::Autorizada;
}

TPexoEnvio::TSituacaoConsulta TPexoEnvio::ConsultaZandor() {
  const TRetornoZandor resposta = TConversaZandor(WebService()).Consulta(FAmbiente, FChaveNfe);
  FXmlRetorno = resposta.Protocolo;
  FCStat = resposta.CStat;
  FXMotivo = resposta.XMotivo;
  if (FCStat != "100") return TSituacaoConsulta::NaoAutorizada;
  if (resposta.Documento.empty()) return TSituacaoConsulta::SemDocumento;
  ArmazenaAutorizada(resposta.Documento, FRecibo, srRecebida);
  return TSituacaoConsulta::Autorizada;
}

// The NF-e is authorised: its nfeProc goes to qzevnotas and the row to 4.
// A row of the id holding another NF-e is left alone: the row goes on to 4
// with 9022, its document in XML_RETORNO, and is answered from there. A
// store that failed keeps the row at `pendente` with the document, so the
// next tick obtains the authorisation again and stores it.
void TPexoEnvio::ArmazenaAutorizada(const std::string& documento, const std::string& recibo, int pendente) {
  const std::string codigo = FCStat, motivo = FXMotivo;
  switch (GravaRetornoXml(FIdNfCapa, documento, "N")) {
    case TGravacaoDocumento::Gravado:
      AtualizaRequisicao({.Situacao = srAutorizada,
                          .Codigo = CodigoNumerico(codigo),
                          .Descricao = motivo,
                          .XmlRetorno = FXmlRetorno,
                          .Recibo = recibo});
      break;
    case TGravacaoDocumento::OutraChave:
      AtualizaRequisicao({.Situacao = srAutorizada,
                          .Codigo = Numero(cpGravacaoDocumento),
                          .Descricao = FXMotivo,
                          .XmlRetorno = documento,
                          .Recibo = recibo});
      break;
    case TGravacaoDocumento::Falhou:
      AtualizaRequisicao({.Situacao = pendente,
                          .Codigo = Numero(cpGravacaoDocumento),
                          .Descricao = FXMotivo,
                          .XmlRetorno = documento,
                          .Recibo = recibo});
      break;
  }
}

std::string TPexoEnvio::CompartilhaNfe(const std::string& pNfe, const std::string& pProt) const {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"" + EscapaXml(DadosNfe().versao) +
         "\" xmlns=\"" + kNamespaceNFe + "\">" + SeparaTagXml(pNfe, "NFe", true) +
         SemPrefixoNs2(SeparaTagXml(pProt, "protNFe", true)) + "</nfeProc>";
}

// A refusal: its line for the ERP and the row at 9 together. When the line
// cannot be written, the row ends at 3 with SEFAZ's code and text, and
// finalisation writes the same line.
void TPexoEnvio::EncerraRecusada(const std::string& xmlRetorno, const std::string* recibo, bool zandor) {
  const std::string codigo = FCStat, motivo = FXMotivo;
  TCamposRequisicao campos{.Situacao = srFinalizada, .Codigo = CodigoNumerico(codigo), .Descricao = motivo,
                           .XmlRetorno = xmlRetorno};
  if (recibo) campos.Recibo = *recibo;
  if (GravaLinha(CamposRecusa(zandor), codigo, motivo, campos)) return;
  campos.Situacao = srErro;
  AtualizaRequisicao(campos);
  FCStat = codigo;
  FXMotivo = motivo;
}

// --------------------------------------------------------- authorisation

bool TPexoEnvio::Autoriza310(int pModo) { return Autoriza(pModo); }
bool TPexoEnvio::Autoriza400(int pModo) { return Autoriza(pModo); }

bool TPexoEnvio::Autoriza(int pModo) {
  FNroLote = NroLote(FEmitente, FIdServer, FIdInstancia);
  FKind = 0;
  AtualizaRequisicao({.XmlEnviado = FXmlAssinado});
  TCanalSefaz canal = CanalSefaz();
  canal.TemposLongos = FTemposAutorizacao;
  TRespostaSefaz resposta;
  try {
    resposta = TConversaSefaz(WebService(), canal).Autorizacao(FVersao, DadosNfe().cUF, FNroLote, pModo, FXmlAssinado);
  } catch (const EFalhaConversa& falha) {
    return FalhaChamada(falha, kTextoFalhaEnvio, srErro);
  }
  // SEFAZ answered: from here on a failure is ours and must not refuse it.
  try {
    return TrataAutorizacao(resposta, pModo);
  } catch (const std::exception& e) {
    return FalhaAposResposta(e, resposta.Documento, srRecebida);
  }
}

bool TPexoEnvio::TrataAutorizacao(const TRespostaSefaz& resposta, int pModo) {
  FXmlRetorno = resposta.Documento;
  FCStat = resposta.CStat;
  FXMotivo = resposta.XMotivo;
  GravaLog("Processando envio da NFe: [" + FChaveNfe + "] - cStat/xMotivo: [" + FCStat + "-" + FXMotivo +
           "] - nRec: [" + resposta.Recibo + "] - Modo: [" + std::to_string(pModo) + "] ");
  GravaLog("RetornoNFe: [" + FChaveNfe + "] - Xml: [" + resposta.Documento + "]");
  if (pModo == 1 && FCStat == "104") {
    if (resposta.Protocolo.empty()) return AguardaConsulta("lote processado sem protocolo na resposta");
    FXmlRetorno = resposta.Protocolo;
    FCStat = resposta.CStatProtocolo();
    FXMotivo = resposta.XMotivoProtocolo();
    if (FCStat == "100")
      ArmazenaAutorizada(CompartilhaNfe(FXmlAssinado, FXmlRetorno), resposta.Recibo, srRecebida);
    else
      EncerraRecusada(FXmlRetorno, nullptr);
  } else if (pModo == 1 && FCStat == "776") {
    return Autoriza(0);
  } else if (FCStat == "103") {
    // The lot was taken: without its receipt only the key can tell.
    if (resposta.Recibo.empty()) return AguardaConsulta("lote recebido sem recibo na resposta");
    AtualizaRequisicao({.Situacao = srAguardandoRetorno,
                        .Codigo = CodigoNumerico(FCStat),
                        .Descricao = FXMotivo,
                        .XmlRetorno = FXmlRetorno,
                        .Recibo = resposta.Recibo});
  } else if (pModo == 0) {
    AtualizaRequisicao({.Situacao = srErro, .Codigo = CodigoNumerico(FCStat), .Descricao = FXMotivo});
  } else {
    EncerraRecusada(FXmlRetorno, nullptr);
  }
  return true;
}

bool TPexoEnvio::AutorizaZandor() {
  FKind = 0;
  AtualizaRequisicao({.XmlEnviado = FXmlAssinado});
  TRetornoZandor resposta;
  try {
    resposta = TConversaZandor(WebService()).Autoriza(FXml);
  } catch (const EFalhaConversa& falha) {
    return FalhaChamada(falha, kTextoFalhaEnvio, srErro);
  }
  try {
    FCStat = resposta.CStat;
    FXMotivo = resposta.XMotivo;
    FXmlRetorno = resposta.Protocolo;
    if (FCStat != "100") {
      EncerraRecusada(FXmlRetorno, nullptr, true);
    } else if (resposta.Documento.empty()) {
      return AguardaConsulta("autorizada sem o documento na resposta");
    } else {
      ArmazenaAutorizada(resposta.Documento, "", srRecebida);
    }
    return true;
  } catch (const std::exception& e) {
    return FalhaAposResposta(e, resposta.Documento, srRecebida);
  }
}

// ------------------------------------------------------ receipt polling

bool TPexoEnvio::ExecutaRetorno() {
  CarregaNfe();
  VerificaWebservice();
  if (!FRecibo.empty()) {
    if (FVersao == "4.00")
      RetAutoriza400();
    else
      RetAutoriza310();
    return true;
  }
  if (Consulta() == TSituacaoConsulta::Autorizada) return true;
  return EncerraComErro(cpSemRecibo, kTextoSemRecibo + FChaveNfe + "]");
}

bool TPexoEnvio::RetAutoriza310() { return RetAutoriza(); }
bool TPexoEnvio::RetAutoriza400() { return RetAutoriza(); }

bool TPexoEnvio::RetAutoriza() {
  FKind = 0;
  TCanalSefaz canal = CanalSefaz();
  canal.TemposLongos = FTemposAutorizacao;
  const TConversaSefaz sefaz(WebService(), canal);
  const std::string cUF = DadosNfe().cUF, tpAmb = DadosNfe().tpAmb;
  for (int chamadas = 0; chamadas < kChamadasRetorno; ++chamadas) {
    TRespostaSefaz resposta;
    try {
      resposta = sefaz.RetAutorizacao(FVersao, cUF, tpAmb, FRecibo);
    } catch (const EFalhaConversa& falha) {
      // The lot stays accepted: the row keeps waiting for its result.
      return FalhaChamada(falha, kTextoFalhaRetorno, srAguardandoRetorno);
    }
    try {
      FXmlRetorno = resposta.Documento;
      FCStat = resposta.CStat;
      FXMotivo = resposta.XMotivo;
      GravaLog("Processando retorno da NFe: [" + FChaveNfe + "] - cStat/xMotivo: [" + FCStat + "-" + FXMotivo + "]");
      if (FCStat == "105") continue;
      if (FCStat == "104") {
        FXmlRetorno = resposta.Protocolo;
        FCStat = resposta.CStatProtocolo();
        FXMotivo = resposta.XMotivoProtocolo();
        if (FCStat == "100")
          ArmazenaAutorizada(CompartilhaNfe(FXmlAssinado, FXmlRetorno), FRecibo, srAguardandoRetorno);
        else
          EncerraRecusada(FXmlRetorno, nullptr);
      } else {
        EncerraRecusada(FXmlRetorno, &FRecibo);
      }
      return true;
    } catch (const std::exception& e) {
      return FalhaAposResposta(e, resposta.Documento, srAguardandoRetorno);
    }
  }
  FXMotivo = kTextoLoteSemRetorno + FChaveNfe + "] - [105-" + FXMotivo + "]";
  FCStat = CodigoTexto(cpLoteSemRetorno);
  EncerraRecusada(FXmlRetorno, nullptr);
  return true;
}

// ---------------------------------------------------------- return lines

bool TPexoEnvio::GravaLinha(const std::vector<std::string>& campos, const std::string& codigo,
                            const std::string& descricao, const TCamposRequisicao& fim) {
  return GravaRetornoTxt(MontaLinhaRetorno(campos), FKind, codigo, descricao, fim);
}

std::vector<std::string> TPexoEnvio::CamposRecusa(bool zandor) const {
  const TDadosNfe dados = DadosNfe();
  if (zandor)
    return {"", std::to_string(FAmbiente), FVersao, FChaveNfe, "", "", "", FCStat, FXMotivo, std::to_string(FTpEmis),
            "", ""};
  return {"", dados.tpAmb, dados.verProc, FChaveNfe, "", "", "", FCStat, FXMotivo, dados.tpEmis, "", ""};
}

bool TPexoEnvio::GravaRecusa(const TCamposRequisicao& fim) {
  return GravaLinha(CamposRecusa(false), FCStat, FXMotivo, fim);
}
