#pragma once
// TPexoEnvio: the operation object of an NF-e emission request. The
// pipeline creates one per work row and step and calls one of its steps:
//
//   ExecutaEnvio   (row at 0, taken to 1) signs infNFe, chooses the
//                  endpoint, asks SEFAZ whether the key is already
//                  authorised (then it is only stored), waits, and sends
//                  the lot (layout 3.10 or 4.00, synchronous; a 776 is
//                  retried once asynchronously) or posts the unsigned NF-e
//                  to the Zandor service (integration mode "M").
//                  Ends at 4 (authorised and stored as nfeProc), 2 (lot
//                  accepted, receipt kept), 9 (refused, refusal line
//                  written) or 3 (failure, code and text on the row).
//   ExecutaRetorno (row at 2) asks for the lot's result up to six times:
//                  4, 9 (also after six "105": 9031), 3 (no receipt and
//                  the key not found: 9041); a failed call (9012) leaves
//                  the row at 2 for the next tick.
//   ExecutaFinal   (row at 3 or 8) writes the ERP's return line: the
//                  refusal line, or the authorisation line from the stored
//                  protocol; false (9021) when the line could not be written.
//   EnviaEmail     mails the stored nfeProc and its DANFE PDF (stored by
//                  the printing step) through the company's SMTP account;
//                  also serves the monitor's resend rows (AQUISICAO).
//
// Return lines for the ERP (qzevsaida, kind 0) have twelve ";"-separated
// fields. No field can add fields or lines: ";" becomes "," and a control
// character (a line break) becomes a blank in every field.

#include <string>
#include <vector>

#include "docmodel/v310/procNFe_v310.h"
#include "docmodel/v400/procNFe_v400.h"
#include "server/operacoes/uPexoBase.h"
#include "server/mensagens/uLinhasErp.h"
#include "foundation/requisicao/uPexoCodigos.h"
#include "server/sefaz/uSefazConversa.h"

// The values of the loaded NF-e the emission road reads, the same for
// both layouts.
struct TDadosNfe {
  std::string versao;  // infNFe versao
  std::string cUF, cNF, tpAmb, tpEmis, verProc, dhEmi;
  std::string xNomeEmitente, emailDestinatario;
};

// The values of a protocol's infProt.
struct TDadosProtocolo {
  std::string Id, tpAmb, verAplic, chNFe, dhRecbto, nProt, digVal, cStat, xMotivo;
};

class TPexoEnvio : public TPexoBase {
 public:
  TPexoEnvio();

  bool ExecutaEnvio();
  bool ExecutaRetorno();
  bool ExecutaFinal();
  bool EnviaEmail();

  // Loads the NFe of Xml() into the model of the row's version, wrapped in
  // an nfeProc; sets IdNfCapa() (ide.cNF) and TpEmis().
  void CarregaNfe();
  // Loads the stored nfeProc (FXmlAssinado, when set) as it is, otherwise
  // as CarregaNfe; sets IdNfCapa().
  void CarregaProtocolo();
  // Signs infNFe into FXmlAssinado (mode "M": the XML as it is); false with
  // code 9004 and the signing error.
  bool AssinaXml();
  // WebService() for the NF-e's state and environment: the contingency set
  // for tpEmis 6 and 7, the authorisation set otherwise.
  void VerificaWebservice();
  // What the consultation of the key found.
  enum class TSituacaoConsulta {
    Autorizada,     // authorised, and stored (or kept on the row, see ArmazenaAutorizada)
    NaoAutorizada,  // SEFAZ does not have it authorised
    SemDocumento,   // authorised, but the answer lacked the document (Zandor)
    Desconhecida    // the call failed
  };
  // Asks for the key's protocol.
  TSituacaoConsulta Consulta();
  bool Autoriza310(int pModo);
  bool Autoriza400(int pModo);
  bool AutorizaZandor();
  bool RetAutoriza310();
  bool RetAutoriza400();
  // The nfeProc of the NFe of `pNfe` and the protNFe of `pProt`.
  std::string CompartilhaNfe(const std::string& pNfe, const std::string& pProt) const;

  // The document row of IdNfCapa() and the company, when it holds this
  // NF-e (its CHAVE_NFE is the key, or empty and the XML has the key): its
  // XML, XML_CANC and the DANFE PDF stored by the printing step. False when
  // there is none; database errors are raised.
  bool LocalizaDocumento(std::string& xml, std::string& xmlCanc, std::string& danfe);

  // tpEmis of the loaded NF-e (1 when it is not a number).
  int TpEmis() const { return FTpEmis; }

  // The values of the loaded document.
  TDadosNfe DadosNfe() const;
  TDadosProtocolo DadosProtocolo() const;

  // Pause between the consultation and the authorisation, in ms (7000).
  void SetEsperaAutorizacao(int milissegundos) { FEsperaAutorizacao = milissegundos; }
  // Time limits of the authorisation and receipt calls (50 minutes each by
  // default) and of the consultation (the caller's defaults).
  void SetTempos(const TTemposHttp& autorizacao, const TTemposHttp& consulta) {
    FTemposAutorizacao = autorizacao;
    FTemposConsulta = consulta;
  }

 private:
  bool Autoriza(int pModo);
  bool TrataAutorizacao(const TRespostaSefaz& resposta, int pModo);
  bool RetAutoriza();
  TSituacaoConsulta ConsultaSefaz();
  TSituacaoConsulta ConsultaZandor();
  void ArmazenaAutorizada(const std::string& documento, const std::string& recibo, int pendente);
  // SEFAZ may hold the NF-e without our knowing: the row goes back to 0
  // with 9013 and the next tick's consultation of the key tells.
  bool AguardaConsulta(const std::string& detalhe);
  // A failed call: one that certainly did not reach SEFAZ ends the row at
  // `situacao` with 9012; one that may have reached it, from the sending
  // (`situacao` 3), waits for the consultation instead.
  bool FalhaChamada(const EFalhaConversa& falha, const char* texto, int situacao);
  // SEFAZ answered but the answer could not be recorded: the row keeps it
  // (XML_RETORNO) at `situacao`, to be obtained again at the next tick.
  bool FalhaAposResposta(const std::exception& erro, const std::string& resposta, int situacao);
  void EncerraRecusada(const std::string& xmlRetorno, const std::string* recibo, bool zandor = false);
  // The line and, in the same transaction, the row's fields `fim`.
  bool GravaLinha(const std::vector<std::string>& campos, const std::string& codigo, const std::string& descricao,
                  const TCamposRequisicao& fim);
  std::vector<std::string> CamposRecusa(bool zandor) const;
  bool GravaRecusa(const TCamposRequisicao& fim);
  // The authorised nfeProc of this NF-e: the stored one of its key, or the
  // row's own document and protocol. False when there is neither.
  bool DocumentoAutorizado(std::string& documento);
  // The ERP's line, and the row at 9 with `fim`; a line refused keeps the
  // row where it is, with 9021 and the line, to be written next tick.
  bool RespondeErp(const std::string& linha, TCamposRequisicao fim);
  std::string NomeAnexo() const;

  procNFe_v310::IXMLTNfeProc oNfe310;
  procNFe_v400::IXMLTNfeProc oNfe400;
  int FTpEmis = 0;
  int FNroLote = 0;
  int FEsperaAutorizacao = 7000;
  TTemposHttp FTemposAutorizacao{kTempoLongoSefazMs, kTempoLongoSefazMs};
  TTemposHttp FTemposConsulta;
};
