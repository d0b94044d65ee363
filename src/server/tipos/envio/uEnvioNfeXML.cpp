#include "server/tipos/envio/uEnvioNfeXML.h"

#include "foundation/texto/uPexoCodigos.h"
#include "foundation/texto/uTexto.h"

namespace {

constexpr const char* kTextoMontagem = "Erro ao montar XML da nota: ";

}  // namespace

void TEnvioNfeXML::LerRequisicao(const std::string& texto) {
  TMensagem::LerRequisicao(texto);
  if (FMensagem[0].find("0000;4.00;") != std::string::npos) {
    Converte(FConversao400, &TProcessaTXT400::MontaXml400, &TProcessaTXT400::oNfeAux400);
  } else {
    Converte(FConversao310, &TProcessaTXT310::MontaXml310, &TProcessaTXT310::oNfeAux);
  }
}

template <class Conversao, class Monta, class Auxiliar>
void TEnvioNfeXML::Converte(Conversao& conversao, Monta monta, Auxiliar auxiliar) {
  conversao.SetMensagem(FMensagem);
  const TResultadoOperacao resultado = (conversao.*monta)();
  FEmail = conversao.Email();
  FImpressora = conversao.Impressora();
  FCopia = conversao.Copia();
  SetXml(conversao.Xml());
  if (!resultado.sucesso) throw EErroPexo(TCodigoPexo::cpMontagemXml, kTextoMontagem + resultado.xMotivo);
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
  if (ChaveNfe().empty()) throw EErroPexo(TCodigoPexo::cpMontagemXml, kTextoMontagem);
}
