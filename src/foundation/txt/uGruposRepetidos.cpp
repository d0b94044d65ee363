#include "foundation/txt/uGruposRepetidos.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "foundation/txt/uTezmoNFeLayouts.h"

namespace {

// The fewest bytes of an occurrence: its element's tags ("<detPag></detPag>",
// 2 × 6 + 5) and each required child with a one-character value
// ("<tPag>1</tPag>", 2 × 4 + 6), attributes as ` dia="1"`; a choice counts
// its shortest branch. Real values are longer, so a valid NF-e never holds
// more than these sizes allow.
constexpr std::size_t Elemento(std::size_t nome) { return 2 * nome + 5; }
constexpr std::size_t Filho(std::size_t nome) { return 2 * nome + 6; }

// What both layouts share, in the schema's order.
const std::vector<TGrupoRepetido>& Comuns() {
  static const std::vector<TGrupoRepetido> grupos = {
      // ide/NFref: its shortest choice is refECF (mod, nECF, nCOO)
      {"NFref", 500, {"2110", "2120", "2130", "2140", "2150"}, {},
       Elemento(5) + Elemento(6) + Filho(3) + Filho(4) + Filho(4)},
      {"autXML", 10, {"2550"}, {}, Elemento(6) + Filho(3)},
      // det/prod: cProd, cEAN, xProd, NCM, CFOP, uCom, qCom, vUnCom, vProd,
      // cEANTrib, uTrib, qTrib, vUnTrib, indTot; its imposto
      {"det", 990, {std::string_view(kRegistroItem)}, {},
       Elemento(3) + 10 + Elemento(4) + Filho(5) + Filho(4) + Filho(5) + Filho(3) + Filho(4) + Filho(4) +
           Filho(4) + Filho(6) + Filho(5) + Filho(8) + Filho(5) + Filho(5) + Filho(7) + Filho(6) + Elemento(7)},
      {"NVE", 8, {std::string_view(kRegistroItem)}, {std::string_view(kRegistroItem)}, Filho(3), "NVE"},
      // DI: nDI, dDI, xLocDesemb, UFDesemb, dDesemb, tpViaTransp, tpIntermedio, cExportador
      {"DI", 100, {"3001"}, {std::string_view(kRegistroItem)},
       Elemento(2) + Filho(3) + Filho(3) + Filho(10) + Filho(8) + Filho(7) + Filho(11) + Filho(12) + Filho(11)},
      {"detExport", 500, {"3005"}, {std::string_view(kRegistroItem)}, Elemento(9)},
      {"arma", 500, {"3030"}, {std::string_view(kRegistroItem)},
       Elemento(4) + Filho(6) + Filho(6) + Filho(5) + Filho(5)},
      {"reboque", 5, {"5400"}, {}, Elemento(7) + Filho(5) + Filho(2)},
      {"vol", 5000, {"5700"}, {}, Elemento(3)},
      {"lacres", 5000, {"5710"}, {"5700"}, Elemento(6) + Filho(6)},
      {"dup", 120, {"6100"}, {}, Elemento(3) + Filho(4)},
      {"obsCont", 10, {"7100"}, {}, Elemento(7) + 11 + Filho(6)},
      {"obsFisco", 10, {"7200"}, {}, Elemento(8) + 11 + Filho(6)},
      {"procRef", 100, {"7300"}, {}, Elemento(7) + Filho(5) + Filho(7)},
      {"forDia", 31, {"9510"}, {}, Elemento(6) + 8 + Filho(4)},
      {"deduc", 10, {"9520"}, {}, Elemento(5) + Filho(4) + Filho(4)},
  };
  return grupos;
}

std::vector<TGrupoRepetido> ComAdicoes(std::vector<TGrupoRepetido> proprios) {
  std::vector<TGrupoRepetido> grupos = Comuns();
  grupos.insert(grupos.end(), proprios.begin(), proprios.end());
  return grupos;
}

// An addition: nSeqAdic and cFabricante (nAdicao, required in 3.10, left
// out so one size serves both).
constexpr std::size_t kMenorAdicao = Elemento(3) + Filho(8) + Filho(11);

}  // namespace

std::span<const TGrupoRepetido> GruposRepetidosEnvio310() {
  static const std::vector<TGrupoRepetido> grupos = ComAdicoes({
      {"adi", 100, {"3002"}, {std::string_view(kRegistroItem), "3001"}, kMenorAdicao},
      // Each medicine record is one batch: nLote, qLote, dFab, dVal, vPMC.
      {"med", 500, {"3020"}, {std::string_view(kRegistroItem)},
       Elemento(3) + Filho(5) + Filho(5) + Filho(4) + Filho(4) + Filho(4)},
      // pag of layout 3.10: no record fills it.
      {"pag", 100, {}, {}, Elemento(3) + Filho(4) + Filho(4)},
  });
  return grupos;
}

std::span<const TGrupoRepetido> GruposRepetidosEnvio400() {
  static const std::vector<TGrupoRepetido> grupos = ComAdicoes({
      {"adi", 999, {"3002"}, {std::string_view(kRegistroItem), "3001"}, kMenorAdicao},
      // rastro: record 3008 is read by no handler.
      {"rastro", 500, {}, {std::string_view(kRegistroItem)},
       Elemento(6) + Filho(5) + Filho(5) + Filho(4) + Filho(4)},
      {"detPag", 100, {"6510"}, {}, Elemento(6) + Filho(4) + Filho(4)},
  });
  return grupos;
}

std::span<const TGrupoRepetido> GruposRepetidosDoLayout(const TLayoutTxt& layout) {
  if (&layout == &QzevTxtEnvio()) return GruposRepetidosEnvio310();
  if (&layout == &QzevTxtEnvio400()) return GruposRepetidosEnvio400();
  return {};
}

const TLayoutTxt& LayoutEnvioDaLinha(std::string_view primeiraLinha) {
  return primeiraLinha.find("0000;4.00;") != std::string_view::npos ? QzevTxtEnvio400() : QzevTxtEnvio();
}

int MaximoDoGrupo(const TLayoutTxt& layout, std::string_view grupo) {
  for (const TGrupoRepetido& repetido : GruposRepetidosDoLayout(layout))
    if (repetido.grupo == grupo) return repetido.maximo;
  throw std::logic_error("Grupo " + std::string(grupo) + " fora da tabela dos grupos repetidos do leiaute");
}

std::size_t CodigosDoCampo(std::string_view valor) {
  if (valor.empty()) return 0;
  std::size_t codigos = 1;
  for (std::size_t i = 0; i + 1 < valor.size(); ++i)
    if (valor[i] == '#' && valor[i + 1] == '#') {
      ++codigos;
      ++i;
    }
  return codigos;
}

std::optional<TGrupoExcedido> GrupoAlemDosLimites(std::string_view texto, const TLayoutTxt& layout) {
  const std::span<const TGrupoRepetido> grupos = GruposRepetidosDoLayout(layout);
  // Per group: the occurrences in the holder open now and in the whole text.
  struct TContagem {
    std::size_t noGrupoPai = 0;
    std::size_t total = 0;
  };
  std::vector<TContagem> contagens(grupos.size());
  // Record id to the groups it adds to and the groups whose holder it opens.
  std::map<std::string_view, std::vector<std::size_t>, std::less<>> acrescenta, reinicia;
  for (std::size_t i = 0; i < grupos.size(); ++i) {
    for (std::string_view registro : grupos[i].registros) acrescenta[registro].push_back(i);
    for (std::string_view registro : grupos[i].abremGrupoPai) reinicia[registro].push_back(i);
  }
  std::optional<TGrupoExcedido> excedido;
  PercorreLinhas(texto, [&](std::string_view linha) {
    if (excedido) return;
    const std::string_view registro = RegistroDaLinha(linha);
    if (const auto abre = reinicia.find(registro); abre != reinicia.end())
      for (std::size_t i : abre->second) contagens[i].noGrupoPai = 0;
    const auto soma = acrescenta.find(registro);
    if (soma == acrescenta.end()) return;
    for (std::size_t i : soma->second) {
      const TGrupoRepetido& grupo = grupos[i];
      const std::size_t ocorrencias =
          grupo.campo.empty()
              ? 1
              : CodigosDoCampo(TRegistroTxt(layout, linha, ';').Valor(grupo.campo));
      contagens[i].noGrupoPai += ocorrencias;
      contagens[i].total += ocorrencias;
      if (contagens[i].noGrupoPai > static_cast<std::size_t>(grupo.maximo)) {
        excedido = TGrupoExcedido{.grupo = std::string(grupo.grupo),
                                  .limite = static_cast<std::size_t>(grupo.maximo),
                                  .recebido = contagens[i].noGrupoPai,
                                  .porMensagem = false};
        return;
      }
    }
  });
  if (excedido) return excedido;
  // What the occurrences weigh together, and the group that weighs most.
  std::size_t peso = 0, maisPesado = 0;
  for (std::size_t i = 0; i < grupos.size(); ++i) {
    peso += contagens[i].total * grupos[i].menorTamanho;
    if (contagens[i].total * grupos[i].menorTamanho > contagens[maisPesado].total * grupos[maisPesado].menorTamanho)
      maisPesado = i;
  }
  if (peso <= kMaximoBytesMensagemSefaz) return std::nullopt;
  return TGrupoExcedido{.grupo = std::string(grupos[maisPesado].grupo),
                        .limite = kMaximoBytesMensagemSefaz / grupos[maisPesado].menorTamanho,
                        .recebido = contagens[maisPesado].total,
                        .porMensagem = true};
}
