/*
 * Hands an NF-e request's lines to the 4.00 or 3.10 converter, as the first line tells, and copies
 * the result into the request's fields. Converte serves both through member pointers. A failed
 * conversion leaves its code and reason and returns false.
 */
#include "server/mensagens/uEnvioNfeXML.h"

#include <cctype>

#include "foundation/texto/uTexto.h"
#include "foundation/requisicao/uPexoCodigos.h"

void TEnvioNfeXML::Falha(const std::string& motivo) {
  SetCStat(CodigoTexto(cpMontagemXml));
  SetXMotivo("Erro ao montar XML da nota: " + motivo);
}

bool TEnvioNfeXML::LerRequisicao(const std::string& texto) {
  if (!TMensagem::LerRequisicao(texto)) return false;
  // Without this mark the text is taken as 3.10, whatever version it names.
  if (FMensagem[0].find("0000;4.00;") != std::string::npos) {
    return Converte(FConversao400, &TProcessaTXT400::MontaXml400, &TProcessaTXT400::oNfeAux400);
  }
  return Converte(FConversao310, &TProcessaTXT310::MontaXml310, &TProcessaTXT310::oNfeAux);
}

template <class Conversao, class Monta, class Auxiliar>
bool TEnvioNfeXML::Converte(Conversao& conversao, Monta monta, Auxiliar auxiliar) {
  conversao.SetMensagem(FMensagem);
  const bool resultado = (conversao.*monta)();
  // Copied before the result is tested, so a refused request still keeps its e-mail, printer,
  // copies and whatever XML was built.
  FEmail = conversao.Email();
  FImpressora = conversao.Impressora();
  FCopia = conversao.Copia();
  SetXml(conversao.Xml());
  if (!resultado) {
    Falha(conversao.XMotivo());
    return false;
  }
  const auto infNFe = (conversao.*auxiliar)().NFe().InfNFe();
  // The access key is the Id without its "NFe" (in any letter case).
  SetChaveNfe(TrocaSemCaixa(infNFe.Id(), "NFe", ""));
  FVersao = infNFe.Versao();
  const auto emit = infNFe.Emit();
  if (!emit.CNPJ().empty()) {
    SetEmitente(emit.CNPJ());
  } else if (!emit.CPF().empty()) {
    SetEmitente(emit.CPF());
  }
  if (ChaveNfe().empty()) {
    Falha(XMotivo());
    return false;
  }
  return true;
}
