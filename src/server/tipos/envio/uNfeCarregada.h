#pragma once
// The NF-e of an emission row as the emission steps read it (TPexoEnvio,
// uPexoEnvio.h): the model of the request's layout (4.00, or 3.10 for any
// other version) wrapped in an nfeProc, with the document id the stores
// key it by and its tpEmis. A step loads it once and hands it on.

#include <string>
#include <variant>

#include "docmodel/v310/procNFe_v310.h"
#include "docmodel/v400/procNFe_v400.h"
#include "server/operacoes/uRequisicaoAndamento.h"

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

using TProcNfe = std::variant<procNFe_v310::IXMLTNfeProc, procNFe_v400::IXMLTNfeProc>;

struct TNfeCarregada {
  TProcNfe proc;
  std::string idNfCapa{};  // ide/cNF: ID_NFCAPA of the document row
  int tpEmis = 0;          // ide/tpEmis as a number

  TDadosNfe Dados() const;
  TDadosProtocolo Protocolo() const;
};

// The NFe of the request's XML wrapped in an nfeProc of the request's
// layout; tpEmis 1 when it is not a number. A request that could not be
// read (no XML) loads as an nfeProc without NFe, whose values are empty.
TNfeCarregada CarregaNfe(const TRequisicaoAndamento& requisicao);
// The authorised nfeProc `documento` as it is, in the layout of `nfe`,
// with its own document id and the tpEmis of `nfe`; `nfe` itself when
// `documento` is empty.
TNfeCarregada CarregaProtocolo(const TNfeCarregada& nfe, const std::string& documento);
// The stored nfeProc `documento` of the request's NF-e, in the request's
// layout, its document id and tpEmis its own: the request's NF-e is not
// read for it.
TNfeCarregada CarregaProtocolo(const TRequisicaoAndamento& requisicao, const std::string& documento);
// The document id (ide/cNF) of the request's NF-e, cut from its text as the
// printing step cuts it, without reading the NF-e: the id the steps that
// need only the stored document find it by.
std::string IdNfCapaDaRequisicao(const TRequisicaoAndamento& requisicao);
// The nfeProc (of the layout version of `nfe`) of the NFe of `xmlNfe` and
// the protNFe of `xmlProtocolo`.
std::string CompartilhaNfe(const TNfeCarregada& nfe, const std::string& xmlNfe, const std::string& xmlProtocolo);
