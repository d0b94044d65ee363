// The last two steps of an emission (TPexoEnvio, uPexoEnvio.h): the ERP's
// return line and the e-mail with the XML and the DANFE PDF.

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "foundation/config/uSenhaProtegida.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/dados/uDadosQuery.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/texto/uPastaPrograma.h"
#include "foundation/texto/uTexto.h"
#include "foundation/xml/uXmlFramework.h"
#include "server/interno/uAutoridadesTls.h"
#include "server/uPexoEmail.h"
#include "server/uPexoEnvio.h"

namespace {

// Time limit of the SMTP exchange, in seconds.
constexpr int kTempoLimiteEmail = 35;

void GravaArquivoBinario(const std::string& caminho, const std::string& conteudo) {
  // Binary mode keeps the bytes of the PDF from being changed by line-end translation, and
  // truncation replaces a file left under the same name. The folder must exist already, because a
  // stream does not create one.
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
    // The overload with an error code is used because an exception leaving a destructor would end
    // the program. A file that was never created is simply not there to remove, which is no error.
    for (const std::string& a : arquivos_) std::filesystem::remove(a, ignorado);
  }
  // A copy would delete the files at the end of its own life, possibly while the original still
  // needs them.
  TRemoveAoSair(const TRemoveAoSair&) = delete;
  TRemoveAoSair& operator=(const TRemoveAoSair&) = delete;

 private:
  std::vector<std::string> arquivos_;
};

// The company's mail settings as read from its row. The three switches are kept as text and count
// as on only when they are exactly "S"; the defaults therefore mean that no mail is sent.
struct TContaEmail {
  std::string enviaEmail, servidor, usuario, senha, utilizaSsl, utilizaOffice365;
  int porta = 0;
};

}  // namespace

// Finds the document by FIdNfCapa and the company, so CarregaNfe must have set FIdNfCapa first.
// When no row is found the three output strings are left as the caller passed them.
bool TPexoEnvio::LocalizaDocumento(std::string& xml, std::string& xmlCanc, std::string& danfe) {
  TQuery q(FBaseIntegracao);
  q.SQL().Add("select XML, XML_CANC, danfe_nfe from qzevnotas");
  q.SQL().Add(" where ID_NFCAPA = :ID_NFCAPA and ID_EMPRESA = :ID_EMPRESA");
  q.ParamByName("ID_NFCAPA").SetValue(ValorIdNfCapa(FIdNfCapa));
  q.ParamByName("ID_EMPRESA").SetAsString(Empresa());
  q.Open();
  if (q.IsEmpty()) return false;
  xml = q.FieldByName("XML").AsString();
  xmlCanc = q.FieldByName("XML_CANC").AsString();
  // Read as bytes because the column holds a PDF, not text.
  danfe = q.FieldByName("danfe_nfe").AsBytes();
  return true;
}

// The attachments' base name: the access key when it is one (44 digits),
// otherwise the request number, so no outside text names a file.
std::string TPexoEnvio::NomeAnexo() const {
  // For example, a 43-character key on request 15 gives "Req15".
  return FChaveNfe.size() == 44 && SoDigitos(FChaveNfe) ? FChaveNfe : "Req" + std::to_string(FSequencia);
}

bool TPexoEnvio::ExecutaFinal() {
  FKind = 0;
  if (!LerRequisicao()) {
    FCStat = "9005";
    FXMotivo = "Erro ler requisição - Seq: [" + std::to_string(FSequencia) + "] - [" + FXMotivo + "]";
    return false;
  }
  // Loads the request's own NF-e first: it supplies FIdNfCapa for the search below, and the values
  // GravaRecusa needs for a row in error.
  CarregaNfe();
  // A row in error gets its refusal line. Here and below, a line that could
  // not be written answered nobody: the result is False, with 9021.
  if (FSituacao == srErro) return GravaRecusa();
  FXmlAssinado.clear();
  std::string xml, xmlCanc, danfe;
  if (!LocalizaDocumento(xml, xmlCanc, danfe)) {
    FCStat = "9023";
    FXMotivo = "Nfe não encontrada para finalizar processo de emissão - Chave: [" + FChaveNfe + "]";
    return false;
  }
  FXmlAssinado = xml;
  // Replaces the model loaded from the request with the stored nfeProc, which carries the protNFe.
  // Without this step DadosProtocolo would have no protocol to read for the line.
  CarregaProtocolo();
  const TDadosProtocolo p = DadosProtocolo();
  const bool escrita = GravaLinha({p.Id, p.tpAmb, p.verAplic, p.chNFe, p.dhRecbto, p.nProt, p.digVal, p.cStat,
                                   p.xMotivo, DadosNfe().tpEmis, "", ""},
                                  srImpressa, p.cStat, p.xMotivo);
  // The row moves on whether or not the line was written; the return value is what tells the
  // caller about a failed line.
  AtualizaRequisicao(srImpressa);
  return escrita;
}

bool TPexoEnvio::EnviaEmail() {
  if (!LerRequisicao()) return false;
  CarregaNfe();
  FXmlAssinado.clear();
  std::string xml, xmlCanc, danfe;
  bool achou = false;
  try {
    // Database errors are raised by the search, so they are caught and logged here. The request
    // then ends like one whose document was not found, with 9023.
    achou = LocalizaDocumento(xml, xmlCanc, danfe);
  } catch (const std::exception& e) {
    GravaLog("Erro ao ler dados do banco: " + std::string(e.what()) + "]");
  }
  if (!achou) {
    FCStat = "9023";
    FXMotivo = "Nfe não encontrada para finalizar processo de emissão - Chave: [" + FChaveNfe + "]";
    return false;
  }
  FXmlAssinado = xml;
  CarregaProtocolo();

  TContaEmail conta;
  try {
    TQuery q(FBaseIntegracao);
    q.SQL().Add("select ENVIA_EMAIL, SERVIDOR_EMAIL, PORTA_EMAIL, USUARIO_EMAIL, SENHA_EMAIL, UTILIZA_SSL_EMAIL,");
    q.SQL().Add("       UTILIZA_OFFICE_365 from QZEV_EMPRESAS");
    q.SQL().Add(" where CNPJ = :CNPJ and ID_SERVER = :ID_SERVER and ID_INSTANCIA = :ID_INSTANCIA");
    // The account belongs to the issuer on this server and instance, so all three values must
    // match. If no row matches, conta keeps its empty defaults and the step ends at the check of
    // enviaEmail.
    q.ParamByName("CNPJ").SetAsString(FEmitente);
    q.ParamByName("ID_SERVER").SetAsString(FIdServer);
    q.ParamByName("ID_INSTANCIA").SetAsString(FIdInstancia);
    q.Open();
    if (!q.IsEmpty()) {
      conta.enviaEmail = q.FieldByName("ENVIA_EMAIL").AsString();
      conta.servidor = q.FieldByName("SERVIDOR_EMAIL").AsString();
      conta.porta = q.FieldByName("PORTA_EMAIL").AsInteger();
      conta.usuario = q.FieldByName("USUARIO_EMAIL").AsString();
      conta.senha = RevelaSenha(q.FieldByName("SENHA_EMAIL").AsString());
      conta.utilizaSsl = q.FieldByName("UTILIZA_SSL_EMAIL").AsString();
      conta.utilizaOffice365 = q.FieldByName("UTILIZA_OFFICE_365").AsString();
    }
  } catch (const std::exception& e) {
    // Without the account nothing can be sent; the row still ends (the
    // pipeline sets 9), with the reason in the log and on the object.
    GravaLog("Erro ao ler dados do banco: " + std::string(e.what()) + "]");
    FCStat = "9921";
    FXMotivo = "Erro ao enviar e-mail: [Erro ao ler dados do banco: " + std::string(e.what()) + "]";
    return false;
  }
  // Returns without touching FCStat or FXMotivo, because a company that does not send mail is not
  // an error to report.
  if (conta.enviaEmail != "S") return false;
  GravaLog("Iniciando rotina de envio de e-mail da NF-e: [" + FChaveNfe + "]");

  const std::string base = PastaPrograma() + "Work/" + NomeAnexo();
  const std::string arquivoXml = base + "-nfe.xml";
  const std::string arquivoPdf = base + "-nfe.pdf";
  // Created before the files are written, so a file left half-written by a failure is removed too.
  // It is declared ahead of the message and the mailer and so outlives both, which keeps the
  // attachments on disk until sending is over.
  TRemoveAoSair remove({arquivoXml, arquivoPdf});
  TMensagemEmail mensagem;
  // Each attachment has its own try block and is listed only after it was written completely. A
  // failure is logged and the mail still goes out with whatever could be attached.
  try {
    GravaArquivoBinario(arquivoXml, xml);
    mensagem.Anexos.push_back(arquivoXml);
  } catch (const std::exception& e) {
    GravaLog("Erro ao gravar anexo(XML) de envio de e-mail da NF-e: [" + FChaveNfe + "] - [" + arquivoXml + "] - [" +
             e.what() + "]");
  }
  // The DANFE the printing step stored with the document.
  try {
    // A missing PDF is raised as an exception so that it takes the same logged path as a failed
    // write.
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
  // An address on the request wins over the one in the NF-e. This lets a resend go to another
  // recipient without changing the document.
  mensagem.Destinatarios = SeparaEnderecosEmail(!FEmail.empty() ? FEmail : dados.emailDestinatario);
  mensagem.ResponderPara = mensagem.Destinatarios;
  mensagem.EnderecoRemetente = conta.usuario;
  mensagem.NomeRemetente = dados.xNomeEmitente;
  mensagem.Assunto = "Nota Fiscal Eletrônica: " + FChaveNfe;

  TPexoEmail email;
  email.SetArquivoCa(ArquivoAutoridadesTls());
  // The Office 365 road takes no SSL argument, so UTILIZA_SSL_EMAIL counts only for the ordinary
  // one.
  if (conta.utilizaOffice365 == "S")
    email.Enviar365(conta.servidor, conta.usuario, conta.senha, conta.porta, mensagem, kTempoLimiteEmail);
  else
    email.Enviar(conta.servidor, conta.usuario, conta.senha, conta.porta, conta.utilizaSsl == "S", mensagem,
                 kTempoLimiteEmail);
  // Neither sending call returns a result that is read here; an empty error text is the only sign
  // of success. It decides between 9900 and 9921 with the mailer's text.
  const bool enviado = email.ErroEnvio().empty();
  if (enviado) {
    FCStat = "9900";
    FXMotivo.clear();
  } else {
    FCStat = "9921";
    FXMotivo = email.ErroEnvio();
    GravaLog("Erro ao enviar e-mail da NF-e: [" + FChaveNfe + "]");
  }
  mensagem.Clear();
  GravaLog("Finalizando rotina de envio de e-mail da NF-e: [" + FChaveNfe + "]");
  return enviado;
}
