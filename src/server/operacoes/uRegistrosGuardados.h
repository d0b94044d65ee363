#pragma once
// What this installation already holds of a request SEFAZ answers as done
// before: the registered event of a key (a correction letter, a
// cancellation) and the homologated voiding of a range. A request the ERP
// sends again is answered from it, with the protocol SEFAZ gave the first
// time.

#include <cstdint>
#include <optional>
#include <string>

class TConexao;

// The procEventoNFe of an answer (a key's situation) whose event has the
// type and sequence given; empty when there is none.
std::string ProcEventoRegistrado(const std::string& resposta, const std::string& tipoEvento,
                                 const std::string& nSeqEvento);

// The procEventoNFe SEFAZ registered (135, 136 or 155) for the event of the
// key, type and sequence: the one stored with the NF-e (XML_CANC,
// XML_EVENTO of qzevnotas) or kept on an ended work row of the key; empty
// when there is none.
std::string EventoGuardado(TConexao& banco, const std::string& chave, const std::string& tipoEvento,
                           const std::string& nSeqEvento);

// The protocol of the key's NF-e stored here authorised (qzevnotas, its
// protNFe of use authorised); empty when none is.
std::string ProtocoloAutorizacaoGuardado(TConexao& banco, const std::string& chave);

// What this installation did with the range of `inutNFe` (same
// environment, CNPJ, year, model, series and numbers) on another voiding or
// cancel-or-void row of the company than `sequencia`: SEFAZ's answer that
// homologated it (retInutNFe, cStat 102, with its protocol); empty when a
// row sent it and waits for its outcome, or was answered as voided without
// the homologation (its answer lost); none when neither.
std::optional<std::string> InutilizacaoDaInstalacao(TConexao& banco, std::int64_t sequencia,
                                                    const std::string& emitente, const std::string& inutNFe);
