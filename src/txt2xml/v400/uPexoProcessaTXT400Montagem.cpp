// The builder of TProcessaTXT400: a new document written from the auxiliary
// one in schema order. Each step decides a group's condition on the
// auxiliary document before it touches the new one, since asking the new
// document for a group makes it.

#include "foundation/log/uTezmoNFeLog.h"
#include "txt2xml/interno/uMontagemTXT.h"
#include "txt2xml/v400/interno/uPexoProcessaTXT400Itens.h"
#include "txt2xml/v400/uPexoProcessaTXT400.h"

using namespace procNFe_v400;

namespace {

// The process version every NF-e carries, whatever the request says.
constexpr const char* kVerProc = "QZEV_4.22";

// ---- Payment, intermediary and technical contact ----

void MontaPag(const IXMLInfNFe& aux, const IXMLInfNFe& inf) {
  const auto de = aux.Pag();
  const auto pagamentos = de.DetPag();
  const int total = pagamentos.GetCount();
  for (int i = 0; i < total; ++i) {
    const auto pagamento = pagamentos.Get_Item(i);
    const auto novo = inf.Pag().DetPag().Add();
    {
      using G = IXMLDetPag;
      Copia(pagamento, novo,
            {SE_PREENCHIDO(IndPag), SEMPRE(TPag), SE_PREENCHIDO(XPag), SEMPRE(VPag)});
    }
    const auto cartao = pagamento.Card();
    if (!cartao.CNPJ().empty()) {
      using G = IXMLCard;
      Copia(cartao, novo.Card(),
            {SEMPRE(TpIntegra), SEMPRE(CNPJ), SE_PREENCHIDO(TBand), SE_PREENCHIDO(CAut)});
    } else if (cartao.TpIntegra() == "2") {
      novo.Card().SetTpIntegra(cartao.TpIntegra());
    }
  }
  if (!de.VTroco().empty()) inf.Pag().SetVTroco(de.VTroco());
}

struct TNota400 {
  static std::string VerProc(const IXMLIde&) { return kVerProc; }
  static void MontaItens(const IXMLInfNFe& aux, const IXMLInfNFe& inf) { MontaItens400(aux, inf); }
  // A vehicle's UF is optional in this schema, so an empty one is left out.
  static constexpr TRegraCopia kUfDoVeiculo = TRegraCopia::SePreenchido;
  // Billing when the invoice has any value or there is an instalment; the
  // invoice itself only when it has a value.
  static constexpr TRegraCopia kCobranca = TRegraCopia::SePreenchido;

  static void MontaAposCobr(const IXMLInfNFe& aux, const IXMLInfNFe& inf) {
    MontaPag(aux, inf);
    if (const auto de = aux.InfIntermed(); !de.CNPJ().empty()) {
      using G = IXMLInfIntermed;
      Copia(de, inf.InfIntermed(), {SEMPRE(CNPJ), SEMPRE(IdCadIntTran)});
    }
  }

  static void MontaAposCana(const IXMLInfNFe& aux, const IXMLInfNFe& inf) {
    if (const auto de = aux.InfRespTec(); !de.CNPJ().empty()) {
      using G = IXMLTInfRespTec;
      const auto para = inf.InfRespTec();
      Copia(de, para, {SEMPRE(CNPJ), SEMPRE(XContato), SEMPRE(Email), SEMPRE(Fone)});
      if (!de.IdCSRT().empty()) Copia(de, para, {SEMPRE(IdCSRT), SEMPRE(HashCSRT)});
    }
  }
};

}  // namespace

TResultadoOperacao TProcessaTXT400::MontaNota400() {
  GravaLog("Montando XML da NFe");
  const auto aux = FNfeAux400.NFe().InfNFe();
  TResultadoOperacao resultado =
      MontaNFe(NewnfeProc(), [&](const IXMLInfNFe& inf) { MontaInfNFe<TNota400>(aux, inf); });
  if (!resultado.sucesso)
    GravaLog("Erro Monta Nota 4.00: [" + resultado.cStat.Texto() + "-" + resultado.xMotivo + "]");
  GravaLog("Fim da montagem do XML");
  return resultado;
}
