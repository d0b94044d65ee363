// The last two steps of an emission (TPexoEnvio, uPexoEnvio.h): the ERP's
// return line and the e-mail with the XML and (unless the company says no)
// the DANFE PDF.

#include <exception>
#include <memory>
#include <utility>

#include "danfe/uKelvoDanfe.h"
#include "foundation/config/uSenhaProtegida.h"
#include "foundation/dados/uDadosQuery.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/texto/uApara.h"
#include "foundation/texto/uPexoCodigos.h"
#include "foundation/texto/uTexto.h"
#include "foundation/txt/uTxtFramework.h"
#include "foundation/xml/uArvoreXml.h"
#include "foundation/xml/uXmlFramework.h"
#include "server/mensagens/uPexoRespostaErp.h"
#include "server/operacoes/uPexoEmail.h"
#include "server/tipos/envio/uPexoEnvio.h"
#include "server/mensagens/uRespostaErp.h"

namespace {

// Time limit of the SMTP exchange, in seconds.
constexpr int kTempoLimiteEmail = 35;

struct TContaEmail {
  std::string enviaEmail, servidor, usuario, senha, utilizaSsl, utilizaOffice365, logo;
  std::string remetente;   // EMAIL_ENVIO, "e-Mail do Remetente"
  std::string enviaDanfe;  // ENVIA_DANFE: "N" mails the XML alone
  int porta = 0;
  std::string senhaArmazenada;  // SENHA_EMAIL as stored, opened only for an account that mails
  TLugarSenha lugarSenha;
};

// The e-mail account of the row's company (empty when it has no row);
// database errors are raised.
TContaEmail LeContaEmail(TConexao& banco, const TRequisicaoAndamento& requisicao) {
  TParams params;
  params.Add("CNPJ").SetAsString(requisicao.emitente);
  params.Add("ID_SERVER").SetAsString(requisicao.idServer);
  params.Add("ID_INSTANCIA").SetAsString(requisicao.idInstancia);
  const TResultado lida = banco.Consulta(
      "select ENVIA_EMAIL, SERVIDOR_EMAIL, PORTA_EMAIL, USUARIO_EMAIL, SENHA_EMAIL, UTILIZA_SSL_EMAIL,"
      " UTILIZA_OFFICE_365, LOGO, CNPJ, ID_SERVER, ID_INSTANCIA, EMAIL_ENVIO, ENVIA_DANFE from QZEV_EMPRESAS"
      " where CNPJ = :CNPJ and ID_SERVER = :ID_SERVER and ID_INSTANCIA = :ID_INSTANCIA",
      params);
  TContaEmail conta;
  if (lida.linhas.empty()) return conta;
  const std::vector<TValor>& linha = lida.linhas.front();
  conta.enviaEmail = linha[0].AsString();
  conta.servidor = linha[1].AsString();
  conta.porta = linha[2].AsInteger();
  conta.usuario = linha[3].AsString();
  conta.senhaArmazenada = linha[4].AsString();
  conta.lugarSenha =
      LugarSenhaEmpresa(kColunaSenhaEmail, linha[8].AsString(), linha[9].AsString(), linha[10].AsString());
  conta.utilizaSsl = linha[5].AsString();
  conta.utilizaOffice365 = linha[6].AsString();
  conta.logo = linha[7].AsString();
  conta.remetente = Apara(linha[11].AsString());
  conta.enviaDanfe = Apara(linha[12].AsString());
  return conta;
}

// The mail's sender: the account's "e-Mail do Remetente" when it is an
// address, otherwise its user (the login, often the mailbox itself); empty
// when neither is an address. An account without a user, relaying on a
// LAN, has only the former.
std::string RemetenteDaConta(const TContaEmail& conta) {
  if (EnderecoEmailValido(conta.remetente)) return conta.remetente;
  const std::string usuario = Apara(conta.usuario);
  return EnderecoEmailValido(usuario) ? usuario : std::string();
}

// The mail's DANFE. The one the printing step stored was drawn from this
// very document, and stands while the NF-e is not cancelled; a cancellation
// registered since makes it stale, so a cancelled NF-e gets one drawn now
// with the watermark, as does an NF-e whose DANFE was never stored. One
// that cannot be drawn is logged (`anexo` names it) and the mail goes with
// the XML alone: the result is then empty.
std::string DanfeDoEmail(std::string armazenado, const std::string& xml, const std::string& xmlCanc,
                         const std::string& logo, const std::string& anexo) {
  const bool cancelada = DanfeCancelado(xmlCanc);
  if (!cancelada && !armazenado.empty()) return armazenado;
  try {
    const std::unique_ptr<TfrmKelvoDanfeBase> danfe = NovoDanfe(xml);
    danfe->SetLogotipo(logo);
    danfe->SetImpMarcaAguaCancel(cancelada);
    return danfe->Pdf();
  } catch (const std::exception& e) {
    GravaLog(anexo + " - [" + e.what() + "]");
    return {};
  }
}

}  // namespace

bool TPexoEnvio::LocalizaDocumento(const std::string& idNfCapa, std::string& xml, std::string& xmlCanc,
                                   std::string& danfe) {
  // The id is the NF-e's cNF, which another NF-e of the company may share:
  // the document is the one of the row's key.
  TParams params;
  params.Add("ID_NFCAPA").SetValue(ValorIdNfCapa(idNfCapa));
  params.Add("ID_EMPRESA").SetAsString(Empresa());
  params.Add("CHAVE_NFE").SetAsString(Requisicao().chaveNfe);
  const TResultado lido = Banco().Consulta(
      "select XML, XML_CANC, danfe_nfe from qzevnotas"
      " where ID_NFCAPA = :ID_NFCAPA and ID_EMPRESA = :ID_EMPRESA and CHAVE_NFE = :CHAVE_NFE",
      params);
  if (lido.linhas.empty()) return false;
  const std::vector<TValor>& linha = lido.linhas.front();
  xml = linha[0].AsString();
  xmlCanc = linha[1].AsString();
  danfe = linha[2].AsString();
  return true;
}

bool TPexoEnvio::DocumentoAutorizado(std::string& documento, std::string& xmlCanc, std::string& danfe,
                                     const std::string& enviado) {
  if (LocalizaDocumento(IdNfCapaDaRequisicao(Requisicao()), documento, xmlCanc, danfe)) return true;
  // Not stored: the row keeps its own.
  const std::string& xmlRetorno = Requisicao().xmlRetorno;
  const TXmlLido retorno(xmlRetorno);
  const std::string protocolo = retorno.TextoDoElemento("protNFe");
  if (protocolo.empty()) return false;
  const std::string& xmlNfe = retorno.Elemento("NFe") ? xmlRetorno : enviado;
  if (SeparaTagXml(xmlNfe, "NFe", true).empty()) return false;
  documento = CompartilhaNfe(CarregaNfe(Requisicao()), xmlNfe, protocolo);
  return true;
}

TResultadoOperacao TPexoEnvio::RespondeErp(const std::string& linha, TCamposRequisicao fim) {
  const TRequisicaoAndamento& requisicao = Requisicao();
  // The line's own status (fields 8 and 9), as the log and the row show it.
  const TCodigoStatus codigo = LeCodigoStatus(SeparaCampos(linha, 8, ';'));
  const std::string descricao = SeparaCampos(linha, 9, ';');
  fim.Situacao = TSituacaoRequisicao::srFinalizada;
  if (requisicao.codigoStatus == TCodigoPexo::cpGravacaoRetorno || LinhaPendente(requisicao.descrStatus)) {
    // Written at last: the row shows the answer's own code and text again.
    fim.Codigo = codigo;
    fim.Descricao = descricao;
  }
  // An authorised NF-e of a company that mails: the e-mail's pending mark
  // goes with the line, so a server that dies before the e-mail began
  // still sends it at its next start (ReenviaEmailsInterrompidos). A denied
  // one is not mailed.
  if (requisicao.situacao == TSituacaoRequisicao::srAguardandoFinalizacao && UsoAutorizado(codigo) &&
      EmailEmSeguida()) {
    fim.Codigo = TCodigoPexo::cpEmailPendente;
    fim.Descricao = kTextoEmailPendente;
  }
  const TResultadoOperacao recusa = GravaRetornoTxt(requisicao.chaveNfe, linha, kKindNfe, codigo, descricao, fim);
  if (recusa.sucesso) return {.sucesso = true, .cStat = requisicao.codigoStatus, .xMotivo = requisicao.descrStatus};
  // The refused line is kept in the row's text, to be written as it is at
  // the next tick.
  AtualizaRequisicao(
      {.Codigo = TCodigoPexo::cpGravacaoRetorno,
       .Descricao = ComLinhaPendente(recusa.xMotivo, linha, kKindNfe)});
  return recusa;
}

bool TPexoEnvio::EmailEmSeguida() {
  try {
    return LeContaEmail(Banco(), Requisicao()).enviaEmail == "S";
  } catch (const std::exception&) {
    // Unknown: the e-mail step reads the account again and notes its
    // outcome on the row.
    return true;
  }
}

// The attachments' base name: the access key when it is one (44 digits),
// otherwise the request number, so no outside text names a file.
std::string TPexoEnvio::NomeAnexo() const {
  const std::string& chave = Requisicao().chaveNfe;
  return ChaveAcessoValida(chave) ? chave : "Req" + std::to_string(Sequencia());
}

TResultadoOperacao TPexoEnvio::ExecutaFinal() {
  const TRequisicaoAndamento& requisicao = Requisicao();
  const bool lida = requisicao.Lida();
  // A line the ERP's table refused (the finalisation's own, 9021, or a
  // denied NF-e's, kept with the denial's code) is written as it was kept.
  if (requisicao.codigoStatus == TCodigoPexo::cpGravacaoRetorno || UsoDenegado(requisicao.codigoStatus))
    if (const auto pendente = LinhaPendente(requisicao.descrStatus);
        pendente && pendente->Kind == kKindNfe)
      return RespondeErp(pendente->Linha, {});
  // A row in error gets its refusal line, also one whose request could not
  // be read (it has no NF-e: the line carries the code and text alone).
  if (requisicao.situacao == TSituacaoRequisicao::srErro)
    return RespondeErp(MontaLinhaRetorno(CamposRecusa(CarregaNfe(requisicao),
                                                      {requisicao.codigoStatus, requisicao.descrStatus, ""}, false)),
                       {});
  if (!lida) {
    const std::string motivo =
        kTextoLeituraRequisicao + std::to_string(Sequencia()) + "] - [" + requisicao.descrStatus + "]";
    // A row read without its NF-e has nothing to answer with: it ends.
    if (requisicao.situacao)
      AtualizaRequisicao({.Situacao = TSituacaoRequisicao::srFinalizada,
                          .Codigo = TCodigoPexo::cpLeituraRequisicao,
                          .Descricao = motivo});
    return Resultado(false, TCodigoPexo::cpLeituraRequisicao, motivo);
  }
  // The authorisation line is read from the stored nfeProc alone.
  std::string documento, xmlCanc, danfe;
  if (!DocumentoAutorizado(documento, xmlCanc, danfe, requisicao.xmlEnviado)) {
    const std::string motivo = kTextoDocumentoAusente + requisicao.chaveNfe + "]";
    AtualizaRequisicao({.Situacao = TSituacaoRequisicao::srFinalizada,
                        .Codigo = TCodigoPexo::cpDocumentoAusente,
                        .Descricao = motivo});
    return Resultado(false, TCodigoPexo::cpDocumentoAusente, motivo);
  }
  return RespondeErp(MontaLinhaRetorno(CamposProtocolo(CarregaProtocolo(requisicao, documento))), {});
}

TResultadoOperacao TPexoEnvio::EnviaEmail() {
  const TRequisicaoAndamento& requisicao = Requisicao();
  const std::string& chave = requisicao.chaveNfe;
  TCodigoStatus codigoRequisicao = requisicao.codigoStatus;
  std::string descricaoRequisicao = requisicao.descrStatus;
  if (!requisicao.Lida()) return {.sucesso = false, .cStat = codigoRequisicao, .xMotivo = descricaoRequisicao};
  // The row shows the e-mail under way (the finalisation marked it so with
  // the ERP's line, or the first note below does): a server stopped now
  // leaves it so, and its next start sends the e-mail again (the ERP's line
  // is never written again). Each note expects the row as the previous one
  // left it; a row left marked gets its outcome, whatever ends the step.
  TCodigoStatus codigoNaLinha = requisicao.codigoStatus;
  const auto anota = [&](TCodigoStatus codigo, const std::string& descricao) {
    if (requisicao.situacao &&
        AnotaEmailDaRequisicao(Banco(), Sequencia(), *requisicao.situacao, codigoNaLinha, codigo, descricao))
      codigoNaLinha = codigo;
    else
      GravaLog("Andamento do e-mail não anotado na requisição: [" + chave + "] - [" + codigo.Texto() + "]");
  };
  const auto encerra = [&](const TResultadoOperacao& resultado) {
    if (codigoNaLinha == TCodigoPexo::cpEmailPendente) anota(resultado.cStat, resultado.xMotivo);
    return resultado;
  };
  TContaEmail conta;
  try {
    conta = LeContaEmail(Banco(), requisicao);
  } catch (const std::exception& e) {
    // Without the account nothing can be sent; the row still ends (the
    // pipeline sets 9), with the reason in the log and the result.
    const std::string motivo = std::string("Erro ao ler dados do banco: ") + e.what() + "]";
    RelataFalha(motivo);
    return encerra(Resultado(false, TCodigoPexo::cpEmailFalhou, kTextoEmailFalhou + motivo));
  }
  const bool enviaEmail = conta.enviaEmail == "S";
  // A company that does not mail: nothing is loaded, unless the row shows a
  // mail under way, which gets its authorisation's code back.
  if (!enviaEmail && codigoRequisicao != TCodigoPexo::cpEmailPendente)
    return encerra({.sucesso = false, .cStat = codigoRequisicao, .xMotivo = descricaoRequisicao});
  std::string xml, xmlCanc, danfe;
  bool achou = false;
  try {
    achou = DocumentoAutorizado(xml, xmlCanc, danfe, "");
  } catch (const std::exception& e) {
    RelataFalha("Erro ao ler dados do banco: " + std::string(e.what()) + "]");
  }
  if (!achou) return encerra(Resultado(false, TCodigoPexo::cpDocumentoAusente, kTextoDocumentoAusente + chave + "]"));
  const TNfeCarregada autorizada = CarregaProtocolo(requisicao, xml);
  // A denied NF-e is kept, never sent to anyone.
  if (UsoDenegado(LeCodigoStatus(autorizada.Protocolo().cStat)))
    return encerra({.sucesso = false, .cStat = codigoRequisicao, .xMotivo = kTextoDenegadaSemEmail + chave + "]"});
  // A mail a stop cut short: once sent, the row shows its authorisation again.
  if (codigoRequisicao == TCodigoPexo::cpEmailPendente) {
    const TDadosProtocolo protocolo = autorizada.Protocolo();
    codigoRequisicao = LeCodigoStatus(protocolo.cStat);
    descricaoRequisicao = protocolo.xMotivo;
  }
  if (!enviaEmail) return encerra({.sucesso = false, .cStat = codigoRequisicao, .xMotivo = descricaoRequisicao});
  GravaLog("Iniciando rotina de envio de e-mail da NF-e: [" + chave + "]");
  const std::string remetente = RemetenteDaConta(conta);
  if (remetente.empty()) {
    const std::string motivo = "remetente inválido: nem o e-Mail do Remetente [" + conta.remetente +
                               "] nem o Usuário [" + conta.usuario + "] da conta é um endereço de e-mail";
    const TResultadoOperacao resultado =
        encerra(Resultado(false, TCodigoPexo::cpEmailFalhou, kTextoEmailFalhou + motivo + "]"));
    RelataFalha("Erro ao enviar e-mail da NF-e: [" + chave + "] - [" + motivo + "]");
    return resultado;
  }
  try {
    conta.senha = RevelaSenha(conta.senhaArmazenada, conta.lugarSenha);
  } catch (const ESenhaProtegida& e) {
    // No server is asked with a password that is not the account's own.
    const TResultadoOperacao resultado =
        encerra(Resultado(false, TCodigoPexo::cpEmailFalhou, kTextoEmailFalhou + std::string(e.what()) + "]"));
    RelataFalha("Erro ao enviar e-mail da NF-e: [" + chave + "] - [" + e.what() + "]");
    return resultado;
  }

  const std::string base = NomeAnexo();
  // "Enviar PDF do DANFE" off: the XML alone, and no DANFE drawn for it.
  std::string pdf = conta.enviaDanfe == "N"
                        ? std::string()
                        : DanfeDoEmail(std::move(danfe), xml, xmlCanc, conta.logo,
                                       "Erro ao gravar anexo(PDF) de envio de e-mail da NF-e: [" + chave + "] - [" +
                                           base + "-nfe.pdf]");
  TMensagemEmail mensagem;
  mensagem.Anexos.push_back({base + "-nfe.xml", std::move(xml)});
  if (!pdf.empty()) mensagem.Anexos.push_back({base + "-nfe.pdf", std::move(pdf)});

  const TDadosNfe dados = autorizada.Dados();
  mensagem.Corpo = "Prezado(a) cliente\r\n\r\nSegue em anexo NFe: " + chave + " emitida em " + dados.dhEmi +
                   "\r\n\r\nAtenciosamente\r\n\r\n" + dados.xNomeEmitente;
  mensagem.Destinatarios = SeparaEnderecosEmail(!requisicao.email.empty() ? requisicao.email : dados.emailDestinatario);
  mensagem.ResponderPara = mensagem.Destinatarios;
  mensagem.EnderecoRemetente = remetente;
  mensagem.NomeRemetente = dados.xNomeEmitente;
  mensagem.Assunto = "Nota Fiscal Eletrônica: " + chave;

  if (codigoNaLinha != TCodigoPexo::cpEmailPendente) anota(TCodigoPexo::cpEmailPendente, kTextoEmailPendente);
  TPexoEmail email;
  email.SetEspera([this](int milissegundos) { Espera(milissegundos); });
  email.SetArquivoCa(Contexto().configuracao.arquivoAutoridadesTls);
  const TResultadoOperacao envio =
      conta.utilizaOffice365 == "S"
          ? email.Enviar365(conta.servidor, conta.usuario, conta.senha, conta.porta, mensagem, kTempoLimiteEmail)
          : email.Enviar(conta.servidor, conta.usuario, conta.senha, conta.porta, conta.utilizaSsl == "S",
                         mensagem, kTempoLimiteEmail);
  TResultadoOperacao resultado = Resultado(true, TCodigoPexo::cpEmailEnviado, "");
  if (envio.sucesso && !email.DestinatariosRecusados().empty()) {
    // Gone to the others: the row keeps its own code, the refused ones
    // named after its text.
    const std::string recusados = "e-mail recusado pelo servidor para: [" + email.DestinatariosRecusados() + "]";
    resultado.xMotivo = recusados;
    anota(codigoRequisicao, descricaoRequisicao.empty() ? recusados : descricaoRequisicao + " - " + recusados);
    RelataFalha("E-mail da NF-e: [" + chave + "] " + recusados);
  } else if (envio.sucesso) {
    anota(codigoRequisicao, descricaoRequisicao);
  } else {
    // The sender's text carries the prefix already.
    resultado = Resultado(false, TCodigoPexo::cpEmailFalhou, envio.xMotivo);
    // The row first: a server that dies between the two neither sends the
    // e-mail again nor says its failure a second time.
    anota(TCodigoPexo::cpEmailFalhou, resultado.xMotivo);
    RelataFalha("Erro ao enviar e-mail da NF-e: [" + chave + "] - [" + CausaDaFalhaEmail(envio) + "]");
  }
  mensagem.Clear();
  GravaLog("Finalizando rotina de envio de e-mail da NF-e: [" + chave + "]");
  return resultado;
}
