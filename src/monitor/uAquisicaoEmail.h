#pragma once
// The monitor's e-mail request: a row of the work table QZEV_REQANDAMENTO
// (KIND 9, "AQUISICAO") that the server's finalisation serves by mailing
// the document again. It is written by the work row's one writer
// (InsereParaFinalizacao): the number, the insert and the hand-over to the
// server (SITUACAO 8) are one transaction, numbered as the server numbers its
// rows, so a request is never half written and never shares its SEQUENCIA
// with one the server adds at the same moment.

#include <cstdint>
#include <string>

#include "foundation/texto/uDataHora.h"

class TConexao;

struct TAquisicaoEmail {
  std::int64_t idEnvio = 0;  // the NF-e's ID_NFCAPA; 0 for an event
  std::string chave;         // the access key; EMITENTE is its characters 7 to 20
  std::string xml;           // the stored nfeProc or event result (XML_ORIGINAL)
  std::string versao;        // "4.00" or "3.10"
  std::string email;         // the addresses as typed, ";" between them
  std::string server;
  std::string instancia;
};

// "4.00" when the document holds versao="4.00", otherwise "3.10".
std::string VersaoLayout(const std::string& xml);

// Writes the request with DATA_HORA `agora` and returns its SEQUENCIA. On
// any database error nothing stays written and the error reaches the caller.
std::int64_t GravaAquisicaoEmail(TConexao& banco, const TAquisicaoEmail& pedido, TDateTime agora);
