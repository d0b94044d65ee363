/*
 * Validates an XML document against an XSD and answers with text, where empty means valid.
 * ValidaNfe joins the schema's path and goes through TNFeUtil::ValidaXML, which turns the text of
 * ValidaArquivo into a result. ValidaArquivo loads the schema, reads the document, validates it
 * and then saves a UTF-8 copy under "Work/", whether or not the document was valid. A standard
 * exception in one of these stages becomes text that ends with the stage it happened in.
 */
#include "monitor/NFeUtil.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>

#include <filesystem>
#include <memory>
#include <cstdio>
#include <random>
#include <stdexcept>

#include "desktop/uClock.h"
#include "foundation/texto/uApara.h"
#include "foundation/texto/uArquivoSeguro.h"
#include "foundation/texto/uDataHora.h"
#include "foundation/texto/uLiberaCom.h"
#include "foundation/texto/uPastaPrograma.h"
#include "foundation/xml/uValidacaoSchema.h"
#include "monitor/interno/uLeituraXml.h"

namespace fs = std::filesystem;

namespace {

using LiberaSchema = TLiberaCom<xmlSchemaFree>;
using LiberaContextoSchema = TLiberaCom<xmlSchemaFreeParserCtxt>;
using LiberaValidacao = TLiberaCom<xmlSchemaFreeValidCtxt>;

// A failure of one stage, carrying the stage's text.
class EEtapaValidacao : public std::runtime_error {
 public:
  EEtapaValidacao(const std::string& mensagem, std::string etapa)
      : std::runtime_error(mensagem), etapa_(std::move(etapa)) {}
  const std::string& Etapa() const { return etapa_; }

 private:
  std::string etapa_;
};

std::unique_ptr<xmlSchema, LiberaSchema> LeSchema(const std::string& pathXsd) {
  const std::string etapa = "- Path do Schema: [" + pathXsd + "] não encontrado.";
  // Tested apart so that a missing file gets its own message instead of a parser failure.
  if (!fs::is_regular_file(pathXsd)) throw EEtapaValidacao("Arquivo do schema inexistente", etapa);
  // Declared before the context, which keeps a pointer to it, so that it is destroyed after the
  // context.
  TPrimeiroErro erro;
  std::unique_ptr<xmlSchemaParserCtxt, LiberaContextoSchema> contexto(xmlSchemaNewParserCtxt(pathXsd.c_str()));
  if (!contexto) throw EEtapaValidacao("Schema não pôde ser lido", etapa);
  xmlSchemaSetParserStructuredErrors(contexto.get(), RecebeErroEstruturado, &erro);
  std::unique_ptr<xmlSchema, LiberaSchema> schema(xmlSchemaParse(contexto.get()));
  if (!schema) throw EEtapaValidacao(Apara(erro.mensagem.empty() ? "Schema inválido" : erro.mensagem), etapa);
  return schema;
}

std::string NomeCopia(const Clock& relogio) {
  // Seeded once and kept between calls, so each call continues the same sequence.
  static std::mt19937 sorteio{std::random_device{}()};
  std::uniform_int_distribution<int> numero(0, 699);
  const std::string pasta = PastaPrograma() + "Work/";
  const std::string prefixo = FormatDateTime("yyyymmddhhnnss", relogio.Agora());
  std::string nome;
  // A copy of the same second is never overwritten.
  for (int tentativa = 0; tentativa < 700; ++tentativa) {
    // Room for three digits and the closing null: the draw stops at 699, and 42 is written as
    // "042", which keeps the names equally long.
    char digitos[4];
    std::snprintf(digitos, sizeof digitos, "%03d", numero(sorteio));
    nome = pasta + prefixo + digitos + ".xml";
    if (!fs::exists(nome)) break;
  }
  return nome;
}

}  // namespace

std::string ValidaArquivo(const std::string& arquivo, const std::string& pathXsd, const Clock& relogio) {
  // Updated ahead of each stage, since the handlers below append it to the error. It is still
  // empty while the loader is set up.
  std::string etapa;
  try {
    // Lives until the end of the try block, so it is in place while both the schema and the
    // document are read.
    TCarregadorRestrito carregador(fs::absolute(pathXsd).parent_path().string());
    etapa = "- Path do Schema: [" + pathXsd + "] não encontrado.";
    const auto schema = LeSchema(pathXsd);

    etapa = "- Ao validar o XML.";
    TPrimeiroErro erroLeitura;
    const TDocumentoXml documento = LeDocumentoXml(arquivo, erroLeitura);
    if (!documento) throw std::runtime_error(Apara(erroLeitura.mensagem));
    TPrimeiroErro erroValidacao;
    std::unique_ptr<xmlSchemaValidCtxt, LiberaValidacao> validacao(xmlSchemaNewValidCtxt(schema.get()));
    if (!validacao) throw std::bad_alloc();
    xmlSchemaSetValidStructuredErrors(validacao.get(), RecebeErroEstruturado, &erroValidacao);
    const int resultado = xmlSchemaValidateDoc(validacao.get(), documento.get());
    std::string mensagem = TraduzMensagemValidacao(erroValidacao.mensagem);
    // A non-zero result is a failure even when no error text arrived. Without this line the empty
    // message would read as valid; a result of -1 gives "Documento inválido (-1)".
    if (resultado != 0 && mensagem.empty()) mensagem = "Documento inválido (" + std::to_string(resultado) + ")";
    if (!mensagem.empty()) mensagem = "Erro de validação do XML:\r\n" + mensagem;

    // From here on a failure to save is returned in place of the validation's message, so even a
    // valid document then gives a non-empty text.
    const std::string copia = NomeCopia(relogio);
    etapa = "- Ao salvar o arquivo temporário: [" + copia + "].";
    fs::create_directories(fs::path(copia).parent_path());
    xmlChar* bytes = nullptr;
    int tamanho = 0;
    xmlDocDumpMemoryEnc(documento.get(), &bytes, &tamanho, "UTF-8");
    if (!bytes) throw std::runtime_error("Arquivo não pôde ser gravado");
    // Copied by length and released before the file is created, so that an exception from Cria
    // leaves no libxml2 buffer behind.
    const std::string conteudo(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(tamanho));
    xmlFree(bytes);
    TPastaSegura(fs::path(copia).parent_path()).Cria(fs::path(copia).filename(), conteudo);
    return mensagem;
  } catch (const EEtapaValidacao& falha) {
    // This handler has to precede the one for std::exception, a base of EEtapaValidacao, which
    // would otherwise catch the failure and ignore the stage it carries.
    etapa = falha.Etapa();
    return "Erro de validação do XML:\r\n - Verifique os arquivos msxml6.dll e msxml6r.dll\r\n - " +
           std::string(falha.what()) + etapa;
  } catch (const std::exception& falha) {
    return "Erro de validação do XML:\r\n - Verifique os arquivos msxml6.dll e msxml6r.dll\r\n - " +
           std::string(falha.what()) + etapa;
  }
}

TResultadoOperacao TNFeUtil::ValidaXML(const std::string& pathSchema, const std::string& xml) {
  std::string mensagem = ValidaArquivo(xml, pathSchema, relogio_);
  // The members are initialised in the order written, so the message is tested for emptiness
  // before it is moved away.
  return {.sucesso = mensagem.empty(), .xMotivo = std::move(mensagem)};
}

std::string ValidaNfe(const std::string& caminhoSchema, const std::string& schema, const std::string& anfe,
                      const Clock& relogio) {
  // ValidaArquivo already turns standard exceptions into text; this catch covers what is thrown
  // around it, such as while the path is joined. Only the text is returned, so the caller
  // recognises success by its being empty.
  try {
    TNFeUtil util(relogio);
    return util.ValidaXML(caminhoSchema + "/" + schema, anfe).xMotivo;
  } catch (const std::exception& erro) {
    return std::string("Erro ao validar Nfe ") + erro.what();
  }
}
