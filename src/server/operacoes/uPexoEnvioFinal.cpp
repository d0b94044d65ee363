// The last two steps of an emission (TPexoEnvio, uPexoEnvio.h): the ERP's
// return line and the e-mail with the XML and the DANFE PDF.

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "foundation/config/uSenhaProtegida.h"
#include "foundation/dados/uDadosQuery.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/texto/uTexto.h"
#include "foundation/txt/uTxtFramework.h"
#include "foundation/xml/uXmlFramework.h"
#include "foundation/requisicao/uPexoCodigos.h"
#include "server/operacoes/uPexoEmail.h"
#include "server/operacoes/uPexoEnvio.h"

namespace {

// Time limit of the SMTP exchange, in seconds.
constexpr int kTempoLimiteEmail = 35;

void GravaArquivoBinario(const std::string& caminho, const std::string& conteudo) {
  std::ofstream arquivo(caminho, std::ios::binary | std::ios::trunc);
  if (!arquivo) throw std::runtime_error("não foi possível criar o arquivo");
  arquivo.write(conteudo.data(), static_cast<std::streamsize>(conteudo.size()));
  if (!arquivo) throw std::runtime_error("não foi possível gravar o arquivo");
}

// Removes the files when the e-mail step ends, however it ends.
class TRemoveAoSair {
 public:
  explicit TRemoveAoSair(std::vector<std::string> arquivos) : arquivos_(std::move(arquivos)) {}
  ~TRemoveAoSair() {
    std::error_code ignorado;
    for (const std::string& a : arquivos_) std::filesystem::remove(a, ignorado);
  }
  TRemoveAoSair(const TRemoveAoSair&) = delete;
  TRemoveAoSair& operator=(const TRemoveAoSair&) = delete;

 private:
  std::vector<std::string> arquivos_;
};

struct TContaEmail {
  std::string enviaEmail, servidor, usuario, senha, utilizaSsl, utilizaOffice365;
  int porta = 0;
};

}  // namespace

bool TPexoEnvio::LocalizaDocumento(std::string& xml, std::string& xmlCanc, std::string& danfe) {
  TParams params;
  params.Add("ID_NFCAPA").SetValue(ValorIdNfCapa(FIdNfCapa));
  params.Add("ID_EMPRESA").SetAsString(Empresa());
  const TResultado lido = Banco().Consulta(
      "select XML, XML_CANC, danfe_nfe, CHAVE_NFE from qzevnotas"
      " where ID_NFCAPA = :ID_NFCAPA and ID_EMPRESA = :ID_EMPRESA",
      params);
  if (lido.linhas.empty()) return false;
  const std::vector<TValor>& linha = lido.linhas.front();
  // The id is the NF-e's cNF, which another NF-e of the company may share.
  const std::string chave = linha[3].AsString();
  const std::string armazenado = linha[0].AsString();
  if (chave.empty() ? armazenado.find(FChaveNfe) == std::string::npos : chave != FChaveNfe) return false;
  xml = armazenado;
  xmlCanc = linha[1].AsString();
  danfe = linha[2].AsString();
  return true;
}

bool TPexoEnvio::DocumentoAutorizado(std::string& documento) {
  std::string xml, xmlCanc, danfe;
  if (LocalizaDocumento(xml, xmlCanc, danfe)) {
    documento = xml;
    return true;
  }
  // Not stored (another NF-e holds the id): the row keeps its own.
  const std::string protocolo = SeparaTagXml(FXmlRetorno, "protNFe", true);
  if (protocolo.empty()) return false;
  const std::string& nfe = SeparaTagXml(FXmlRetorno, "NFe", true).empty() ? FXmlAssinado : FXmlRetorno;
  if (SeparaTagXml(nfe, "NFe", true).empty()) return false;
  documento = CompartilhaNfe(nfe, protocolo);
  return true;
}

namespace {

// A return line the ERP's table refused is kept in the row's text after
// this mark, to be written as it is at the next tick.
constexpr const char* kMarcaLinhaPendente = " - Retorno pendente: [";

std::string LinhaPendente(const std::string& codigo, const std::string& descricao) {
  if (codigo != CodigoTexto(cpGravacaoRetorno)) return "";
  const auto inicio = descricao.find(kMarcaLinhaPendente);
  if (inicio == std::string::npos || descricao.back() != ']') return "";
  const auto primeiro = inicio + std::string(kMarcaLinhaPendente).size();
  return descricao.substr(primeiro, descricao.size() - primeiro - 1);
}

}  // namespace

bool TPexoEnvio::RespondeErp(const std::string& linha, TCamposRequisicao fim) {
  // The line's own status (fields 8 and 9), as the log and the row show it.
  const std::string codigo = SeparaCampos(linha, 8, ';');
  const std::string descricao = SeparaCampos(linha, 9, ';');
  fim.Situacao = srFinalizada;
  if (FCStat == CodigoTexto(cpGravacaoRetorno)) {
    // Written at last: the row shows the answer's own code and text again.
    fim.Codigo = CodigoNumerico(codigo);
    fim.Descricao = descricao;
  }
  if (GravaRetornoTxt(linha, FKind, codigo, descricao, fim)) return true;
  AtualizaRequisicao({.Codigo = Numero(cpGravacaoRetorno), .Descricao = FXMotivo + kMarcaLinhaPendente + linha + "]"});
  return false;
}

// The attachments' base name: the access key when it is one (44 digits),
// otherwise the request number, so no outside text names a file.
std::string TPexoEnvio::NomeAnexo() const {
  return FChaveNfe.size() == 44 && SoDigitos(FChaveNfe) ? FChaveNfe : "Req" + std::to_string(Sequencia());
}

bool TPexoEnvio::ExecutaFinal() {
  FKind = 0;
  const bool lida = Contexto().requisicao.Lida();
  const std::string pendente = LinhaPendente(FCStat, FXMotivo);
  if (!pendente.empty()) return RespondeErp(pendente, {});
  if (lida) CarregaNfe();
  // A row in error gets its refusal line, also one whose request could not
  // be read (it has no NF-e: the line carries the code and text alone).
  if (FSituacao == srErro) return RespondeErp(MontaLinhaRetorno(CamposRecusa(false)), {});
  if (!lida) {
    const std::string motivo = FXMotivo;
    FCStat = CodigoTexto(cpLeituraRequisicao);
    FXMotivo = kTextoLeituraRequisicao + std::to_string(Sequencia()) + "] - [" + motivo + "]";
    // A row read without its NF-e has nothing to answer with: it ends.
    if (FSituacao >= 0)
      AtualizaRequisicao({.Situacao = srFinalizada, .Codigo = Numero(cpLeituraRequisicao), .Descricao = FXMotivo});
    return false;
  }
  std::string documento;
  if (!DocumentoAutorizado(documento)) {
    FCStat = CodigoTexto(cpDocumentoAusente);
    FXMotivo = kTextoDocumentoAusente + FChaveNfe + "]";
    AtualizaRequisicao({.Situacao = srFinalizada, .Codigo = Numero(cpDocumentoAusente), .Descricao = FXMotivo});
    return false;
  }
  FXmlAssinado = documento;
  CarregaProtocolo();
  const TDadosProtocolo p = DadosProtocolo();
  return RespondeErp(MontaLinhaRetorno({p.Id, p.tpAmb, p.verAplic, p.chNFe, p.dhRecbto, p.nProt, p.digVal,
                                        p.cStat, p.xMotivo, DadosNfe().tpEmis, "", ""}),
                     {});
}

bool TPexoEnvio::EnviaEmail() {
  if (!Contexto().requisicao.Lida()) return false;
  CarregaNfe();
  FXmlAssinado.clear();
  std::string codigoRequisicao = FCStat, descricaoRequisicao = FXMotivo;
  std::string xml, xmlCanc, danfe;
  bool achou = false;
  try {
    achou = LocalizaDocumento(xml, xmlCanc, danfe) || DocumentoAutorizado(xml);
  } catch (const std::exception& e) {
    GravaLog("Erro ao ler dados do banco: " + std::string(e.what()) + "]");
  }
  if (!achou) {
    FCStat = CodigoTexto(cpDocumentoAusente);
    FXMotivo = kTextoDocumentoAusente + FChaveNfe + "]";
    return false;
  }
  FXmlAssinado = xml;
  CarregaProtocolo();
  // A mail a stop cut short: once sent, the row shows its authorisation again.
  if (codigoRequisicao == CodigoTexto(cpEmailPendente)) {
    codigoRequisicao = DadosProtocolo().cStat;
    descricaoRequisicao = DadosProtocolo().xMotivo;
  }

  TContaEmail conta;
  try {
    TParams params;
    params.Add("CNPJ").SetAsString(FEmitente);
    params.Add("ID_SERVER").SetAsString(FIdServer);
    params.Add("ID_INSTANCIA").SetAsString(FIdInstancia);
    const TResultado lida = Banco().Consulta(
        "select ENVIA_EMAIL, SERVIDOR_EMAIL, PORTA_EMAIL, USUARIO_EMAIL, SENHA_EMAIL, UTILIZA_SSL_EMAIL,"
        " UTILIZA_OFFICE_365 from QZEV_EMPRESAS"
        " where CNPJ = :CNPJ and ID_SERVER = :ID_SERVER and ID_INSTANCIA = :ID_INSTANCIA",
        params);
    if (!lida.linhas.empty()) {
      const std::vector<TValor>& linha = lida.linhas.front();
      conta.enviaEmail = linha[0].AsString();
      conta.servidor = linha[1].AsString();
      conta.porta = linha[2].AsInteger();
      conta.usuario = linha[3].AsString();
      conta.senha = RevelaSenha(linha[4].AsString());
      conta.utilizaSsl = linha[5].AsString();
      conta.utilizaOffice365 = linha[6].AsString();
    }
  } catch (const std::exception& e) {
    // Without the account nothing can be sent; the row still ends (the
    // pipeline sets 9), with the reason in the log and on the object.
    GravaLog("Erro ao ler dados do banco: " + std::string(e.what()) + "]");
    FCStat = CodigoTexto(cpEmailFalhou);
    FXMotivo = kTextoEmailFalhou + std::string("Erro ao ler dados do banco: ") + e.what() + "]";
    return false;
  }
  if (conta.enviaEmail != "S") return false;
  GravaLog("Iniciando rotina de envio de e-mail da NF-e: [" + FChaveNfe + "]");

  const std::string base = PastaTrabalho() + NomeAnexo();
  const std::string arquivoXml = base + "-nfe.xml";
  const std::string arquivoPdf = base + "-nfe.pdf";
  TRemoveAoSair remove({arquivoXml, arquivoPdf});
  TMensagemEmail mensagem;
  try {
    GravaArquivoBinario(arquivoXml, xml);
    mensagem.Anexos.push_back(arquivoXml);
  } catch (const std::exception& e) {
    GravaLog("Erro ao gravar anexo(XML) de envio de e-mail da NF-e: [" + FChaveNfe + "] - [" + arquivoXml + "] - [" +
             e.what() + "]");
  }
  // The DANFE the printing step stored with the document.
  try {
    if (danfe.empty()) throw std::runtime_error("DANFE não armazenado com a NF-e");
    GravaArquivoBinario(arquivoPdf, danfe);
    mensagem.Anexos.push_back(arquivoPdf);
  } catch (const std::exception& e) {
    GravaLog("Erro ao gravar anexo(PDF) de envio de e-mail da NF-e: [" + FChaveNfe + "] - [" + arquivoPdf + "] - [" +
             e.what() + "]");
  }

  const TDadosNfe dados = DadosNfe();
  mensagem.Corpo = "Prezado(a) cliente\r\n\r\nSegue em anexo NFe: " + FChaveNfe + " emitida em " + dados.dhEmi +
                   "\r\n\r\nAtenciosamente\r\n\r\n" + dados.xNomeEmitente;
  mensagem.Destinatarios = SeparaEnderecosEmail(!FEmail.empty() ? FEmail : dados.emailDestinatario);
  mensagem.ResponderPara = mensagem.Destinatarios;
  mensagem.EnderecoRemetente = conta.usuario;
  mensagem.NomeRemetente = dados.xNomeEmitente;
  mensagem.Assunto = "Nota Fiscal Eletrônica: " + FChaveNfe;

  // The row shows the e-mail under way: a server stopped now leaves it so,
  // for the operator to resend (the ERP's line is never written again).
  AtualizaRequisicao({.Codigo = Numero(cpEmailPendente), .Descricao = kTextoEmailPendente});
  TPexoEmail email;
  email.SetEspera([this](int milissegundos) { Espera(milissegundos); });
  email.SetArquivoCa(FContexto.configuracao.arquivoAutoridadesTls);
  if (conta.utilizaOffice365 == "S")
    email.Enviar365(conta.servidor, conta.usuario, conta.senha, conta.porta, mensagem, kTempoLimiteEmail);
  else
    email.Enviar(conta.servidor, conta.usuario, conta.senha, conta.porta, conta.utilizaSsl == "S", mensagem,
                 kTempoLimiteEmail);
  const bool enviado = email.ErroEnvio().empty();
  if (enviado) {
    FCStat = CodigoTexto(cpEmailEnviado);
    FXMotivo.clear();
    AtualizaRequisicao({.Codigo = CodigoNumerico(codigoRequisicao), .Descricao = descricaoRequisicao});
  } else {
    FCStat = CodigoTexto(cpEmailFalhou);
    FXMotivo = email.ErroEnvio();
    GravaLog("Erro ao enviar e-mail da NF-e: [" + FChaveNfe + "]");
    AtualizaRequisicao({.Codigo = Numero(cpEmailFalhou), .Descricao = kTextoEmailFalhou + FXMotivo + "]"});
  }
  mensagem.Clear();
  GravaLog("Finalizando rotina de envio de e-mail da NF-e: [" + FChaveNfe + "]");
  return enviado;
}
