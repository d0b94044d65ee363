/*
 * Reads a status code from text and answers what a code means. Each question compares the one
 * meaning SignificadoSefaz finds for the code, so which codes belong to a question is decided in
 * that table and not here.
 */
#include "foundation/texto/uCodigoStatus.h"

#include "foundation/texto/uSignificadoSefaz.h"
#include "foundation/texto/uTexto.h"

TCodigoStatus LeCodigoStatus(const std::string& texto) {
  const std::optional<int> numero = NumeroDosDigitos(texto);
  // Text without a number gives the empty status, which is not equal to one holding 0 although
  // Numero() returns 0 for both.
  return numero ? TCodigoStatus(*numero) : TCodigoStatus();
}

bool UsoAutorizado(TCodigoStatus codigo) { return SignificadoSefaz(codigo) == TSignificadoSefaz::Autorizada; }

bool UsoDenegado(TCodigoStatus codigo) { return SignificadoSefaz(codigo) == TSignificadoSefaz::Denegada; }

bool NfeCancelada(TCodigoStatus codigo) { return SignificadoSefaz(codigo) == TSignificadoSefaz::Cancelada; }

bool NfeNaoConsta(TCodigoStatus codigo) { return SignificadoSefaz(codigo) == TSignificadoSefaz::NaoConsta; }

bool SvcDesativada(TCodigoStatus codigo) { return SignificadoSefaz(codigo) == TSignificadoSefaz::SvcDesativada; }

bool ServicoParalisado(TCodigoStatus codigo) { return SignificadoSefaz(codigo) == TSignificadoSefaz::Paralisada; }

bool NfeJaRecebida(TCodigoStatus codigo) { return SignificadoSefaz(codigo) == TSignificadoSefaz::JaRecebida; }

bool EventoRegistrado(TCodigoStatus codigo) {
  return SignificadoSefaz(codigo) == TSignificadoSefaz::EventoRegistrado;
}
