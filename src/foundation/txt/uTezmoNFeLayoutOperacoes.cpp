// Layouts of the request kinds other than emission, for TXT layouts 3.10
// and 4.00. One entry per record, in list order; the comment above each says
// what the record carries. A request begins with its record 0000, whose field
// "tpOperacao" holds the request kind keyword (TipoServico).

#include "foundation/txt/uTezmoNFeLayouts.h"

// ---- Events (EVENTO) -------------------------------------------------------

// The records every event request has; the detail record of each event
// type is that type's row of the table of event types
// (foundation/requisicao/uTiposEvento.h, LayoutEvento).
const TLayoutTxt& QzevTxtEvento() {
  static const TLayoutTxt lista = {
      // 0000: request header: layout version and request kind
      "Reg=0000;versao;tpOperacao",
      // 1000: batch number
      "Reg=1000;idLote",
      // 2000: version of the event envelope
      "Reg=2000;versao",
      // 2100: infEvento: event id, authority, environment, author CNPJ or CPF, access key,
      // event date and time, event type, sequence number, event version
      "Reg=2100;id;cOrgao;tpAmb;CNPJ_CPF;chNFe;dhtEvento;tpEvento;nSeqEvento;verEvento",
      // 10501: looked up by no reader
      "Reg=10501;Emissor",
  };
  return lista;
}

// Layout 4.00 has a second entry for record 2000 in the place of record 2100,
// which it lacks, and the records 3600, 3610 and 3700. A lookup of record
// 2000 finds the first 2000 entry only.
const TLayoutTxt& QzevTxtEvento400() {
  static const TLayoutTxt lista = {
      // 0000: request header: layout version and request kind
      "Reg=0000;versao;tpOperacao",
      // 1000: batch number
      "Reg=1000;idLote",
      // 2000: version of the event envelope
      "Reg=2000;versao",
      // 2000: second entry of record 2000 (never reached by a lookup)
      "Reg=2000;id;verEvento",
      // 3000: detEvento of a correction letter (event 110110): version, description,
      // correction text
      "Reg=3000;versao;descEvento;xCorrecao",
      // 3100: detEvento of a cancellation (event 110111): version, description,
      // authorisation protocol, justification
      "Reg=3100;versao;descEvento;nProt;xJust",
      // 3200: detEvento of a confirmation of the operation (event 210200): version, description
      "Reg=3200;versao;descEvento",
      // 3300: detEvento of an awareness of the issue (event 210210): version, description
      "Reg=3300;versao;descEvento",
      // 3400: detEvento of a denial of the operation (event 210220): version, description,
      // justification
      "Reg=3400;versao;descEvento;xJust",
      // 3500: detEvento of an operation not performed (event 210240): version,
      // description, justification
      "Reg=3500;versao;descEvento;xJust",
      // 3600: detEvento with version, description and protocol number
      "Reg=3600;versao;descEvento;nProt",
      // 3610: one item of the request of record 3600: item number and quantity
      "Reg=3610;numItem;qtdeItem",
      // 3700: detEvento cancelling an earlier request: version, description, id of the
      // cancelled request, protocol number
      "Reg=3700;versao;descEvento;idPedidoCancelado;nProt",
      // 10501: looked up by no reader
      "Reg=10501;Emissor",
  };
  return lista;
}

// ---- Cancellation (CANCELAMENTO) -------------------------------------------

const TLayoutTxt& QzevTxtCancelamento() {
  static const TLayoutTxt lista = {
      // 0000: request header: layout version and request kind
      "Reg=0000;versao;tpOperacao",
      // 1000: id of the request (Id)
      "Reg=1000;Id",
      // 1100: cancellation: environment, service name, access key, authorisation protocol,
      // justification
      "Reg=1100;tpAmb;xServ;chNFe;nProt;xJust",
      // 10501: looked up by no reader
      "Reg=10501;Emissor",
  };
  return lista;
}

// Same entries as layout 3.10.
const TLayoutTxt& QzevTxtCancelamento400() {
  static const TLayoutTxt lista = QzevTxtCancelamento();
  return lista;
}

// ---- Cancel-or-void (CANCINUT) ---------------------------------------------

const TLayoutTxt& QzevTxtCanInu() {
  static const TLayoutTxt lista = {
      // 0000: request kind, access key, justification for a cancellation, justification
      // for a voiding
      "Reg=0000;tpOperacao;chave;justCancel;justInutil",
      // 10501: looked up by no reader
      "Reg=10501;Emissor",
  };
  return lista;
}

// Same entries as layout 3.10.
const TLayoutTxt& QzevTxtCanInu400() {
  static const TLayoutTxt lista = QzevTxtCanInu();
  return lista;
}

// ---- Consultation (CONSULTA) -----------------------------------------------

const TLayoutTxt& QzevTxtConsulta() {
  static const TLayoutTxt lista = {
      // 0000: request header: layout version and request kind
      "Reg=0000;versao;tpOperacao",
      // 1000: access key of the NF-e to consult (Id) and kind of consultation
      "Reg=1000;Id;tpConsulta",
      // 1100: environment
      "Reg=1100;tpAmb",
      // 10501: looked up by no reader
      "Reg=10501;Emissor",
  };
  return lista;
}

// Layout 4.00 spells its first name "Versao"; lookups ignore case, so
// "versao" finds it all the same.
const TLayoutTxt& QzevTxtConsulta400() {
  static const TLayoutTxt lista = {
      // 0000: request header: layout version and request kind
      "Reg=0000;Versao;tpOperacao",
      // 1000: access key of the NF-e to consult (Id) and kind of consultation
      "Reg=1000;Id;tpConsulta",
      // 1100: environment
      "Reg=1100;tpAmb",
      // 10501: looked up by no reader
      "Reg=10501;Emissor",
  };
  return lista;
}

// ---- Consultation of NF-e addressed to the company (CONSULTADEST) ----------

const TLayoutTxt& QzevTxtConDest() {
  static const TLayoutTxt lista = {
      // 0000: request header: layout version and request kind
      "Reg=0000;versao;tpOperacao",
      // 1000: consultation of NF-e addressed to a company: environment, service name,
      // CNPJ, NF-e filter, issuer filter, last NSU
      "Reg=1000;tpAmb;xServ;CNPJ;indNFe;indEmi;ultNSU",
      // 10501: looked up by no reader
      "Reg=10501;Emissor",
  };
  return lista;
}

// Same entries as layout 3.10.
const TLayoutTxt& QzevTxtConDest400() {
  static const TLayoutTxt lista = QzevTxtConDest();
  return lista;
}

// ---- Printing (IMPRESSAO) --------------------------------------------------

const TLayoutTxt& QzevTxtImpressao() {
  static const TLayoutTxt lista = {
      // 0000: request header: layout version and request kind
      "Reg=0000;versao;tpOperacao",
      // 1000: number and series of the NF-e to print, printer name
      "Reg=1000;nNF;serie;impressora",
      // 10501: looked up by no reader
      "Reg=10501;Emissor",
  };
  return lista;
}

// Same entries as layout 3.10.
const TLayoutTxt& QzevTxtImpressao400() {
  static const TLayoutTxt lista = QzevTxtImpressao();
  return lista;
}

// ---- Voiding (INUTILIZACAO) ------------------------------------------------

const TLayoutTxt& QzevTxtInutilizacao() {
  static const TLayoutTxt lista = {
      // 0000: request header: layout version and request kind
      "Reg=0000;versao;tpOperacao",
      // 1000: id of the voiding (Id)
      "Reg=1000;Id",
      // 1100: voiding of a number range: environment, service name, state code, year,
      // CNPJ, model, series, first and last number, justification
      "Reg=1100;tpAmb;xServ;cUF;ano;CNPJ;mod;serie;nNFIni;nNFFin;xJust",
      // 10501: looked up by no reader
      "Reg=10501;Emissor",
  };
  return lista;
}

// Same entries as layout 3.10.
const TLayoutTxt& QzevTxtInutilizacao400() {
  static const TLayoutTxt lista = QzevTxtInutilizacao();
  return lista;
}

// ---- Download request (PEDIDODOWNLOAD) -------------------------------------

const TLayoutTxt& QzevTxtDownload() {
  static const TLayoutTxt lista = {
      // 0000: request header: layout version and request kind
      "Reg=0000;versao;tpOperacao",
      // 1000: download request: environment, service name, CNPJ
      "Reg=1000;tpAmb;xServ;CNPJ",
      // 1100: access key of one NF-e to download
      "Reg=1100;chNFe",
      // 10501: looked up by no reader
      "Reg=10501;Emissor",
  };
  return lista;
}

// Same entries as layout 3.10.
const TLayoutTxt& QzevTxtDownload400() {
  static const TLayoutTxt lista = QzevTxtDownload();
  return lista;
}
