#include "server/uEnvioNfeXML.h"
#include "foundation/texto/uTexto.h"

#include <cctype>

void TEnvioNfeXML::Falha(const std::string& motivo) {
  SetCStat("9006");
  SetXMotivo("Erro ao montar XML da nota: " + motivo);
}

bool TEnvioNfeXML::LerRequisicao(const std::string& texto) {
  if (!TMensagem::LerRequisicao(texto)) return false;
  if (FMensagem[0].find("0000;4.00;") == std::string::npos) {
    // Layout 3.10 requests have no builder in this version of the server.
    Falha("leiaute 3.10 do TXT não suportado nesta versão");
    return false;
  }
  if (!MontaXml400()) {
    Falha(FConversao400.XMotivo());
    return false;
  }
  const auto infNFe = FConversao400.oNfeAux400().NFe().InfNFe();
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

// Runs the 4.00 builder over the request lines and takes what it leaves.
bool TEnvioNfeXML::MontaXml400() {
  FConversao400.SetMensagem(FMensagem);
  const bool resultado = FConversao400.MontaXml400();
  FEmail = FConversao400.Email();
  FImpressora = FConversao400.Impressora();
  FCopia = FConversao400.Copia();
  SetXml(FConversao400.Xml());
  return resultado;
}
