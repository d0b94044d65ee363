#pragma once
// The system's own result codes (the 9xxx written on a work row, in
// CODIGO_STATUS, and in the ERP's return lines) and their fixed texts. The
// codes SEFAZ answers (100, 103, 104, ...) are SEFAZ's; the ones the system
// acts on are named beside the code a result carries (TCodigoSefaz,
// uCodigoStatus.h). Where a text carries details, the fixed part is here
// and the details follow it in brackets.

#include <cstdint>
#include <exception>
#include <string>

enum class TCodigoPexo : int {
  cpCertificadoNaoAceito = 9002,     // the client certificate was not taken by the HTTP client
  cpCertificadoInvalido = 9003,      // no usable client certificate
  cpAssinatura = 9004,               // signing infNFe failed
  cpLeituraRequisicao = 9005,        // the work row could not be read
  cpMontagemXml = 9006,              // the request parser could not build its XML
  cpErroAssinatura = 9007,           // the emission's signing step failed
  cpUfAmbienteInvalido = 9008,       // the request's state (cUF) or environment (tpAmb) chooses no endpoint
  cpMontagemNfe = 9009,              // the NF-e of an emission's TXT could not be built
  cpLeituraTxt = 9010,               // the TXT could not be read (an emission's, a received NF-e's)
  cpSemCertificado = 9011,           // the company has no certificate loaded
  cpFalhaEnvio = 9012,               // a SEFAZ or Zandor call failed before it could reach the service
  cpEnvioSemResposta = 9013,         // sent, but the outcome is not known yet: the key is consulted again
  cpForaDosLimites = 9014,           // the request is larger than the intake reads (bytes, items, a group's occurrences) or SEFAZ reads (the message)
  cpLeiturasInterrompidas = 9015,    // the server stopped while reading the request, time after time
  cpEmpresaDivergente = 9016,        // the text names another company than the one its inbox row is filed under
  cpQuantidadeCopias = 9017,         // the copies asked for are not a number from 1 to 99
  cpSchemaInvalido = 9018,           // the signed NF-e does not pass the schema of its layout: not sent
  cpVersaoNaoAceita = 9019,          // the set's authorisation service takes NF-e of another layout
  cpGravacaoRequisicao = 9020,       // the work row could not be inserted
  cpGravacaoRetorno = 9021,          // the ERP's return line could not be written
  cpDocumentosRecebidos = 9021,      // a DF-e answer could not be handled to its end
  cpGravacaoDocumento = 9022,        // the authorised document could not be stored
  cpDocumentoAusente = 9023,         // no authorised document to finalise
  cpImpressoraIndisponivel = 9024,   // the printer is not available
  cpImpressaoEnviada = 9025,         // the DANFE went to the printer
  cpProcessamentoInterrompido = 9029,
  cpFalhaExecucao = 9030,            // an error escaped the operation
  cpConsultaCanInu = 9031,           // cancel-or-void: the consultation of the key failed
  cpEmailEnviado = 9900,
  cpEmailPendente = 9920,            // the e-mail of a finalised NF-e is being sent
  cpEmailFalhou = 9921,
};

// A code stays of its own type (TCodigoPexo::cpFalhaEnvio, or the
// TCodigoStatus of a result): it is turned into a number or a text only
// where it is written.

// The code as the number CODIGO_STATUS keeps (9012).
constexpr int Numero(TCodigoPexo codigo) { return static_cast<int>(codigo); }
// The code as a text writes it ("9012").
inline std::string CodigoTexto(TCodigoPexo codigo) { return std::to_string(Numero(codigo)); }

// A request number with the Brazilian thousands separator ("1.234.567"),
// as the texts of the codes write it.
std::string FormataMilhar(std::int64_t numero);

// The text of 9030: "Falha de execução: [" + the error's message + "]" for
// an error that escaped.
std::string TextoFalhaExecucao(const std::exception_ptr& erro);

inline constexpr const char* kTextoLeituraRequisicao = "Erro ler requisição - Seq: [";
inline constexpr const char* kTextoSemCertificado = "Nenhum certificado localizado para o emitente: [";
inline constexpr const char* kTextoErroAssinatura = "Erro ao assinar XML da nota: ";
inline constexpr const char* kTextoSchemaInvalido = "NF-e não enviada: rejeitada pelo schema [";
inline constexpr const char* kTextoFalhaEnvio = "Erro ao enviar NFe: [";
inline constexpr const char* kTextoFalhaEvento = "Erro ao enviar Evento: [";
inline constexpr const char* kTextoGravacaoEvento = "Erro ao gravar evento: [";
inline constexpr const char* kTextoFalhaRetorno = "Erro ao consultar requisição de envio NFe: [";
inline constexpr const char* kTextoEnvioSemResposta =
    "NF-e enviada sem resposta conhecida da SEFAZ; a situação da chave será consultada na próxima verificação: [";
inline constexpr const char* kTextoRequisicaoSemResposta =
    "Requisição enviada sem resposta conhecida da SEFAZ; o resultado será confirmado na próxima verificação: [";
// A call put off (the server stopping, the company's calls paused after
// SEFAZ's 656): the request is not ended and waits for its next attempt.
inline constexpr const char* kTextoRequisicaoAdiada =
    "Requisição aguardando: a chamada não foi feita agora e será feita na próxima tentativa: [";
inline constexpr const char* kTextoEventoJaRegistrado =
    "Evento registrado anteriormente na SEFAZ (protocolo não informado na resposta): [";
// An event a request asks for again, answered with what SEFAZ registered
// the first time: its code and text follow.
inline constexpr const char* kTextoEventoRegistradoAnteriormente = "Evento registrado anteriormente na SEFAZ: [";
inline std::string JaRegistrado(const std::string& codigo, const std::string& motivo) {
  return kTextoEventoRegistradoAnteriormente + codigo + " - " + motivo + "]";
}
inline constexpr const char* kTextoFaixaJaInutilizada =
    "Inutilização de número homologado (a SEFAZ já tinha a faixa inutilizada pelo envio anterior: [";
// A range SEFAZ holds voided that no row of this installation sent, with
// the protocol SEFAZ's answer gives or without one.
inline constexpr const char* kTextoFaixaInutilizadaNaSefaz =
    "Inutilização de número homologado (a SEFAZ já tinha a mesma faixa inutilizada: [";
inline constexpr const char* kTextoFaixaInutilizadaSemProtocolo =
    "Inutilização de número homologado (a SEFAZ já tinha a mesma faixa inutilizada, protocolo não informado na "
    "resposta: [";
inline constexpr const char* kTextoEmpresaDivergente =
    "Requisição recusada: o CNPJ informado na requisição não é o da empresa que a enviou - CNPJ informado: [";
inline constexpr const char* kTextoQuantidadeCopias = "Quantidade de cópias inválida (aceita de 1 a 99): [";
inline constexpr const char* kTextoForaDosLimitesBytes = "Requisição recusada: texto maior que o limite de [";
inline constexpr const char* kTextoForaDosLimitesItens = "Requisição recusada: NF-e com mais itens que o limite de [";
inline constexpr const char* kTextoForaDosLimitesGrupo = "Requisição recusada: NF-e com mais ocorrências do grupo [";
// The signed lot beyond what SEFAZ reads (its rejection 214): not sent.
inline constexpr const char* kTextoMensagemAlemDoLimite = "NF-e não enviada: mensagem maior que o limite de [";
// NFC-e (model 65) has services, a QR code and rules of its own that this
// system does not build: such a request is refused before anything goes out.
inline constexpr const char* kTextoModeloNaoEmitido =
    "Requisição recusada: este sistema emite somente NF-e modelo 55 (a NFC-e, modelo 65, não) - modelo recebido: [";
inline constexpr const char* kTextoLeiturasInterrompidas =
    "Requisição recusada: a leitura do texto foi interrompida (o servidor parou enquanto a lia) em [";
inline constexpr const char* kTextoArquivoNulo = "Requisição sem texto: ARQUIVO nulo";
inline constexpr const char* kTextoArquivoVazio = "Requisição sem texto: ARQUIVO vazio";
inline constexpr const char* kTextoEmpresaDesconhecida = "Nenhuma empresa com a chave [";
inline constexpr const char* kTextoFormaChaveEmpresa = "] - a chave é CNPJ@ID_SERVER@ID_INSTANCIA";
inline constexpr const char* kTextoConsultaSemChave =
    "Consulta sem chave de acesso: o registro 1000 não traz o campo Id (a chave da NF-e, 44 dígitos)";
inline constexpr const char* kTextoTiposAceitos = " - tipos aceitos (em maiúsculas): ";
inline constexpr const char* kTextoTipoDesconhecido = "Requisição sem tipo reconhecido na primeira linha: [";
inline constexpr const char* kTextoGravacaoRequisicao = "Erro ao gravar requisiçao: [";
inline constexpr const char* kTextoGravacaoRetorno = "Erro ao gravar retorno: [";
inline constexpr const char* kTextoGravacaoDocumento = "Erro ao gravar XML da solicitação No.:";
inline constexpr const char* kTextoDocumentoAusente =
    "Nfe não encontrada para finalizar processo de emissão - Chave: [";
// A lot SEFAZ still processes (105): its receipt is asked again on the
// waits of the next attempts, and past their time the key is consulted.
inline constexpr const char* kTextoLoteEmProcessamento =
    "Lote em processamento na SEFAZ; o recibo será consultado de novo na próxima tentativa: [";
inline constexpr const char* kTextoLoteSemResultado =
    "Lote sem resultado da SEFAZ no prazo de espera do recibo; a situação da chave será consultada na próxima "
    "verificação: [";
// The receipt's answer carries no protocol of the NF-e (106, the lot not
// found; a refusal of the query itself): the key is consulted instead.
inline constexpr const char* kTextoReciboSemProtocolo =
    "Resposta do recibo sem o protocolo da NF-e; a situação da chave será consultada na próxima verificação: [";
// The service is paused (108, 109): nothing was processed, and the request
// goes again on the waits of the next attempts.
inline constexpr const char* kTextoServicoParalisado =
    "Serviço da SEFAZ paralisado; a requisição será enviada de novo na próxima tentativa: [";
// 109, the first time a request gets it: the operator is told to consider
// the contingency.
inline constexpr const char* kTextoServicoSemPrevisao =
    "Serviço de autorização da SEFAZ paralisado sem previsão de retorno: considere emitir em contingência (SVC) - "
    "a requisição aguarda o retorno do serviço: [";
// 109 on an event's or a voiding's service, the first time a request gets
// it.
inline constexpr const char* kTextoServicoParalisadoSemPrevisao =
    "Serviço da SEFAZ paralisado sem previsão de retorno - a requisição aguarda o retorno do serviço: [";
// A cancel-or-void whose key's situation SEFAZ answered neither authorised,
// cancelled, denied nor unknown: nothing is cancelled or voided until it
// does.
inline constexpr const char* kTextoSituacaoNaoConfirmada =
    "Situação da NF-e não confirmada pela SEFAZ; a chave será consultada de novo na próxima tentativa antes de "
    "cancelar ou inutilizar: [";
// A cancel-or-void of an NF-e stored here authorised that no authoriser
// answers (SVC's NF-e not yet at its state): its number is never voided.
inline constexpr const char* kTextoAutorizadaSemConsulta =
    "NF-e autorizada armazenada nesta instalação e ainda não localizada na SEFAZ; o número não será inutilizado e a "
    "chave será consultada de novo na próxima tentativa: [";
// A cancel-or-void of a denied NF-e: neither is possible.
inline constexpr const char* kTextoDenegadaSemCancelamento =
    "NF-e denegada: o número está usado e a NF-e não pode ser cancelada nem inutilizada - [";
inline constexpr const char* kTextoDenegadaSemEmail = "NF-e denegada: não é enviada por e-mail - Chave: [";
// A print request of a denied NF-e: a denied NF-e has no valid DANFE.
inline constexpr const char* kTextoDenegadaSemDanfe =
    "NF-e denegada: o uso não foi autorizado pela SEFAZ e a NF-e não tem DANFE válido; nada foi impresso - Chave: [";
inline constexpr const char* kTextoDocumentosRecebidos = "Erro ao processar documentos recebidos: ";
inline constexpr const char* kTextoFalhaConsulta = "Erro ao consulta situação da NFe: [";
// The consultation before the sending failed (no answer, an HTTP error):
// nothing is sent until SEFAZ has said what it holds of the key.
inline constexpr const char* kTextoConsultaSemResposta =
    "Consulta da situação da NF-e sem resposta da SEFAZ; a NF-e não foi enviada e a chave será consultada de novo "
    "na próxima tentativa: [";
inline constexpr const char* kTextoAutorizadaSemDocumento =
    "NF-e autorizada sem o documento na resposta do serviço Zandor - Chave: [";
inline constexpr const char* kTextoFalhaInutilizacao = "Erro ao enviar Inutilização: [";
inline constexpr const char* kTextoFalhaConsultaCanInu = "Erro ao consultar Nfe para o emitente: [";
inline constexpr const char* kTextoAssinaturaInutilizacao = "Erro ao assinar XML de inutilização: ";
inline constexpr const char* kTextoAssinaturaCancelamento = "Erro ao assinar XML do evento de cancelamento: ";
inline constexpr const char* kTextoEmailPendente = "Envio do e-mail da NF-e em andamento";
inline constexpr const char* kTextoEmailFalhou = "Erro ao enviar e-mail: [";
inline constexpr const char* kTextoProcessamentoInterrompidoEnviado =
    "Processamento interrompido depois do envio à SEFAZ (o servidor parou durante o atendimento); "
    "o resultado será confirmado na próxima verificação.";
inline constexpr const char* kTextoProcessamentoInterrompido =
    "Processamento interrompido antes do fim (o servidor parou durante o atendimento). "
    "Reprocesse a requisição.";
