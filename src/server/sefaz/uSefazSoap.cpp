/*
 * Wraps a message document in a SOAP 1.2 envelope, posts it to a SEFAZ address and finds the
 * result element in the reply. A constant table gives the namespace, operation, header use and
 * result name of each service; a record is picked by service, or by column, layout and state. The
 * layout and version functions take their answer from the same column, so that the service called
 * and the version written in the message agree. ExecutaLida builds the envelope, posts it and
 * hands a 200 reply to LeRespostaSoap; a bad message, a transport failure, another HTTP status, a
 * fault or an unusable reply leaves as ESefazSoap, whose TFalhaSoap value tells them apart.
 */
#include "server/sefaz/uSefazSoap.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <array>
#include <memory>
#include <optional>

#include "foundation/xml/uArvoreXml.h"
#include "foundation/xml/uElementoXml.h"
#include "foundation/xml/uXmlExterno.h"
#include "foundation/xml/uXmlFramework.h"

namespace {

// Pairs a record with its enumerator so that the build can check the table's order; the lookup by
// service goes by position alone and would otherwise return a neighbour's record unnoticed.
struct TServicoConhecido {
  TServicoSoap servico;
  TDescritorServicoSoap descritor;
};

// Every SEFAZ service the system knows, one record each, in the order of
// TServicoSoap. The status service and the addressee consultation are listed
// for completeness; no operation calls them.
constexpr auto kServicos = std::to_array<TServicoConhecido>({
    {TServicoSoap::NfeStatusServico2,
     {.Unidade = "NfeStatusServico2",
      .SufixoNamespace = "NfeStatusServico2",
      .Operacao = "nfeStatusServicoNF2",
      .UsaCabecalho = true,
      .ElementoResultado = "nfeStatusServicoNF2Result",
      .CorpoComOperacao = false,
      .Coluna = TColunaWeb::NfeStatusServico,
      .Layout = "3.10",
      .EstadoProprio = "",
      .Conjunto = TConjuntoServicos::Autorizacao}},
    {TServicoSoap::NfeAutorizacao,
     {.Unidade = "NFeAutorizacao",
      .SufixoNamespace = "NfeAutorizacao",
      .Operacao = "nfeAutorizacaoLote",
      .UsaCabecalho = true,
      .ElementoResultado = "nfeAutorizacaoLoteResult",
      .CorpoComOperacao = false,
      .Coluna = TColunaWeb::NfeAutorizacao,
      .Layout = "3.10",
      .EstadoProprio = "",
      .Conjunto = TConjuntoServicos::Autorizacao}},
    {TServicoSoap::NfeRetAutorizacao,
     {.Unidade = "NFeRetAutorizacao",
      .SufixoNamespace = "NfeRetAutorizacao",
      .Operacao = "nfeRetAutorizacaoLote",
      .UsaCabecalho = true,
      .ElementoResultado = "nfeRetAutorizacaoLoteResult",
      .CorpoComOperacao = false,
      .Coluna = TColunaWeb::NfeRetAutorizacao,
      .Layout = "3.10",
      .EstadoProprio = "",
      .Conjunto = TConjuntoServicos::Autorizacao}},
    {TServicoSoap::NfeConsulta,
     {.Unidade = "NfeConsulta3",
      .SufixoNamespace = "NfeConsulta",
      .Operacao = "nfeConsultaNF",
      .UsaCabecalho = true,
      .ElementoResultado = "nfeConsultaNFResult",
      .CorpoComOperacao = false,
      .Coluna = TColunaWeb::NfeConsultaProtocolo,
      .Layout = "3.10",
      .EstadoProprio = "29",
      .Conjunto = TConjuntoServicos::Autorizacao}},
    {TServicoSoap::NfeConsulta2,
     {.Unidade = "NfeConsulta2",
      .SufixoNamespace = "NfeConsulta2",
      .Operacao = "nfeConsultaNF2",
      .UsaCabecalho = true,
      .ElementoResultado = "nfeConsultaNF2Result",
      .CorpoComOperacao = false,
      .Coluna = TColunaWeb::NfeConsultaProtocolo,
      .Layout = "3.10",
      .EstadoProprio = "",
      .Conjunto = TConjuntoServicos::Autorizacao}},
    {TServicoSoap::NfeConsulta4,
     {.Unidade = "NFeConsultaProtocolo4",
      .SufixoNamespace = "NFeConsultaProtocolo4",
      .Operacao = "nfeConsultaNF",
      .UsaCabecalho = false,
      .ElementoResultado = "nfeResultMsg",
      .CorpoComOperacao = false,
      .Coluna = TColunaWeb::NfeConsultaProtocolo,
      .Layout = "4.00",
      .EstadoProprio = "",
      .Conjunto = TConjuntoServicos::Autorizacao}},
    {TServicoSoap::NfeAutorizacao4,
     {.Unidade = "NFeAutorizacao4",
      .SufixoNamespace = "NFeAutorizacao4",
      .Operacao = "nfeAutorizacaoLote",
      .UsaCabecalho = false,
      .ElementoResultado = "nfeResultMsg",
      .CorpoComOperacao = false,
      .Coluna = TColunaWeb::NfeAutorizacao,
      .Layout = "4.00",
      .EstadoProprio = "",
      .Conjunto = TConjuntoServicos::Autorizacao}},
    {TServicoSoap::NfeRetAutorizacao4,
     {.Unidade = "NFeRetAutorizacao4",
      .SufixoNamespace = "NFeRetAutorizacao4",
      .Operacao = "nfeRetAutorizacaoLote",
      .UsaCabecalho = false,
      .ElementoResultado = "nfeResultMsg",
      .CorpoComOperacao = false,
      .Coluna = TColunaWeb::NfeRetAutorizacao,
      .Layout = "4.00",
      .EstadoProprio = "",
      .Conjunto = TConjuntoServicos::Autorizacao}},
    {TServicoSoap::RecepcaoEvento,
     {.Unidade = "recepcaoevento",
      .SufixoNamespace = "RecepcaoEvento",
      .Operacao = "nfeRecepcaoEvento",
      .UsaCabecalho = true,
      .ElementoResultado = "nfeRecepcaoEventoResult",
      .CorpoComOperacao = false,
      .Coluna = TColunaWeb::RecepcaoEvento,
      .Layout = "3.10",
      .EstadoProprio = "",
      .Conjunto = TConjuntoServicos::Eventos}},
    {TServicoSoap::RecepcaoEvento4,
     {.Unidade = "NFeRecepcaoEvento4",
      .SufixoNamespace = "NFeRecepcaoEvento4",
      .Operacao = "nfeRecepcaoEvento",
      .UsaCabecalho = false,
      .ElementoResultado = "nfeResultMsg",
      .ElementoResultadoAlternativo = "nfeRecepcaoEventoNFResult",
      .CorpoComOperacao = false,
      .Coluna = TColunaWeb::RecepcaoEvento,
      .Layout = "4.00",
      .EstadoProprio = "",
      .Conjunto = TConjuntoServicos::Eventos}},
    {TServicoSoap::NfeInutilizacao2,
     {.Unidade = "nfeinutilizacao2",
      .SufixoNamespace = "NfeInutilizacao2",
      .Operacao = "nfeInutilizacaoNF2",
      .UsaCabecalho = true,
      .ElementoResultado = "nfeInutilizacaoNF2Result",
      .CorpoComOperacao = false,
      .Coluna = TColunaWeb::NfeInutilizacao,
      .Layout = "3.10",
      .EstadoProprio = "",
      .Conjunto = TConjuntoServicos::Autorizacao}},
    {TServicoSoap::NfeInutilizacao,
     {.Unidade = "NfeInutilizacao3",
      .SufixoNamespace = "NfeInutilizacao",
      .Operacao = "nfeInutilizacaoNF",
      .UsaCabecalho = true,
      .ElementoResultado = "nfeInutilizacaoNFResult",
      .CorpoComOperacao = false,
      .Coluna = TColunaWeb::NfeInutilizacao,
      .Layout = "3.10",
      .EstadoProprio = "29",
      .Conjunto = TConjuntoServicos::Autorizacao}},
    {TServicoSoap::NfeInutilizacao4,
     {.Unidade = "nfeinutilizacao4",
      .SufixoNamespace = "NFeInutilizacao4",
      .Operacao = "nfeInutilizacaoNF",
      .UsaCabecalho = false,
      .ElementoResultado = "nfeResultMsg",
      .CorpoComOperacao = false,
      .Coluna = TColunaWeb::NfeInutilizacao,
      .Layout = "4.00",
      .EstadoProprio = "",
      .Conjunto = TConjuntoServicos::Autorizacao}},
    {TServicoSoap::NFeDistribuicaoDFe,
     {.Unidade = "NFeDistribuicaoDFe",
      .SufixoNamespace = "NFeDistribuicaoDFe",
      .Operacao = "nfeDistDFeInteresse",
      .UsaCabecalho = false,
      .ElementoResultado = "nfeDistDFeInteresseResult",
      .CorpoComOperacao = true,
      .Coluna = TColunaWeb::NfeDistribuicaoDFe,
      .Layout = "",
      .EstadoProprio = "",
      .Conjunto = TConjuntoServicos::Eventos}},
    // The operation of the addressee consultation is the one its published WSDL names.
    {TServicoSoap::NFeConsultaDest,
     {.Unidade = "NFeConsultaDest",
      .SufixoNamespace = "NfeConsultaDest",
      .Operacao = "nfeConsultaNFDest",
      .UsaCabecalho = true,
      .ElementoResultado = "nfeConsultaNFDestResult",
      .CorpoComOperacao = false,
      .Coluna = TColunaWeb::NfeConsultaDest,
      .Layout = "3.10",
      .EstadoProprio = "",
      .Conjunto = TConjuntoServicos::Eventos}},
});

// Runs at compile time. The loop catches records swapped or out of place; the final count catches
// what the loop cannot see, such as an enumerator added before Quantidade with no record at the
// end of the table.
constexpr bool UmRegistroPorServico() {
  for (std::size_t i = 0; i < kServicos.size(); ++i)
    if (kServicos[i].servico != static_cast<TServicoSoap>(i)) return false;
  return kServicos.size() == static_cast<std::size_t>(TServicoSoap::Quantidade);
}
static_assert(UmRegistroPorServico(), "each TServicoSoap has its record, at its own position in kServicos");

// The message document without what cannot stand inside the envelope (a
// byte-order mark, blanks, the XML declaration).
std::string DocumentoDaMensagem(const std::string& mensagem) {
  std::string documento = SemDeclaracao(mensagem);
  // A declaration still standing here with no closing mark cannot be cut off, and inside the
  // envelope it would be malformed XML. An xml-stylesheet instruction starts with the same five
  // characters but has its closing mark, so it passes.
  if (documento.compare(0, 5, "<?xml") == 0 && documento.find("?>") == std::string::npos)
    throw ESefazSoap(TFalhaSoap::MensagemInvalida, "Mensagem SOAP inválida: declaração XML incompleta");
  return documento;
}

// Looks at direct children alone and skips text and comments between them; without a name the
// first element will do. A null parent gives null, so calls can be chained without a test at each
// step.
const xmlNode* PrimeiroFilho(const xmlNode* pai, const char* nome = nullptr) {
  for (const xmlNode* n = pai ? pai->children : nullptr; n; n = n->next)
    if (n->type == XML_ELEMENT_NODE && (!nome || ElementoDeNome(n, nome))) return n;
  return nullptr;
}

std::string Texto(const xmlNode* no) {
  if (!no) return {};
  // libxml2 returns a copy that belongs to the caller, hence the xmlFree once the text is in a
  // std::string.
  xmlChar* t = xmlNodeGetContent(no);
  std::string r = t ? reinterpret_cast<const char*>(t) : "";
  xmlFree(t);
  // The text ends up in error messages, so a long one is cut.
  return LimitaTextoSefaz(r);
}

// "código - motivo" of a SOAP 1.2 or 1.1 fault.
std::string TextoFault(const xmlNode* fault) {
  // SOAP 1.2 keeps the code in Value, nested inside Code, and the reason in Text, inside Reason;
  // SOAP 1.1 has faultcode and faultstring directly under the fault. Each half falls back on its
  // own, and without a code the reason stands alone.
  std::string codigo = Texto(ElementoXml(fault, "Value"));
  if (codigo.empty()) codigo = Texto(PrimeiroFilho(fault, "faultcode"));
  std::string motivo = Texto(ElementoXml(fault, "Text"));
  if (motivo.empty()) motivo = Texto(PrimeiroFilho(fault, "faultstring"));
  return codigo.empty() ? motivo : codigo + " - " + motivo;
}

// Null when the root is not an Envelope or has no Body, as with a proxy's HTML page; callers rely
// on that null to tell such a reply from a SOAP one.
const xmlNode* CorpoEnvelope(const xmlNode* raiz) {
  return ElementoDeNome(raiz, "Envelope") ? PrimeiroFilho(raiz, "Body") : nullptr;
}

}  // namespace

// One pass over the bytes, so the ampersand of an entity just written is not escaped again; text
// that already holds entities is, and "&amp;" becomes "&amp;amp;". The apostrophe stays as it is,
// so the result fits element text and attributes in double quotes, not in single ones.
std::string EscapaXml(const std::string& texto) {
  std::string r;
  for (char c : texto) {
    switch (c) {
      case '&': r += "&amp;"; break;
      case '<': r += "&lt;"; break;
      case '>': r += "&gt;"; break;
      case '"': r += "&quot;"; break;
      default: r += c;
    }
  }
  return r;
}

const TDescritorServicoSoap& DescritorServico(TServicoSoap servico) {
  const auto indice = static_cast<std::size_t>(servico);
  // The enumerator is the index, so Quantidade itself, or a number cast beyond it, is refused here
  // before it reads past the table.
  if (indice >= kServicos.size()) throw std::invalid_argument("Serviço SOAP desconhecido");
  return kServicos[indice].descritor;
}

// Prefers the state's own record to the general one. For the consultation column in 3.10, state 29
// gets NfeConsulta and state 35 gets NfeConsulta2. Throws std::invalid_argument when the column
// has no record for the layout.
const TDescritorServicoSoap& DescritorServico(TColunaWeb coluna, const std::string& layout, const std::string& cUF) {
  const TDescritorServicoSoap* geral = nullptr;
  for (const auto& [servico, d] : kServicos) {
    // An empty Layout in the record, as the distribution service has, matches whatever layout is
    // asked for.
    if (d.Coluna != coluna || (*d.Layout && layout != d.Layout)) continue;
    if (cUF == d.EstadoProprio) return d;
    // The general record is only remembered, not returned, because the state's own may come later:
    // in the voiding column NfeInutilizacao2 stands before NfeInutilizacao, the one of state 29.
    if (!*d.EstadoProprio && !geral) geral = &d;
  }
  if (geral) return *geral;
  throw std::invalid_argument("Nenhum serviço SOAP de " + std::string(kColunasServicoWeb[static_cast<size_t>(coluna)]) +
                              " para o leiaute " + layout);
}

// Reduces a version to one of the two layouts the table is keyed by: "4.00" stays and everything
// else counts as "3.10". An event column holding "1.00" therefore leads to the RecepcaoEvento
// record. The request's layout counts only when the column has no version.
std::string LayoutDoServico(const TWebService& webService, TColunaWeb coluna, const std::string& layoutDoPedido) {
  const std::string& daColuna = webService.Versao(coluna);
  const std::string& versao = daColuna.empty() ? layoutDoPedido : daColuna;
  return versao == "4.00" ? "4.00" : "3.10";
}

std::string VersaoDaMensagem(const TWebService& webService, TColunaWeb coluna, const std::string& versaoDoPedido) {
  const std::string& daColuna = webService.Versao(coluna);
  if (daColuna.empty()) return versaoDoPedido;
  // In the event column "4.00" names the generation of the service, while the event message keeps
  // its own version, 1.00. LayoutDoServico still sees "4.00" and picks RecepcaoEvento4.
  if (coluna == TColunaWeb::RecepcaoEvento && daColuna == "4.00") return "1.00";
  return daColuna;
}

// Puts the version in place of the marker, but only inside the root's start tag; a message without
// the marker there comes back unchanged.
std::string MensagemComVersao(const std::string& mensagem, const std::string& marcador, const std::string& versao) {
  // The root's start tag ends at the first '>' after the XML declaration.
  const std::size_t declaracao = mensagem.compare(0, 5, "<?xml") == 0 ? mensagem.find("?>") : std::string::npos;
  // The search starts past the declaration's closing mark, two characters long; from the beginning
  // it would stop at the declaration's own end and no marker in the root would ever qualify.
  const std::size_t fimDaRaiz = mensagem.find('>', declaracao == std::string::npos ? 0 : declaracao + 2);
  const std::size_t posicao = mensagem.find(marcador);
  // Only the first occurrence is looked at. One after the start tag is content that happens to
  // hold the same characters, and must stay.
  if (posicao == std::string::npos || posicao > fimDaRaiz) return mensagem;
  return mensagem.substr(0, posicao) + EscapaXml(versao) + mensagem.substr(posicao + marcador.size());
}

// Replaces each marker only at its own element, so equal text elsewhere in the message is left
// alone. A marker whose element or place is not found is passed over without an error.
std::string MensagemComMarcadores(std::string mensagem, const std::vector<TMarcadorMensagem>& marcadores) {
  for (const TMarcadorMensagem& m : marcadores) {
    // Read again for each marker: a replacement of another length shifts the offsets after it, and
    // places taken from an earlier reading would cut the text wrongly.
    const TXmlLido lida(mensagem);
    const std::optional<TXmlLido::TLugar> lugar = lida.LugarDe(lida.Elemento(m.elemento));
    if (!lugar) continue;
    std::size_t posicao = lugar->inicioConteudo;
    if (m.naTag) {
      posicao = mensagem.find(m.marcador, lugar->inicio);
      // The marker must end before the content starts, or it was found beyond this element's start
      // tag.
      if (posicao == std::string::npos || posicao + m.marcador.size() > lugar->inicioConteudo) continue;
    } else if (lugar->fimConteudo - lugar->inicioConteudo != m.marcador.size() ||
               mensagem.compare(posicao, m.marcador.size(), m.marcador) != 0) {
      // The content must be the marker and nothing more: with the marker "M", content "M" is
      // replaced and "M1" is kept, its length being 2 instead of 1.
      continue;
    }
    mensagem.replace(posicao, m.marcador.size(), EscapaXml(m.valor));
  }
  return mensagem;
}

// Built from SufixoNamespace, not Unidade, as the two can differ in case or in more:
// nfeinutilizacao4 has the suffix NFeInutilizacao4, and XML compares namespaces character by
// character.
std::string NamespaceWsdl(const TDescritorServicoSoap& descritor) {
  return std::string(kNamespaceNFe) + "/wsdl/" + descritor.SufixoNamespace;
}

std::string AcaoSoap(const TDescritorServicoSoap& descritor) {
  return NamespaceWsdl(descritor) + "/" + descritor.Operacao;
}

// The flag is kept apart from the value, so that a field set to empty text can be told from one
// never set.
void nfeCabecMsg::SetcUF(const std::string& valor) {
  cUF_ = valor;
  cUFEspecificado_ = true;
}

void nfeCabecMsg::SetversaoDados(const std::string& valor) {
  versaoDados_ = valor;
  versaoDadosEspecificado_ = true;
}

TSefazSoap::TSefazSoap(TServicoSoap servico) : descritor_(DescritorServico(servico)) {}
TSefazSoap::TSefazSoap(const TDescritorServicoSoap& descritor) : descritor_(descritor) {}

// The document is parsed only to prove it well formed, then goes in as text: writing it out again
// from the tree could alter what a signature covers. It needs its own xmlns, or its elements would
// fall into the service's namespace declared around it.
std::string TSefazSoap::MontaEnvelope(const std::string& mensagem) const {
  const std::string documento = DocumentoDaMensagem(mensagem);
  const TXmlExterno lido = LeXmlExterno(documento, TRigorXml::Leitura);
  if (!lido.documento || !xmlDocGetRootElement(lido.documento.get()))
    throw ESefazSoap(TFalhaSoap::MensagemInvalida, "Mensagem SOAP inválida: o documento não é um XML bem formado");

  const std::string ns = NamespaceWsdl(descritor_);
  std::string envelope = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
  envelope += "<soap12:Envelope xmlns:soap12=\"" + std::string(kNamespaceSoap12) + "\">";
  // Each header field is written only when it was set; a service without a header gets no Header
  // element at all.
  if (descritor_.UsaCabecalho) {
    envelope += "<soap12:Header><nfeCabecMsg xmlns=\"" + ns + "\">";
    if (cabecalho_.cUF_Specified()) envelope += "<cUF>" + EscapaXml(cabecalho_.cUF()) + "</cUF>";
    if (cabecalho_.versaoDados_Specified())
      envelope += "<versaoDados>" + EscapaXml(cabecalho_.versaoDados()) + "</versaoDados>";
    envelope += "</nfeCabecMsg></soap12:Header>";
  }
  envelope += "<soap12:Body>";
  // Here the operation element wraps nfeDadosMsg, which inherits the namespace from it; in the
  // other form nfeDadosMsg sits directly in the Body and declares the namespace itself.
  if (descritor_.CorpoComOperacao)
    envelope += "<" + std::string(descritor_.Operacao) + " xmlns=\"" + ns + "\"><nfeDadosMsg>" + documento +
                "</nfeDadosMsg></" + descritor_.Operacao + ">";
  else
    envelope += "<nfeDadosMsg xmlns=\"" + ns + "\">" + documento + "</nfeDadosMsg>";
  envelope += "</soap12:Body></soap12:Envelope>";
  return envelope;
}

std::string TSefazSoap::Executa(const std::string& endereco, const std::string& mensagem) const {
  return ExecutaLida(endereco, mensagem).Documento();
}

TRespostaSoap TSefazSoap::ExecutaLida(const std::string& endereco, const std::string& mensagem) const {
  TRequisicaoHttp requisicao;
  requisicao.Url = endereco;
  // Built before the post, so a message that is refused throws while nothing has been sent.
  requisicao.Corpo = MontaEnvelope(mensagem);
  // SOAP 1.2 carries the action as a parameter of the content type, where 1.1 had a SOAPAction
  // header.
  requisicao.Cabecalhos = {"Content-Type: application/soap+xml; charset=utf-8; action=\"" + AcaoSoap(descritor_) +
                           "\""};
  requisicao.Certificado = certificado_;
  requisicao.ArquivoCa = arquivoCa_;
  requisicao.Tempos = tempos_;
  requisicao.AntesDeEnviar = antesDeEnviar_;

  TRespostaHttp resposta;
  try {
    resposta = PostHttp(requisicao);
  } catch (const EErroHttp& e) {
    // Passes on whether the request may have arrived and whether the program's stop cut it;
    // without these two a caller could not tell a request that is free to repeat from one of
    // unknown outcome.
    throw ESefazSoap(TFalhaSoap::Transporte, e.what(), 0, e.Falha(), e.PodeTerChegado(), e.NaParada());
  }
  // SOAP 1.2 faults usually come with status 500 or 400, so the fault is looked for here too;
  // failing that, the message quotes up to 300 bytes of the body.
  if (resposta.Status != 200) {
    std::string detalhe;
    const TXmlLido lido(resposta.Corpo, kMaximoNosRespostaSoap);
    if (const xmlNode* fault = PrimeiroFilho(CorpoEnvelope(lido.Raiz()), "Fault"))
      detalhe = ": SOAP Fault " + TextoFault(fault);
    else if (!resposta.Corpo.empty())
      detalhe = ": " + LimitaTextoSefaz(resposta.Corpo, 300);
    throw ESefazSoap(TFalhaSoap::StatusHttp,
                     "O servidor respondeu HTTP " + std::to_string(resposta.Status) + " (" + endereco + ")" + detalhe,
                     resposta.Status);
  }
  return LeRespostaSoap(std::move(resposta.Corpo), descritor_.ElementoResultado,
                        descritor_.ElementoResultadoAlternativo);
}

// The limit counts bytes, and the three dots come on top of it.
std::string LimitaTextoSefaz(const std::string& texto, std::size_t limite) {
  if (texto.size() <= limite) return texto;
  size_t corte = limite;
  // Not in the middle of a UTF-8 character.
  while (corte > 0 && (static_cast<unsigned char>(texto[corte]) & 0xC0) == 0x80) --corte;
  return texto.substr(0, corte) + "...";
}

// Returns the result node together with the shared tree it points into; the node is valid only
// while that tree is held. Throws ESefazSoap when there is no envelope, when the Body has a fault
// or when the result is absent.
TRespostaSoap LeRespostaSoap(std::string envelope, const std::string& elemento, const char* alternativo) {
  // Read as any XML from outside: no DTD, so no entity is ever expanded,
  // and never a tree larger than an answer of SEFAZ's.
  auto lida = std::make_shared<const TXmlLido>(std::move(envelope), kMaximoNosRespostaSoap);
  const TXmlLido& lido = *lida;
  // These two refusals are reported with their own reason; further on they would pass for a reply
  // that is no envelope.
  if (lido.FalhaXml() == TFalhaXml::Doctype || lido.FalhaXml() == TFalhaXml::NosDemais)
    throw ESefazSoap(TFalhaSoap::Resposta, "Resposta SOAP inválida: " + lido.Falha());
  const xmlNode* corpo = CorpoEnvelope(lido.Raiz());
  if (!corpo) throw ESefazSoap(TFalhaSoap::Resposta, "Resposta SOAP inválida: não é um envelope SOAP");
  // Checked before the result, so that a fault sent with status 200 is reported with its code and
  // reason and not as a missing element.
  if (const xmlNode* fault = PrimeiroFilho(corpo, "Fault"))
    throw ESefazSoap(TFalhaSoap::Fault, "SOAP Fault " + TextoFault(fault), 200);
  const xmlNode* resultado = ElementoXml(corpo, elemento.c_str());
  // The second name is tried only when the first is absent; null means that the service has none.
  // RecepcaoEvento4 is the record that names one.
  if (!resultado && alternativo) resultado = ElementoXml(corpo, alternativo);
  if (!resultado)
    throw ESefazSoap(TFalhaSoap::Resposta, "Resposta SOAP sem o elemento " + elemento +
                                               (alternativo ? std::string(" nem ") + alternativo : ""));
  return {.envelope = std::move(lida), .resultado = resultado};
}

// For callers that need only the text: the tree is released on return, and the failures are those
// of LeRespostaSoap.
std::string DocumentoResposta(const std::string& envelope, const std::string& elemento, const char* alternativo) {
  return LeRespostaSoap(envelope, elemento, alternativo).Documento();
}
