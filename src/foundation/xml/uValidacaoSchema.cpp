/*
 * Validates a parsed document against an XSD and turns each problem libxml2 reports into a
 * TErroSchema with its path, kind, value and Portuguese message. ValidaPorSchema takes the schema
 * from a process-wide cache, or compiles it while TCarregadorRestrito confines file loading to the
 * schema's folder. During validation libxml2 calls RecebeErro for each problem, which locates the
 * node, translates the message and appends the result to the list being returned. The permitted
 * folder and the previous loader are globals because libxml2's entity loader is itself one per
 * process.
 */
#include "foundation/xml/uValidacaoSchema.h"

#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>

#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string_view>

#include "foundation/texto/uApara.h"
#include "foundation/texto/uLiberaCom.h"
#include "foundation/texto/uTexto.h"

namespace fs = std::filesystem;

namespace {

const char* const kNamespaceNfe = "http://www.portalfiscal.inf.br/nfe";

// The schema folder whose files the entity loader may read while a
// TCarregadorRestrito lives; empty otherwise.
std::string pastaPermitida;
// The loader in place before the restriction: CarregadorLocal passes accepted files to it, and the
// destructor puts it back.
xmlExternalEntityLoader carregadorAnterior = nullptr;

// Reads a schema, an include or an import only when it is a local file
// inside the permitted folder; anything else (http, another folder) fails.
xmlParserInputPtr CarregadorLocal(const char* url, const char* id, xmlParserCtxtPtr contexto) {
  if (url && !pastaPermitida.empty()) {
    std::string caminho = url;
    if (caminho.rfind("file://", 0) == 0) caminho.erase(0, 7);
    if (caminho.find("://") == std::string::npos) {
      std::error_code erro;
      const std::string real = fs::weakly_canonical(caminho, erro).string();
      // The comparison is made on the resolved path, so ".." and symbolic links cannot lead out:
      // "/dados/xsd/../outra/a.xsd" resolves to "/dados/outra/a.xsd", which does not start with
      // "/dados/xsd/".
      if (!erro && real.rfind(pastaPermitida, 0) == 0) return carregadorAnterior(real.c_str(), id, contexto);
    }
  }
  return nullptr;
}

std::string NomeLocal(const xmlNode* no) { return no && no->name ? reinterpret_cast<const char*>(no->name) : ""; }

// The local names from the root down to `no` ("NFe/infNFe/det/prod/qCom";
// an attribute ends in "@Id"), and the nItem of the det on the way.
void CaminhoDoNo(const xmlNode* no, TErroSchema& erro) {
  std::string caminho;
  // Walks from the node up to the document, putting each name in front of the path so far. A null
  // node leaves the path empty.
  for (const xmlNode* atual = no; atual && atual->type != XML_DOCUMENT_NODE; atual = atual->parent) {
    const std::string nome = (atual->type == XML_ATTRIBUTE_NODE ? "@" : "") + NomeLocal(atual);
    caminho = caminho.empty() ? nome : nome + "/" + caminho;
    // The walk goes from the inside out and fills the item only while it is empty, so the nearest
    // det gives the number.
    if (atual->type == XML_ELEMENT_NODE && NomeLocal(atual) == "det" && erro.item.empty()) {
      xmlChar* nItem = xmlGetProp(atual, BAD_CAST "nItem");
      if (nItem) erro.item = reinterpret_cast<const char*>(nItem);
      // xmlGetProp returns a copy that the caller must free.
      xmlFree(nItem);
    }
  }
  erro.caminho = caminho;
}

// The local names of "( {ns}det, {ns}total )" in a content message.
std::vector<std::string> ElementosEsperados(const std::string& mensagem) {
  std::vector<std::string> nomes;
  const std::size_t abre = mensagem.find("Expected is");
  if (abre == std::string::npos) return nomes;
  // Both parentheses are sought from "Expected is" on, because "Missing child element(s)" has a
  // pair of its own earlier in the message.
  const std::size_t inicio = mensagem.find('(', abre), fim = mensagem.find(')', abre);
  if (inicio == std::string::npos || fim == std::string::npos || fim < inicio) return nomes;
  const std::string lista = mensagem.substr(inicio + 1, fim - inicio - 1);
  std::size_t p = 0;
  while (p < lista.size()) {
    std::size_t virgula = lista.find(',', p);
    if (virgula == std::string::npos) virgula = lista.size();
    std::string nome = Apara(lista.substr(p, virgula - p));
    // Drops the namespace: "{ns}det" becomes "det".
    if (const std::size_t chave = nome.rfind('}'); chave != std::string::npos) nome.erase(0, chave + 1);
    if (!nome.empty()) nomes.push_back(nome);
    p = virgula + 1;
  }
  return nomes;
}

// One message of libxml2: the pattern that recognizes it, the Portuguese text that replaces it and
// the kind of problem it stands for.
struct TTraducao {
  std::regex padrao;
  const char* texto;  // with $1... of the pattern's groups
  TErroSchema::TTipo tipo;
};

// libxml2's messages of the problems an NF-e meets, in Portuguese; the
// value refused is always the first group.
const std::vector<TTraducao>& Traducoes() {
  // The order counts, as DescreveProblema takes the first pattern found anywhere in the message:
  // "This element is not expected." alone would also match the longer message that lists the
  // expected fields, so it comes after it. The values use [\s\S] because "." does not match a line
  // break. The list is built once, since compiling the patterns is costly.
  static const std::vector<TTraducao> lista = [] {
    const auto flags = std::regex::ECMAScript | std::regex::optimize;
    return std::vector<TTraducao>{
        {std::regex(R"(\[facet 'pattern'\] The value '([\s\S]*)' is not accepted by the pattern '([\s\S]*)'\.)", flags),
         "valor [$1] fora do formato [$2]", TErroSchema::TTipo::Valor},
        {std::regex(R"(\[facet 'enumeration'\] The value '([\s\S]*)' is not an element of the set \{([\s\S]*)\}\.)",
                    flags),
         "valor [$1] não é um dos aceitos: $2", TErroSchema::TTipo::Valor},
        {std::regex(R"(\[facet 'maxLength'\] The value '([\s\S]*)' has a length of '(\d+)'; this exceeds the allowed maximum length of '(\d+)'\.)",
                    flags),
         "valor [$1] com $2 caracteres, acima do máximo de $3", TErroSchema::TTipo::Valor},
        {std::regex(R"(\[facet 'minLength'\] The value '([\s\S]*)' has a length of '(\d+)'; this underruns the allowed minimum length of '(\d+)'\.)",
                    flags),
         "valor [$1] com $2 caracteres, abaixo do mínimo de $3", TErroSchema::TTipo::Valor},
        {std::regex(R"(\[facet 'length'\] The value '([\s\S]*)' has a length of '(\d+)'; this differs from the allowed length of '(\d+)'\.)",
                    flags),
         "valor [$1] com $2 caracteres, diferente dos $3 exigidos", TErroSchema::TTipo::Valor},
        // libxml2 leaves the value out of its length messages for some types.
        {std::regex(R"(\[facet 'maxLength'\] The value has a length of '(\d+)'; this exceeds the allowed maximum length of '(\d+)'\.)",
                    flags),
         "valor com $1 caracteres, acima do máximo de $2", TErroSchema::TTipo::Valor},
        {std::regex(R"(\[facet 'minLength'\] The value has a length of '(\d+)'; this underruns the allowed minimum length of '(\d+)'\.)",
                    flags),
         "valor com $1 caracteres, abaixo do mínimo de $2", TErroSchema::TTipo::Valor},
        {std::regex(R"(\[facet 'length'\] The value has a length of '(\d+)'; this differs from the allowed length of '(\d+)'\.)",
                    flags),
         "valor com $1 caracteres, diferente dos $2 exigidos", TErroSchema::TTipo::Valor},
        {std::regex(R"('([\s\S]*)' is not a valid value of the (?:local )?(?:atomic|union|list) type(?: '([^']*)')?\.)",
                    flags),
         "valor [$1] inválido para o tipo $2", TErroSchema::TTipo::Valor},
        {std::regex(R"(Missing child element\(s\)\. Expected is(?: one of)? \(\s*([^)]*?)\s*\)\.)", flags),
         "campo obrigatório ausente (esperado: $1)", TErroSchema::TTipo::FaltaFilho},
        {std::regex(R"(This element is not expected\. Expected is(?: one of)? \(\s*([^)]*?)\s*\)\.)", flags),
         "não esperado neste lugar (esperado: $1)", TErroSchema::TTipo::ForaDoLugar},
        {std::regex(R"(This element is not expected\.)", flags), "não esperado neste lugar", TErroSchema::TTipo::ForaDoLugar},
        {std::regex(R"(Element content is not allowed, because the content type is empty\.)", flags),
         "o campo deve estar vazio", TErroSchema::TTipo::Valor},
        {std::regex(R"(The attribute '([^']*)' is required but missing\.)", flags), "falta o atributo $1", TErroSchema::TTipo::FaltaFilho},
    };
  }();
  return lista;
}

// The part of libxml2's message after "Element '...': " (an attribute's
// problem, "Element '...', attribute 'Id': ", adds "@Id" to the path), in
// Portuguese when it has a translation, with its kind and the value it
// names.
void DescreveProblema(const std::string& mensagem, TErroSchema& erro) {
  std::string corpo = Apara(mensagem);
  static const std::regex prefixo(R"(^Element '[^']*'(?:, attribute '([^']*)')?: )");
  std::smatch inicio;
  if (std::regex_search(corpo, inicio, prefixo)) {
    // When the node reported is the attribute itself, the path already ends in "@Id" and gets no
    // second one; when it is the element, "NFe/infNFe" becomes "NFe/infNFe/@Id".
    if (inicio[1].matched && erro.caminho.find("@") == std::string::npos)
      erro.caminho += "/@" + inicio[1].str();
    corpo = inicio.suffix();
  }
  for (const TTraducao& traducao : Traducoes()) {
    std::smatch partes;
    if (!std::regex_search(corpo, partes, traducao.padrao)) continue;
    // Only texts starting this way have the refused value as their first group; in "valor com $1
    // caracteres" that group is a length, so `valor` is left alone. For value '123' of length '3'
    // with a maximum of '2', the message is "valor [123] com 3 caracteres, acima do máximo de 2"
    // and `valor` is "123".
    if (std::string_view(traducao.texto).starts_with("valor [$1]")) erro.valor = partes[1];
    erro.tipo = traducao.tipo;
    erro.mensagem = Apara(TrocaSemCaixa(partes.format(traducao.texto), std::string("{") + kNamespaceNfe + "}", ""));
    return;
  }
  // No pattern matched: the kind keeps its default and the message gets only the phrase
  // replacements.
  erro.mensagem = TraduzMensagemValidacao(corpo);
}

// The callback libxml2 calls for each problem; `dados` is the list that ValidaPorSchema registered
// with it.
void RecebeErro(void* dados, xmlErrorPtr erro) {
  if (!erro || !erro->message) return;
  auto& erros = *static_cast<std::vector<TErroSchema>*>(dados);
  TErroSchema encontrado;
  // The path comes first, because DescreveProblema may append the attribute to it.
  CaminhoDoNo(static_cast<const xmlNode*>(erro->node), encontrado);
  DescreveProblema(erro->message, encontrado);
  // The names are taken from the original message, as the translated one no longer has the
  // "Expected is" they are found by. A missing attribute has no such list and leaves it empty.
  if (encontrado.tipo == TErroSchema::TTipo::FaltaFilho || encontrado.tipo == TErroSchema::TTipo::ForaDoLugar)
    encontrado.esperados = ElementosEsperados(erro->message);
  // The element standing where another was due, by its name.
  if (encontrado.tipo == TErroSchema::TTipo::ForaDoLugar)
    encontrado.mensagem = "campo " + NomeLocal(static_cast<const xmlNode*>(erro->node)) + " " + encontrado.mensagem;
  erros.push_back(std::move(encontrado));
}

// Takes the errors of schema compilation and drops them, keeping libxml2 from printing them
// itself; the caller gets `motivo` instead.
void DescartaErro(void*, xmlErrorPtr) {}

using LiberaSchema = TLiberaCom<xmlSchemaFree>;
using LiberaContextoSchema = TLiberaCom<xmlSchemaFreeParserCtxt>;
using LiberaValidacao = TLiberaCom<xmlSchemaFreeValidCtxt>;

// The compiled schemas of this run, by file. They are kept until the
// process ends: an NF-e schema takes far longer to compile than a document
// to validate.
std::map<std::string, xmlSchema*>& SchemasCompilados() {
  // Allocated and never deleted, so no destructor runs at exit and a schema handed out stays valid
  // until the process ends.
  static auto* compilados = new std::map<std::string, xmlSchema*>;
  return *compilados;
}

// Returns a schema owned by the cache, which callers must not free, or null with `motivo` filled.
xmlSchema* SchemaCompilado(const std::string& arquivo, std::string& motivo) {
  auto& compilados = SchemasCompilados();
  // The key is the path exactly as given, and a hit does not look at the disk: a file changed
  // after its first use is not compiled again in this process.
  if (const auto achado = compilados.find(arquivo); achado != compilados.end()) return achado->second;
  std::error_code erro;
  if (!fs::is_regular_file(arquivo, erro)) {
    motivo = "schema não encontrado: [" + arquivo + "]";
    return nullptr;
  }
  // Lives until the function returns, on failures too, so the includes and imports met by
  // xmlSchemaParse must lie in the schema's folder or below it.
  TCarregadorRestrito carregador(fs::absolute(arquivo).parent_path().string());
  std::unique_ptr<xmlSchemaParserCtxt, LiberaContextoSchema> leitor(xmlSchemaNewParserCtxt(arquivo.c_str()));
  if (!leitor) {
    motivo = "schema não pôde ser lido: [" + arquivo + "]";
    return nullptr;
  }
  xmlSchemaSetParserStructuredErrors(leitor.get(), DescartaErro, nullptr);
  xmlSchema* schema = xmlSchemaParse(leitor.get());
  if (!schema) {
    motivo = "schema inválido ou incompleto: [" + arquivo + "]";
    return nullptr;
  }
  // Only a compiled schema is kept; after a failure the next call tries again.
  compilados.emplace(arquivo, schema);
  return schema;
}

}  // namespace

// Only one may live at a time: a second would save CarregadorLocal as the previous loader, which
// would then call itself without end.
TCarregadorRestrito::TCarregadorRestrito(const std::string& pasta) {
  std::error_code erro;
  const fs::path real = fs::weakly_canonical(pasta, erro);
  // The closing "/" makes the prefix test stop at a whole folder name: "/dados/xsd/" does not
  // admit "/dados/xsd2/a.xsd".
  pastaPermitida = (erro ? fs::path(pasta) : real).string() + "/";
  carregadorAnterior = xmlGetExternalEntityLoader();
  xmlSetExternalEntityLoader(CarregadorLocal);
}

TCarregadorRestrito::~TCarregadorRestrito() {
  xmlSetExternalEntityLoader(carregadorAnterior);
  pastaPermitida.clear();
}

// Replaces known phrases one by one and leaves the rest of the message as it came, so a text it
// does not know remains readable: "Element 'qCom': ..." becomes "Falha no campo 'qCom': ...".
std::string TraduzMensagemValidacao(const std::string& razao) {
  std::string texto = Apara(razao);
  texto = TrocaSemCaixa(texto, std::string("{") + kNamespaceNfe + "}", "");
  texto = TrocaSemCaixa(texto, "Violates maxlength constraint of", "Viola o tamanho máximo de");
  texto = TrocaSemCaixa(texto, "The element", "Falha no campo");
  texto = TrocaSemCaixa(texto, "with value", "com valor");
  // The same phrases in libxml2's own wording.
  texto = TrocaSemCaixa(texto, "this exceeds the allowed maximum length of", "Viola o tamanho máximo de");
  texto = TrocaSemCaixa(texto, "Element '", "Falha no campo '");
  return texto;
}

// Three outcomes: `schemaLido` false with `motivo` when there is no schema to check by,
// `schemaLido` true with `erros` empty for a valid document, and `schemaLido` true with the
// problems found otherwise.
TValidacaoSchema ValidaPorSchema(const std::string& arquivoXsd, xmlDoc* documento) {
  TValidacaoSchema validacao;
  xmlSchema* schema = SchemaCompilado(arquivoXsd, validacao.motivo);
  if (!schema) return validacao;
  validacao.schemaLido = true;
  std::unique_ptr<xmlSchemaValidCtxt, LiberaValidacao> contexto(xmlSchemaNewValidCtxt(schema));
  if (!contexto) throw std::bad_alloc();
  // RecebeErro writes straight into `validacao.erros` while xmlSchemaValidateDoc runs, so the list
  // must exist before that call and outlive it.
  xmlSchemaSetValidStructuredErrors(contexto.get(), RecebeErro, &validacao.erros);
  const int resultado = xmlSchemaValidateDoc(contexto.get(), documento);
  // Validation can fail without reporting a problem, by an internal error for instance; the
  // generic entry keeps an empty list from being read as a valid document.
  if (resultado != 0 && validacao.erros.empty())
    validacao.erros.push_back({.mensagem = "documento inválido (" + std::to_string(resultado) + ")"});
  return validacao;
}
