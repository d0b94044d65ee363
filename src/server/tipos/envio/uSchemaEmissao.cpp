#include "server/tipos/envio/uSchemaEmissao.h"

#include <filesystem>
#include <string_view>
#include <utility>

#include "foundation/texto/uPexoCodigos.h"
#include "foundation/texto/uTexto.h"
#include "foundation/txt/uTezmoNFeLayouts.h"
#include "foundation/xml/uValidacaoSchema.h"
#include "foundation/xml/uArvoreXml.h"

namespace {

// The records of the emission layouts that fill each group of the NF-e, in
// the order a field is looked for in them (the group's own record first).
// The same for layouts 3.10 and 4.00; a group a layout lacks finds no field.
struct TGrupoRegistros {
  std::string_view grupo;
  std::vector<std::string_view> registros;
};

const std::vector<TGrupoRegistros>& GruposDaNfe() {
  static const std::vector<TGrupoRegistros> grupos = {
      {"infNFe", {"2000"}},        {"total", {"4000"}},        {"ide", {"2100", "2180"}},    {"refNF", {"2120"}},
      {"refNFP", {"2130"}},        {"refECF", {"2150"}},         {"NFref", {"2110", "2140"}},
      {"emit", {"2200"}},          {"enderEmit", {"2210"}},      {"avulsa", {"2250"}},
      {"dest", {"2300"}},          {"enderDest", {"2310"}},      {"retirada", {"2400"}},
      {"entrega", {"2500"}},       {"autXML", {"2550"}},         {"det", {"3000", "3600"}},
      {"prod", {"3000"}},          {"DI", {"3001"}},             {"adi", {"3002"}},
      {"detExport", {"3005"}},     {"exportInd", {"3007"}},      {"rastro", {"3008"}},
      {"veicProd", {"3010"}},      {"med", {"3020"}},            {"arma", {"3030"}},
      {"comb", {"3040"}},          {"CIDE", {"3041"}},           {"encerrante", {"3042"}},
      {"imposto", {"3090"}},       {"ICMS00", {"3100"}},         {"ICMS10", {"3103"}},
      {"ICMS20", {"3106"}},        {"ICMS30", {"3110"}},         {"ICMS40", {"3113"}},
      {"ICMS51", {"3116"}},        {"ICMS60", {"3120"}},         {"ICMS70", {"3123"}},
      {"ICMS90", {"3126", "3127", "3128"}},                      {"ICMSPart", {"3130"}},
      {"ICMSST", {"3133"}},        {"ICMSSN101", {"3136"}},      {"ICMSSN102", {"3140"}},
      {"ICMSSN201", {"3143"}},     {"ICMSSN202", {"3146"}},      {"ICMSSN500", {"3150"}},
      {"ICMSSN900", {"3153", "3154", "3155", "3156"}},           {"IPI", {"3180"}},
      {"IPITrib", {"3181", "3182"}},                             {"IPINT", {"3190"}},
      {"II", {"3195"}},            {"ISSQN", {"3197"}},          {"PISAliq", {"3200"}},
      {"PISQtde", {"3210"}},       {"PISNT", {"3220"}},          {"PISOutr", {"3230", "3231"}},
      {"PISST", {"3240", "3250"}}, {"COFINSAliq", {"3300"}},     {"COFINSQtde", {"3310"}},
      {"COFINSNT", {"3320"}},      {"COFINSOutr", {"3330", "3331"}},
      {"COFINSST", {"3400", "3401"}},                            {"ICMSUFDest", {"3450"}},
      {"impostoDevol", {"3500", "3501"}},                        {"ICMSTot", {"4000"}},
      {"ISSQNtot", {"4100"}},      {"retTrib", {"4200"}},        {"transp", {"5000", "5500", "5600"}},
      {"transporta", {"5100"}},    {"retTransp", {"5200"}},      {"veicTransp", {"5300"}},
      {"reboque", {"5400"}},       {"vol", {"5700"}},            {"lacres", {"5710"}},
      {"fat", {"6000"}},           {"dup", {"6100"}},            {"pag", {"6500", "6510"}},
      {"detPag", {"6510"}},        {"card", {"6550"}},           {"infIntermed", {"6600"}},
      {"infAdic", {"7000"}},       {"obsCont", {"7100"}},        {"obsFisco", {"7200"}},
      {"procRef", {"7300"}},       {"exporta", {"8000"}},        {"compra", {"9000"}},
      {"cana", {"9500"}},          {"forDia", {"9510"}},         {"deduc", {"9520"}},
      {"infRespTec", {"9800"}},
  };
  return grupos;
}

const TGrupoRegistros* GrupoDe(std::string_view nome) {
  for (const TGrupoRegistros& grupo : GruposDaNfe())
    if (grupo.grupo == nome) return &grupo;
  return nullptr;
}

const TLayoutTxt& LayoutDaVersao(const std::string& versao) {
  return versao == "3.10" ? QzevTxtEnvio() : QzevTxtEnvio400();
}

// The record of `grupo` whose layout entry has a field named `campo` (the
// layout's joined names, "CNPJ_CPF", hold each of their parts).
std::string_view RegistroDoCampo(const TGrupoRegistros& grupo, const std::string& campo, const TLayoutTxt& layout,
                                 std::string& nomeNoLayout) {
  for (std::string_view registro : grupo.registros) {
    const std::string reg(registro);
    if (layout.PosicaoCampo(reg, campo) > 0) {
      nomeNoLayout = campo;
      return registro;
    }
    for (const char* juntos : {"CNPJ_CPF", "CNPJ_CPF_idEstrangeiro"}) {
      if (layout.PosicaoCampo(reg, juntos) <= 0) continue;
      const std::string partes = std::string("_") + juntos + "_";
      if (partes.find("_" + campo + "_") != std::string::npos) {
        nomeNoLayout = juntos;
        return registro;
      }
    }
  }
  return {};
}

std::vector<std::string> Partes(const std::string& caminho) {
  std::vector<std::string> partes;
  std::size_t inicio = 0;
  while (inicio <= caminho.size()) {
    const std::size_t barra = std::min(caminho.find('/', inicio), caminho.size());
    partes.push_back(caminho.substr(inicio, barra - inicio));
    inicio = barra + 1;
  }
  return partes;
}

std::string ComItem(std::string_view registro, const TErroSchema& erro) {
  std::string texto = "Registro " + std::string(registro);
  if (!erro.item.empty() && registro.front() == '3') texto += " (item " + erro.item + ")";
  return texto;
}

// The nearest group at or above position `ate` of the path.
const TGrupoRegistros* GrupoAcima(const std::vector<std::string>& partes, std::size_t ate) {
  for (std::size_t i = ate + 1; i-- > 0;)
    if (const TGrupoRegistros* grupo = GrupoDe(partes[i])) return grupo;
  return nullptr;
}

}  // namespace

std::string LocalNaRequisicao(const TErroSchema& erro, const std::string& versao) {
  const TLayoutTxt& layout = LayoutDaVersao(versao);
  const std::vector<std::string> partes = Partes(erro.caminho);
  if (partes.empty() || partes.back().empty()) return "NF-e";
  std::string nomeNoLayout;

  // An element the schema wants and does not find: its own record when it
  // is a group ("det" is the item record), else its field in the record of
  // the group it belongs in (the element of the path for a missing child,
  // the group around it for an element standing where another was due).
  if (!erro.esperados.empty()) {
    // Optional elements the schema would also take there come first; the
    // one it cannot do without is the last it names.
    const std::string& esperado = erro.esperados.back();
    if (const TGrupoRegistros* grupo = GrupoDe(esperado)) return ComItem(grupo->registros.front(), erro) + " ausente";
    const std::size_t ate = erro.tipo == TErroSchema::TTipo::FaltaFilho || partes.size() < 2 ? partes.size() - 1
                                                                                               : partes.size() - 2;
    if (const TGrupoRegistros* grupo = GrupoAcima(partes, ate))
      if (const std::string_view registro = RegistroDoCampo(*grupo, esperado, layout, nomeNoLayout);
          !registro.empty())
        return ComItem(registro, erro) + ", campo " + nomeNoLayout;
    return "Campo " + erro.caminho;
  }

  // The element's own field (an attribute's, "@Id": of the element that
  // carries it), looked for in the records of the group it lies in.
  std::string campo = partes.back();
  if (campo.front() == '@') campo.erase(0, 1);
  if (partes.size() >= 2)
    if (const TGrupoRegistros* grupo = GrupoAcima(partes, partes.size() - 2))
      if (const std::string_view registro = RegistroDoCampo(*grupo, campo, layout, nomeNoLayout); !registro.empty())
        return ComItem(registro, erro) + ", campo " + nomeNoLayout;
  // A group refused as a whole: the group's own record.
  if (const TGrupoRegistros* grupo = GrupoDe(campo)) return ComItem(grupo->registros.front(), erro);
  return "Campo " + erro.caminho;
}

namespace {

// An NF-e checked against no schema: no folder is set.
TResultadoOperacao SemPastaDeSchemas() {
  return {.sucesso = true,
          .xMotivo = "NF-e enviada sem validação de schema: pasta dos schemas (PATH_SCHEMA) não configurada"};
}

}  // namespace

TResultadoOperacao ConfereSchemaNfe(const std::string& pastaSchema, const std::string& versao,
                                    const std::string& nfeAssinada) {
  if (pastaSchema.empty()) return SemPastaDeSchemas();
  return ConfereSchemaNfe(pastaSchema, versao, TXmlLido(nfeAssinada));
}

TResultadoOperacao ConfereSchemaNfe(const std::string& pastaSchema, const std::string& versao,
                                    const TXmlLido& nfeAssinada) {
  if (pastaSchema.empty()) return SemPastaDeSchemas();
  const std::string nomeSchema = "nfe_v" + versao + ".xsd";
  const std::string arquivo = (std::filesystem::path(pastaSchema) / nomeSchema).string();
  if (!nfeAssinada.Lido())
    return Resultado(false, TCodigoPexo::cpSchemaInvalido,
                     kTextoSchemaInvalido + nomeSchema + "] - XML da NF-e inválido: " + nfeAssinada.Falha());
  const TValidacaoSchema validacao = ValidaPorSchema(arquivo, nfeAssinada.Raiz()->doc);
  if (!validacao.schemaLido)
    return {.sucesso = true, .xMotivo = "NF-e enviada sem validação de schema: " + validacao.motivo};
  if (validacao.Valido()) return {.sucesso = true};
  const TErroSchema& primeiro = validacao.erros.front();
  std::string texto =
      kTextoSchemaInvalido + nomeSchema + "] - " + LocalNaRequisicao(primeiro, versao) + ": " + primeiro.mensagem;
  if (validacao.erros.size() > 1) texto += " (e mais " + std::to_string(validacao.erros.size() - 1) + " erro(s))";
  return Resultado(false, TCodigoPexo::cpSchemaInvalido, texto);
}
