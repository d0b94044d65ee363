/*
 * Composes the text of a recipient's manifestation and checks what goes into it. The kManifestos
 * table drives the rest: it gives the event code, whether a justification is sent and whether a
 * cancelled NF-e rules the event out. TextoManifesto does not validate, so ValidaChaveManifesto
 * and, where one is asked, ValidaJustificativa have to run before it.
 */
#include "monitor/uManifestoDestinatario.h"

#include "foundation/requisicao/uTiposEvento.h"
#include "foundation/texto/uApara.h"
#include "foundation/texto/uTexto.h"

namespace {

// Indexed by the value of TTipoManifesto, so the rows must keep the enum's order: Desconhecimento
// is 2 and picks the 210220 row.
const TDadosManifesto kManifestos[] = {
    {"210210", "210210-Ciência da Emissão", nullptr, true},
    {"210200", "210200-Confirmação da Operação", nullptr, false},
    {"210220", "210220-Desconhecimento da Operação", "Desconhecimento da Operação", true},
    {"210240", "210240-Operação não Realizada", "Operação não Realizada", false},
};

// The register's STATUS_DOCTO of an NF-e its issuer cancelled.
constexpr const char* kSituacaoCancelada = "3";

}  // namespace

const TDadosManifesto& DadosManifesto(TTipoManifesto tipo) { return kManifestos[static_cast<int>(tipo)]; }

std::string TextoManifesto(TTipoManifesto tipo, const TPedidoManifesto& pedido) {
  const TDadosManifesto& dados = DadosManifesto(tipo);
  const std::string chave = Apara(pedido.chave);
  const std::string destinatario = Apara(pedido.destinatario);
  const std::string dhEvento =
      FormatDateTime("yyyy-mm-dd\"T\"hh:nn:ss", pedido.quando) + FusoHorario(pedido.offsetUtcMinutos);
  // Dereferenced without a test, so every tpEvento in kManifestos must be a type that TipoEvento
  // knows.
  const TTipoEvento tipoEvento = *TipoEvento(dados.tpEvento);
  std::string detalhe = tipoEvento.registro + ";" + pedido.versao + ";" + tipoEvento.Descricao();
  // The title doubles as the flag: a null one means the event carries no justification field, even
  // if the request holds a text.
  if (dados.tituloJustificativa) detalhe += ";" + pedido.justificativa;
  // The identifier in record 2100 joins "ID", the event code, the key and "01": 2 + 6 + 44 + 2 =
  // 54 characters.
  const std::string linhas[] = {
      "0000;" + pedido.versao + ";EVENTO",
      "1000;000000000000001",
      "2000;" + pedido.versao,
      "2100;ID" + std::string(dados.tpEvento) + chave + "01;" + std::to_string(pedido.codigoUf) + ";" +
          std::to_string(pedido.ambiente) + ";" + destinatario + ";" + chave + ";" + dhEvento + ";" +
          dados.tpEvento + ";1;" + pedido.versao,
      detalhe,
  };
  std::string texto;
  for (const std::string& linha : linhas) texto += linha + "\r\n";
  return texto;
}

std::string ValidaChaveManifesto(const std::string& chave) {
  if (ChaveAcessoValida(Apara(chave))) return {};
  // At most 60 bytes of the refused key are quoted, so a long value cannot flood the message.
  return "A chave de acesso do documento não é válida (deve ter 44 dígitos): [" + ValorParaLog(chave.substr(0, 60)) +
         "]. A manifestação não foi gravada.";
}

std::string ValidaJustificativa(const std::string& justificativa) {
  std::size_t caracteres = 0;
  for (const char c : justificativa) {
    const auto byte = static_cast<unsigned char>(c);
    // Only a character's first byte is counted: "ação" has 6 bytes and counts as 4.
    if ((byte & 0xC0) != 0x80) ++caracteres;
    if (byte < 0x20 || byte == 0x7F || c == ';')
      return "A justificativa não pode conter \";\" nem caracteres de controle (quebra de linha, tabulação)";
  }
  // Reached only when no forbidden character was found, so that warning comes before the one about
  // length.
  if (caracteres < 15 || caracteres > 255) return "Tamanho da justificativa deve ter (15-255) caracteres";
  return {};
}

std::string ManifestoRecusado(TTipoManifesto tipo, const std::string& situacao, const std::string& ultimoEvento) {
  if (!DadosManifesto(tipo).recusadoSeCancelada) return {};
  // Either sign is enough: the register's status, or a last event that cancels the note.
  if (situacao != kSituacaoCancelada && !TipoCancelaNota(ultimoEvento)) return {};
  return "NF-e cancelada pelo emitente: a SEFAZ recusa a ciência da emissão e o desconhecimento da operação de uma "
         "NF-e cancelada.";
}

std::vector<std::pair<std::string, std::string>> RotulosEventosRecebidos() {
  std::vector<std::pair<std::string, std::string>> rotulos;
  // The confirmation's text after "210210-".
  for (const TDadosManifesto& dados : kManifestos)
    rotulos.emplace_back(dados.tpEvento, std::string(dados.textoConfirmacao).substr(std::string(dados.tpEvento).size() + 1));
  // The cancelling types come from TiposQueCancelam, so a type added there gets its label here as
  // well.
  for (const std::string& tipo : TiposQueCancelam()) rotulos.emplace_back(tipo, TipoEvento(tipo)->rotulo);
  return rotulos;
}
