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
#include "server/uPexoBase.h"
#include "server/uSefazSoap.h"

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
  // an nfeProc; sets Certificado(), IdNfCapa() (ide.cNF) and TpEmis().
  void CarregaNfe();
  // Loads the stored nfeProc (FXmlAssinado, when set) as it is, otherwise
  // as CarregaNfe; sets Certificado() and IdNfCapa().
  void CarregaProtocolo();
  // Signs infNFe into FXmlAssinado (mode "M": the XML as it is); false with
  // code 9004 and the signing error.
  bool AssinaXml();
  // WebService() for the NF-e's state and environment: the contingency set
  // for tpEmis 6 and 7, the authorisation set otherwise.
  void VerificaWebservice();
  // Asks for the key's protocol; true when it is authorised and the
  // document was stored (row at 4).
  bool Consulta();
  bool Autoriza310(int pModo);
  bool Autoriza400(int pModo);
  bool AutorizaZandor();
  bool RetAutoriza310();
  bool RetAutoriza400();
  // The nfeProc of the NFe of `pNfe` and the protNFe of `pProt`.
  std::string CompartilhaNfe(const std::string& pNfe, const std::string& pProt) const;

  // The document row of IdNfCapa() and the company: its XML, XML_CANC and
  // the DANFE PDF stored by the printing step. False when there is none;
  // database errors are raised.
  bool LocalizaDocumento(std::string& xml, std::string& xmlCanc, std::string& danfe);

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
  bool ModoZandor() const;
  bool Autoriza(int pModo);
  bool RetAutoriza();
  bool ConsultaSefaz();
  bool ConsultaZandor();
  void ArmazenaAutorizada(const std::string& documento, const std::string& recibo);
  // Posts a message document to a SEFAZ service with the company's
  // certificate; returns the answer document. Raises on any failure.
  std::string ChamaSefaz(TServicoSoap servico, const std::string& endereco, const std::string& mensagem,
                         const nfeCabecMsg* cabecalho, const TTemposHttp& tempos);
  // True when the line was written (see GravaRetornoTxt).
  bool GravaLinha(const std::vector<std::string>& campos, int situacao, const std::string& codigo,
                  const std::string& descricao);
  bool GravaRecusa();
  void GravaRecusaZandor();
  std::string NomeAnexo() const;

  procNFe_v310::IXMLTNfeProc oNfe310;
  procNFe_v400::IXMLTNfeProc oNfe400;
  int FNroLote = 0;
  int FEsperaAutorizacao = 7000;
  TTemposHttp FTemposAutorizacao{kTempoLongoSefazMs, kTempoLongoSefazMs};
  TTemposHttp FTemposConsulta;
};

// One ERP return line of the fields given: each ";" becomes "," and each
// control character a blank, then the fields are joined by ";".
std::string MontaLinhaRetorno(const std::vector<std::string>& campos);

// A request number with the Brazilian thousands separator ("1.234.567").
std::string FormataMilhar(std::int64_t numero);
