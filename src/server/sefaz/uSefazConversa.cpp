#include "server/sefaz/uSefazConversa.h"

#include <algorithm>

#include "foundation/texto/uTexto.h"
#include "foundation/txt/uChaveAcesso.h"
#include "foundation/xml/NFeUtil.h"
#include "foundation/xml/uArvoreXml.h"
#include "foundation/xml/uElementoXml.h"
#include "server/sefaz/uChamadasSimultaneas.h"
#include "server/sefaz/uConfereResposta.h"
#include "server/sefaz/uSefazSoap.h"
#include "server/sefaz/uZandorCliente.h"

namespace {

// SEFAZ's code in the element `documento` of `lido` (`onde` names the
// element it is read from, in the failure's text). Without one that is a number, what
// SEFAZ said is not known.
TCodigoStatus CodigoDaResposta(const TXmlLido& lido, const xmlNode* documento, const std::string& onde,
                               const std::string& endereco) {
  const std::string texto = lido.Valor(documento, "cStat");
  if (texto.empty())
    throw EFalhaConversa(TMomentoFalha::AposEnvio, "Resposta da SEFAZ sem cStat" + onde + " (" + endereco + ")");
  const TCodigoStatus codigo = LeCodigoStatus(texto);
  if (codigo.Vazio())
    throw EFalhaConversa(TMomentoFalha::AposEnvio, "Resposta SOAP inválida: cStat" + onde + " não numérico [" +
                                                       ValorParaLog(LimitaTextoSefaz(texto)) + "] (" + endereco + ")");
  return codigo;
}

// The element holding the answer's own code: the root, whose cStat comes
// right below it, or, in the voiding's layout, the result element right
// below the root (infInut). An answer of another layout, whose code sits
// elsewhere (the consultation of layout 1.07 holds it in infProt), has
// none: it is not an answer the system can read.
const xmlNode* ElementoDoCodigo(const xmlNode* raiz, const xmlNode* resultado) {
  const auto temCodigo = [](const xmlNode* no) {
    for (const xmlNode* filho = no ? no->children : nullptr; filho; filho = filho->next)
      if (filho->type == XML_ELEMENT_NODE && ElementoDeNome(filho, "cStat")) return true;
    return false;
  };
  if (!temCodigo(raiz) && resultado && resultado->parent == raiz && temCodigo(resultado)) return resultado;
  return temCodigo(raiz) ? raiz : nullptr;
}

// The answer document in the reply's result element: its one element
// (beside blanks, comments and instructions, as a document may have them);
// none when it holds no markup (an empty answer, a text: it has no code).
// Anything else was never SEFAZ's to give.
const xmlNode* RaizDoDocumento(const xmlNode* resultado, const std::string& endereco) {
  const xmlNode* raiz = nullptr;
  bool marcacao = false, avulso = false;
  for (const xmlNode* filho = resultado->children; filho; filho = filho->next) {
    if (filho->type == XML_ELEMENT_NODE) {
      avulso = avulso || raiz != nullptr;
      raiz = filho;
    } else if (filho->type == XML_TEXT_NODE) {
      avulso = avulso || !xmlIsBlankNode(filho);
    } else {
      marcacao = true;
      avulso = avulso || filho->type == XML_CDATA_SECTION_NODE;
    }
  }
  if ((raiz || marcacao) && (!raiz || avulso))
    throw EFalhaConversa(TMomentoFalha::AposEnvio, "Resposta da SEFAZ ilegível: o resultado não é um documento XML (" +
                                                       endereco + ")");
  return raiz;
}

// The access key of the (first) NF-e in `xml`: its infNFe Id without "NFe".
std::string ChaveDaNfe(const std::string& xml) {
  const std::string id = AtributoXml(TXmlLido(xml).Elemento("infNFe"), "Id");
  return id.compare(0, 3, "NFe") == 0 ? id.substr(3) : id;
}

// A result that is not the answer to what was sent fails the call: what it
// names was never asked for.
void ConfereResultado(const char* texto, const std::string& diferenca, const std::string& endereco) {
  if (!diferenca.empty()) throw ERespostaDivergente(texto + diferenca + " (" + endereco + ")");
}

constexpr const char* kTextoProtocoloDivergente = "Protocolo da SEFAZ não confere com a NF-e enviada: ";

// Chama's check of the protNFe of an answer, as it was read, against the
// NF-e of `chave` and the signed NF-e (`enviada`, as read already, or else
// `nfe`, when given; "" `chave`: the key of the NF-e). The NF-e is read only
// for a protocol to compare. `nfe` and `enviada` must outlive the call.
std::function<void(const TXmlLido&, const xmlNode*)> ConfereProtocolo(std::string chave, const std::string& nfe,
                                                                      const TNfeEnviada* enviada,
                                                                      std::string endereco) {
  return [chave = std::move(chave), &nfe, enviada, endereco = std::move(endereco)](const TXmlLido& resposta,
                                                                                   const xmlNode* protNFe) {
    std::optional<TNfeEnviada> lida;
    if (!enviada && !nfe.empty()) lida = NfeEnviada(TXmlLido(nfe));
    ConfereResultado(kTextoProtocoloDivergente,
                     DivergenciaProtocolo(resposta, protNFe, chave, enviada ? enviada : lida ? &*lida : nullptr),
                     endereco);
  };
}

// A failure of the authoriser itself, not of one message: the call timed
// out, or the server answered a status of its own failure (a gateway or a
// service unavailable). HTTP 500 is left out: SEFAZ answers a message it
// refuses with it (a SOAP fault), which says nothing of the other calls.
bool ForaDeServico(const ESefazSoap& falha) {
  if (falha.Falha() == TFalhaSoap::Transporte) return falha.FalhaHttp() == TFalhaHttp::TempoEsgotado;
  return falha.Falha() == TFalhaSoap::StatusHttp && falha.StatusHttp() > 500 && falha.StatusHttp() < 600;
}

}  // namespace

TConversaSefaz::TConversaSefaz(const TWebService& webService, TCanalSefaz canal)
    : webService_(webService), canal_(std::move(canal)) {}

TRespostaSefaz TConversaSefaz::Chama(const TDescritorServicoSoap& servico, const TMensagemSoap& mensagem,
                                     const std::string& cUF, const TTemposHttp& tempos,
                                     const std::string& elementoProtocolo,
                                     const std::function<void(const TXmlLido&, const xmlNode*)>& confere) const {
  const std::string& endereco = webService_.Endereco(servico.Coluna);
  const auto agora = [this] { return canal_.Agora ? canal_.Agora() : Now(); };
  // While another row's call probes the address, this one waits for its
  // outcome (a row that cannot park goes on beside it).
  if (canal_.Pausas && canal_.Pausas->EmSondagem(endereco))
    if (TChamadasSimultaneas* simultaneas = TChamadasSimultaneas::DaThread())
      simultaneas->AguardaAte([&] { return !canal_.Pausas->EmSondagem(endereco); });
  if (canal_.Pausas)
    if (const auto pausa = canal_.Pausas->PausadaAte(canal_.Cnpj, endereco, agora()))
      throw EFalhaConversa(TMomentoFalha::Adiada,
                           "Chamada não feita: chamadas da empresa [" + canal_.Cnpj + "] ao serviço " +
                               servico.Unidade + " suspensas até " + FormatDateTime("dd/mm/yyyy hh:nn:ss", *pausa) +
                               " por consumo indevido (" + endereco + ")",
                           pausa);
  if (canal_.Pausas)
    if (const auto fora = canal_.Pausas->ForaDeServicoAte(endereco, agora()))
      throw EFalhaConversa(TMomentoFalha::Adiada,
                           std::string("Chamada não feita: o autorizador do serviço ") + servico.Unidade +
                               " não respondeu a uma chamada anterior; chamadas a ele suspensas até " +
                               FormatDateTime("dd/mm/yyyy hh:nn:ss", *fora) + " (" + endereco + ")",
                           fora);
  // The probe ends once its outcome (in service, or out of it) is kept.
  struct TSondagem {
    TPausasSefaz* pausas;
    const std::string& endereco;
    ~TSondagem() {
      if (pausas) pausas->FimDaSondagem(endereco);
    }
  } sondagem{canal_.Pausas && canal_.Pausas->IniciaChamada(endereco) ? canal_.Pausas.get() : nullptr, endereco};
  TSefazSoap soap(servico);
  // The services with a header carry the state and the header version.
  nfeCabecMsg cabecalho;
  cabecalho.SetcUF(cUF);
  cabecalho.SetversaoDados(webService_.Versao(servico.Coluna));
  soap.SetCabecalho(cabecalho);
  soap.SetCertificadoCliente(canal_.Certificado);
  if (canal_.AntesDeEnviar) soap.SetAntesDeEnviar(canal_.AntesDeEnviar);
  soap.SetArquivoCa(canal_.ArquivoCa);
  soap.SetTempos(tempos);
  TRespostaSefaz resposta;
  TRespostaSoap lida;
  try {
    lida = soap.ExecutaLida(endereco, mensagem);
  } catch (const ESefazSoap& e) {
    std::string texto = e.what();
    if (canal_.Pausas && !e.NaParada() && ForaDeServico(e))
      texto += " - chamadas de todas as empresas a este endereço suspensas até " +
               FormatDateTime("dd/mm/yyyy hh:nn:ss", canal_.Pausas->ForaDeServico(endereco, agora()));
    throw EFalhaConversa(e.PodeTerChegado() ? TMomentoFalha::AposEnvio
                         : e.PelaParada()   ? TMomentoFalha::Adiada
                                            : TMomentoFalha::AntesDoEnvio,
                         texto, {}, e.NaParada());
  } catch (const std::exception& e) {
    // The authorities' file: nothing left.
    throw EFalhaConversa(TMomentoFalha::AntesDoEnvio, e.what());
  }
  if (canal_.Pausas) canal_.Pausas->EmServico(endereco);
  // The answer is read once, in the reply's tree, which the typed answer
  // keeps.
  const TXmlLido& lido = *lida.envelope;
  resposta.Documento = lida.Documento();
  resposta.Arvore = lida.envelope;
  resposta.Raiz = RaizDoDocumento(lida.resultado, endereco);
  const xmlNode* raiz = resposta.Raiz;
  const xmlNode* protocolo = elementoProtocolo.empty() ? nullptr : ElementoXml(raiz, elementoProtocolo.c_str());
  const xmlNode* comCodigo = ElementoDoCodigo(raiz, protocolo);
  if (!comCodigo)
    throw EFalhaConversa(TMomentoFalha::AposEnvio, "Resposta da SEFAZ sem cStat (" + endereco + ")");
  resposta.CStat = CodigoDaResposta(lido, comCodigo, "", endereco);
  resposta.XMotivo = LimitaTextoSefaz(lido.Valor(comCodigo, "xMotivo"));
  // Undue use: SEFAZ acted on nothing and refuses the company's calls to
  // the service for the pause it asks, which a call in it would lengthen.
  if (canal_.Pausas && resposta.CStat == TCodigoSefaz::csConsumoIndevido) {
    const TDateTime fim = canal_.Pausas->Pausa(canal_.Cnpj, endereco, agora());
    throw EFalhaConversa(TMomentoFalha::Adiada,
                         "Consumo indevido: a SEFAZ respondeu " + resposta.CStat.Texto() + " - " + resposta.XMotivo +
                             "; chamadas da empresa [" + canal_.Cnpj + "] ao serviço " + servico.Unidade +
                             " suspensas até " + FormatDateTime("dd/mm/yyyy hh:nn:ss", fim) + " (" + endereco + ")",
                         fim);
  }
  resposta.Recibo = lido.Valor(raiz, "nRec");
  if (protocolo) {
    resposta.Protocolo = lido.TextoDoElemento(protocolo);
    resposta.CStatProtocolo = CodigoDaResposta(lido, protocolo, " em " + elementoProtocolo, endereco);
    resposta.XMotivoProtocolo = LimitaTextoSefaz(lido.Valor(protocolo, "xMotivo"));
    if (confere) confere(lido, protocolo);
  }
  return resposta;
}

const TDescritorServicoSoap& TConversaSefaz::Servico(TColunaWeb coluna, const std::string& layout,
                                                     const std::string& cUF) const {
  try {
    return DescritorServico(coluna, LayoutDoServico(webService_, coluna, layout), cUF);
  } catch (const std::invalid_argument& e) {
    throw EFalhaConversa(TMomentoFalha::AntesDoEnvio, e.what());
  }
}

std::string TConversaSefaz::Mensagem(const char* elemento, const TDescritorServicoSoap& servico,
                                     const std::string& conteudo) const {
  return "<" + std::string(elemento) + " xmlns=\"" + kNamespaceNFe + "\" versao=\"" +
         EscapaXml(VersaoDaMensagem(webService_, servico.Coluna)) + "\">" + conteudo + "</" + elemento + ">";
}

std::string TConversaSefaz::MensagemAutorizacao(const std::string& layout, const std::string& cUF,
                                                std::int64_t idLote, int indSinc,
                                                const std::string& nfeAssinada) const {
  return Mensagem("enviNFe", Servico(TColunaWeb::NfeAutorizacao, layout, cUF),
                  "<idLote>" + std::to_string(idLote) + "</idLote><indSinc>" + std::to_string(indSinc) +
                      "</indSinc>" + nfeAssinada);
}

TRespostaSefaz TConversaSefaz::Autorizacao(const std::string& layout, const std::string& cUF, int idLote,
                                           int indSinc, const std::string& nfeAssinada,
                                           const TNfeEnviada* enviada) const {
  const TDescritorServicoSoap& servico = Servico(TColunaWeb::NfeAutorizacao, layout, cUF);
  return Chama(servico, TMensagemSoap::Propria(MensagemAutorizacao(layout, cUF, idLote, indSinc, nfeAssinada)), cUF,
               canal_.TemposLongos, "protNFe",
               ConfereProtocolo("", nfeAssinada, enviada, webService_.Endereco(servico.Coluna)));
}

TRespostaSefaz TConversaSefaz::RetAutorizacao(const std::string& layout, const std::string& cUF,
                                              const std::string& tpAmb, const std::string& recibo,
                                              const std::string& nfeAssinada) const {
  const TDescritorServicoSoap& servico = Servico(TColunaWeb::NfeRetAutorizacao, layout, cUF);
  return Chama(servico,
               TMensagemSoap::Propria(Mensagem("consReciNFe", servico,
                                               "<tpAmb>" + EscapaXml(tpAmb) + "</tpAmb><nRec>" + EscapaXml(recibo) +
                                                   "</nRec>")),
               cUF, canal_.TemposLongos, "protNFe",
               ConfereProtocolo("", nfeAssinada, nullptr, webService_.Endereco(servico.Coluna)));
}

TRespostaSefaz TConversaSefaz::ConsultaProtocolo(const std::string& layout, int tpAmb, const std::string& chave,
                                                 const std::string& nfeAssinada, const TNfeEnviada* enviada) const {
  const std::string cUF = chave.substr(0, 2);
  const TDescritorServicoSoap& servico = Servico(TColunaWeb::NfeConsultaProtocolo, layout, cUF);
  const std::string conteudo = "<tpAmb>" + std::to_string(tpAmb) + "</tpAmb><xServ>CONSULTAR</xServ><chNFe>" +
                               EscapaXml(chave) + "</chNFe>";
  return Chama(servico, TMensagemSoap::Propria(Mensagem("consSitNFe", servico, conteudo)), cUF, canal_.TemposCurtos,
               "protNFe", ConfereProtocolo(chave, nfeAssinada, enviada, webService_.Endereco(servico.Coluna)));
}

TRespostaSefaz TConversaSefaz::RecepcaoEvento(const std::string& layout, const std::string& cUF,
                                              const std::string& envEvento) const {
  return ChamaConferida(TColunaWeb::RecepcaoEvento, layout, cUF, envEvento, "retEvento",
                        "Evento da SEFAZ não confere com o evento enviado: ", DivergenciaEvento);
}

TRespostaSefaz TConversaSefaz::Inutilizacao(const std::string& layout, const std::string& cUF,
                                            const std::string& inutNFe) const {
  return ChamaConferida(TColunaWeb::NfeInutilizacao, layout, cUF, inutNFe, "infInut",
                        "Inutilização da SEFAZ não confere com a faixa enviada: ", DivergenciaInutilizacao);
}

TRespostaSefaz TConversaSefaz::ChamaConferida(TColunaWeb coluna, const std::string& layout, const std::string& cUF,
                                              const std::string& mensagem, const std::string& elemento,
                                              const char* texto, TDivergencia divergencia) const {
  const TDescritorServicoSoap& servico = Servico(coluna, layout, cUF);
  TRespostaSefaz resposta = Chama(servico, mensagem, cUF, canal_.TemposLongos, elemento);
  if (!resposta.Protocolo.empty())
    ConfereResultado(texto, divergencia(resposta.Protocolo, mensagem), webService_.Endereco(servico.Coluna));
  return resposta;
}

TRespostaSefaz TConversaSefaz::DistribuicaoDFe(const std::string& distDFeInt) const {
  return Chama(DescritorServico(TServicoSoap::NFeDistribuicaoDFe), distDFeInt, "", canal_.TemposCurtos, "");
}

// ------------------------------------------------------------------ Zandor

TConversaZandor::TConversaZandor(const TWebService& webService, std::string arquivoCa, TTemposHttp tempos)
    : webService_(webService), arquivoCa_(std::move(arquivoCa)), tempos_(tempos) {}

TRetornoZandor TConversaZandor::Chama(const std::string& endereco, const std::string& corpo) const {
  TValorRetorno retorno;
  try {
    EnviaZandor(endereco, corpo, retorno, arquivoCa_, tempos_);
  } catch (const EErroZandor& e) {
    throw EFalhaConversa(e.PodeTerChegado() ? TMomentoFalha::AposEnvio
                         : e.PelaParada()   ? TMomentoFalha::Adiada
                                            : TMomentoFalha::AntesDoEnvio,
                         e.what(), {}, e.NaParada());
  }
  TRetornoZandor resposta;
  resposta.CStat = LeCodigoStatus(retorno.cStat());
  // A reply without a numeric code is not one the service gives.
  if (resposta.CStat.Vazio())
    throw EFalhaConversa(TMomentoFalha::AposEnvio, "Resposta inválida do serviço Zandor (" + endereco +
                                                       "): cStat ausente ou não numérico [" +
                                                       ValorParaLog(LimitaTextoSefaz(retorno.cStat())) + "]");
  resposta.XMotivo = LimitaTextoSefaz(retorno.xMotivo());
  resposta.Id = retorno.ID();
  resposta.ChNFe = retorno.chNFe();
  resposta.NProt = retorno.nProt();
  resposta.DhRetorno = retorno.dhRetorno();
  if (!retorno.XmlCompactado().empty()) {
    try {
      resposta.Documento = DecompressNfe(retorno.XmlCompactado());
    } catch (const std::exception& e) {
      throw EFalhaConversa(TMomentoFalha::AposEnvio,
                           "Documento ilegível na resposta do serviço Zandor (" + endereco + "): " + e.what());
    }
    // The document is stored and printed: it is read as any XML from outside.
    const TXmlLido lido(resposta.Documento);
    if (!lido.Lido())
      throw EFalhaConversa(TMomentoFalha::AposEnvio,
                           "Documento ilegível na resposta do serviço Zandor (" + endereco + "): " + lido.Falha());
    resposta.Protocolo = lido.TextoDoElemento("protNFe");
  }
  return resposta;
}

namespace {

// The protocol of the document the service returned, when it has one,
// against the NF-e of `chave` and the document's own NF-e.
void ConfereProtocoloZandor(const TRetornoZandor& resposta, const std::string& chave, const std::string& endereco) {
  if (resposta.Protocolo.empty()) return;
  ConfereResultado("Protocolo do serviço Zandor não confere com a NF-e enviada: ",
                   DivergenciaProtocolo(resposta.Protocolo, chave, resposta.Documento), endereco);
}

}  // namespace

TRetornoZandor TConversaZandor::Autoriza(const std::string& xmlNfe) const {
  const std::string& endereco = webService_.Endereco(TColunaWeb::NfeAutorizacao);
  TRetornoZandor resposta = Chama(endereco, MontaJsonZandor(kJsonZandorAutoriza, {{"@XML_NFE@", xmlNfe}}));
  ConfereProtocoloZandor(resposta, ChaveDaNfe(xmlNfe), endereco);
  return resposta;
}

TRetornoZandor TConversaZandor::Consulta(int ambiente, const std::string& chave) const {
  const TChaveAcesso partes = PartesChave(chave);
  const std::string& endereco = webService_.Endereco(TColunaWeb::NfeConsultaProtocolo);
  TRetornoZandor resposta =
      Chama(endereco, MontaJsonZandor(kJsonZandorConsulta, {{"@AMBIENTE@", std::to_string(ambiente)},
                                                            {"@CNPJ@", partes.Cnpj},
                                                            {"@SERIE@", SemZerosAEsquerda(partes.Serie)},
                                                            {"@NUMERO@", SemZerosAEsquerda(partes.Numero)}}));
  ConfereProtocoloZandor(resposta, chave, endereco);
  return resposta;
}

TRetornoZandor TConversaZandor::Evento(const std::string& endereco, const std::string& corpo,
                                       const std::string& evento) const {
  TRetornoZandor resposta = Chama(endereco, corpo);
  ConfereResultado("Evento do serviço Zandor não confere com o evento enviado: ",
                   DivergenciaEventoZandor(resposta.ChNFe, resposta.Documento, evento), endereco);
  return resposta;
}

TRetornoZandor TConversaZandor::Inutilizacao(const std::string& endereco, const std::string& corpo,
                                             const std::string& inutNFe) const {
  TRetornoZandor resposta = Chama(endereco, corpo);
  ConfereResultado("Inutilização do serviço Zandor não confere com a faixa enviada: ",
                   DivergenciaInutilizacao(resposta.Documento, inutNFe), endereco);
  return resposta;
}
