// The reader of TProcessaTXT310: one pass over the TXT lines, each record
// stored in the auxiliary document by the handler of its id. Most records
// come from the table both layouts share; these are what layout 3.10 has of
// its own.

#include "foundation/txt/uTezmoNFeLayouts.h"
#include "txt2xml/interno/uLeituraTXTComuns.h"
#include "txt2xml/v310/uPexoProcessaTXT310.h"

using namespace procNFe_v310;

TProcessaTXT310::TProcessaTXT310() : FNfeAux(NewnfeProc()) {}

namespace {

using L = TLeituraTXT<IXMLInfNFe>;

// Record id to handler. A line whose id is missing here (0000, 1000, 10501,
// an empty line, an id with blanks around it, any other text) is passed over.
const TRegistrosTXT<L>& Registros() {
  static const TRegistrosTXT<L> registros = ComRegistrosComuns<L>({
      {"2100",
       [](L& l, const std::string& linha) {
         LeIde(l, linha);
         l.inf.Ide().SetIndPag(l.Campo(linha, "indPag"));
       }},
      // Each medicine record is one batch.
      {"3020",
       [](L& l, const std::string& linha) {
         using G = IXMLMed;
         l.Le(linha, l.Acrescenta(l.Item().Prod().Med(), "med"),
              {CAMPO("nLote", NLote), CAMPO("qLote", QLote), CAMPO("dFab", DFab),
               CAMPO("dVal", DVal), CAMPO("vPMC", VPMC)});
       }},
      {"3040",
       [](L& l, const std::string& linha) {
         LeComb(l, linha);
         l.Item().Prod().Comb().SetPMixGN(l.Campo(linha, "pMixGN"));
       }},
      {"3180",
       [](L& l, const std::string& linha) {
         LeIPI(l, linha);
         l.Imposto().IPI().SetClEnq(l.Campo(linha, "clEnq"));
       }},
  });
  return registros;
}

}  // namespace

TResultadoOperacao TProcessaTXT310::MontaXml310() {
  L leitura{QzevTxtEnvio(), FNfeAux.NFe().InfNFe()};
  if (TResultadoOperacao lidos = LeRegistros(Registros(), leitura); !lidos.sucesso) return lidos;
  return MontaNota310();
}
