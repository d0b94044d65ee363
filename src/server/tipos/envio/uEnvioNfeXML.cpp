#include "server/tipos/envio/uEnvioNfeXML.h"

#include <optional>

#include "foundation/texto/uPexoCodigos.h"
#include "foundation/texto/uTexto.h"
#include "foundation/txt/uGruposRepetidos.h"
#include "foundation/txt/uTezmoNFeLayouts.h"

namespace {

constexpr const char* kTextoMontagem = "Erro ao montar XML da nota: ";

}  // namespace

void TEnvioNfeXML::LerRequisicao(const std::string& texto) {
  TMensagem::LerRequisicao(texto);
  if (&LayoutEnvioDaLinha(FMensagem[0]) == &QzevTxtEnvio400()) {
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
  ConfereEmissao(infNFe.Ide().Mod_());
}

void TEnvioNfeXML::ConfereEmissao(const std::string& modelo) {
  // Refused with its key, as a request that builds; nothing kept to send.
  std::optional<EErroPexo> recusa;
  // An empty model is the schema's to refuse, with the rest of the NF-e.
  if (!modelo.empty() && modelo != "55")
    recusa = EErroPexo(TCodigoPexo::cpMontagemXml, kTextoModeloNaoEmitido + modelo.substr(0, 60) + "]");
  // The signature and the lot only add to it: an NF-e already beyond
  // SEFAZ's bound unsigned is refused here; the sending step judges the
  // signed lot itself.
  else if (Xml().size() > kMaximoBytesMensagemSefaz)
    recusa = EErroPexo(TCodigoPexo::cpForaDosLimites, kTextoMensagemAlemDoLimite +
                                                          FormataMilhar(kMaximoBytesMensagemSefaz) +
                                                          "] bytes da SEFAZ (rejeição 214) - NF-e sem assinatura: [" +
                                                          FormataMilhar(Xml().size()) + "] bytes");
  if (!recusa) return;
  SetXml("");
  throw *recusa;
}
