// The web-service sets a new installation gets, as the configuration program
// writes them at its first start, against SEFAZ's published addresses
// (../shared/sefaz-endpoints beside the source tree); and the states screen
// showing them.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <QHeaderView>
#include <QImage>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "ConfigTeste.h"
#include "config/uSovekWebserviceUF.h"

using namespace tezmo::test;

namespace {

// Compares what start-up writes in QZEV_WEBSERVICE and QZEV_ESTADOS with the published address
// files, then checks how the states screen presents it. The published files name an authoriser by
// its letters and the tables by a number, so kCodigos is the bridge that every comparison crosses.
// The XML helpers feed the address test and Json feeds the test of the states. Each test calls
// Inicia first, because the rows exist only after the program has started on the temporary
// installation.
std::string PastaEnderecos() { return PastaFontes() + "/../shared/sefaz-endpoints"; }

// The stable codes of the sets, as the operator's guide lists them.
const std::map<std::string, std::string> kCodigos = {
    {"RO", "11"}, {"AC", "12"}, {"AM", "13"}, {"RR", "14"}, {"PA", "15"}, {"AP", "16"}, {"TO", "17"},
    {"MA", "21"}, {"PI", "22"}, {"CE", "23"}, {"RN", "24"}, {"PB", "25"}, {"PE", "26"}, {"AL", "27"},
    {"SE", "28"}, {"BA", "29"}, {"MG", "31"}, {"ES", "32"}, {"RJ", "33"}, {"SP", "35"}, {"PR", "41"},
    {"SC", "42"}, {"RS", "43"}, {"MS", "50"}, {"MT", "51"}, {"GO", "52"}, {"DF", "53"}, {"AN", "91"},
    {"SVRS", "92"}, {"SVAN", "93"}, {"SVCAN", "94"}, {"SVCRS", "95"}};
// An authoriser left out of this map is expected to have type "0": SP has no entry and must read
// "0", while SVRS must read "1".
const std::map<std::string, std::string> kTipos = {{"AN", "2"}, {"SVRS", "1"}, {"SVAN", "1"}, {"SVCAN", "6"},
                                                   {"SVCRS", "7"}};

// Service element of the published file -> column of QZEV_WEBSERVICE.
const std::map<std::string, std::string> kColunas = {
    {"NfeConsultaCadastro", "NFECONSULTACADASTRO"}, {"RecepcaoEvento", "RECEPCAOEVENTO"},
    {"NfeDownloadNF", "NFEDOWNLOADNF"},             {"NfeConsultaDest", "NFECONSULTADEST"},
    {"NfeInutilizacao", "NFEINUTILIZACAO"},         {"NfeConsultaProtocolo", "NFECONSULTAPROTOCOLO"},
    {"NfeStatusServico", "NFESTATUSSERVICO"},       {"NfeAutorizacao", "NFEAUTORIZACAO"},
    {"NfeRetAutorizacao", "NFERETAUTORIZACAO"},     {"NfeDistribuicaoDFe", "NFEDISTRIBUICAODFE"}};

// libxml hands over an allocated copy of the text, so it is copied into the string and then
// released with xmlFree. Text made only of blanks comes out empty, since the first erase already
// removes all of it.
std::string Texto(xmlNode* no) {
  xmlChar* conteudo = xmlNodeGetContent(no);
  std::string texto = conteudo ? reinterpret_cast<const char*>(conteudo) : "";
  xmlFree(conteudo);
  texto.erase(0, texto.find_first_not_of(" \t\r\n"));
  texto.erase(texto.find_last_not_of(" \t\r\n") + 1);
  return texto;
}

// The null check is needed because xmlGetProp returns null for an absent attribute, and a
// std::string cannot be built from null. The copy it returns belongs to the caller and is freed
// here.
std::string Atributo(xmlNode* no, const char* nome) {
  xmlChar* valor = xmlGetProp(no, reinterpret_cast<const xmlChar*>(nome));
  std::string texto = valor ? reinterpret_cast<const char*>(valor) : "";
  xmlFree(valor);
  return texto;
}

// Looks only at direct children and returns the first match, or null when there is none. The
// parent itself must not be null.
xmlNode* Filho(xmlNode* pai, const std::string& nome) {
  for (xmlNode* no = pai->children; no; no = no->next)
    if (no->type == XML_ELEMENT_NODE && nome == reinterpret_cast<const char*>(no->name)) return no;
  return nullptr;
}

// Gives only the "55" section, copied out before the parsed document is destroyed. A file that
// cannot be opened makes parse throw, which fails the test.
nlohmann::json Json(const std::string& arquivo) {
  std::ifstream entrada(PastaEnderecos() + "/" + arquivo);
  return nlohmann::json::parse(entrada)["55"];
}

// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class DadosSefazTeste : public TelaConfigTeste {};

}  // namespace

// For each authoriser this compares the type and then, for two environments and ten services, an
// address column and its _VER column: 40 values a set.
TEST_F(DadosSefazTeste, EveryAuthorisersAddressesAndVersionsAreThePublishedOnes) {
  Inicia();
  xmlDoc* documento = xmlReadFile((PastaEnderecos() + "/wsnfe_4.00_mod55.xml").c_str(), nullptr, XML_PARSE_NONET);
  ASSERT_NE(documento, nullptr) << PastaEnderecos();
  int autorizadores = 0;
  for (xmlNode* uf = xmlDocGetRootElement(documento)->children; uf; uf = uf->next) {
    // Line breaks between elements are text nodes in the same sibling list and have to be passed
    // over.
    if (uf->type != XML_ELEMENT_NODE) continue;
    const std::string sigla = Texto(Filho(uf, "sigla"));
    SCOPED_TRACE(sigla);
    ASSERT_TRUE(kCodigos.count(sigla));
    const std::string onde = " from QZEV_WEBSERVICE where COD_WEBSERVICE = " + kCodigos.at(sigla);
    EXPECT_EQ(instalacao.Valor("select TIPO_AUTORIZADOR" + onde), kTipos.count(sigla) ? kTipos.at(sigla) : "0");
    ++autorizadores;
    for (const auto& [elemento, prefixo] :
         {std::pair<std::string, std::string>{"producao", "PRO_"}, {"homologacao", "HOM_"}}) {
      xmlNode* ambiente = Filho(uf, elemento);
      ASSERT_NE(ambiente, nullptr);
      for (const auto& [servico, coluna] : kColunas) {
        SCOPED_TRACE(prefixo + coluna);
        xmlNode* no = Filho(ambiente, servico);
        const std::string endereco = no ? Texto(no) : "";
        // An address that comes out empty must be a null column, which Valor reports as <nulo>.
        EXPECT_EQ(instalacao.Valor("select " + prefixo + coluna + onde), endereco.empty() ? "<nulo>" : endereco);
        // The event service's column holds the version of the road its
        // address names (4.00 for NFeRecepcaoEvento4), not the events' own
        // layout that the list gives; the others the list's version.
        std::string versao = "<nulo>";
        if (!endereco.empty())
          versao = servico == "RecepcaoEvento" && Atributo(no, "operation") == "NFeRecepcaoEvento4"
                       ? "4.00"
                       : Atributo(no, "version");
        EXPECT_EQ(instalacao.Valor("select " + prefixo + coluna + "_VER" + onde), versao);
      }
    }
  }
  xmlFreeDoc(documento);
  // Without this count a list with no elements would pass, as the loop would compare nothing.
  EXPECT_EQ(autorizadores, 15);
  EXPECT_EQ(instalacao.Valor("select count(*) from QZEV_WEBSERVICE"), "15") << "one set per authoriser, no other";
}

// One file gives each state's authoriser and the other its contingency set. If SP maps to SP and
// SVCAN, the expected text is "35 35 94 91 91".
TEST_F(DadosSefazTeste, EveryStateUsesItsAuthoriserItsContingencyAndTheNationalEnvironment) {
  Inicia();
  const nlohmann::json autorizadores = Json("autorizadores.json");
  const nlohmann::json contingencia = Json("contingencia-svc.json");
  int estados = 0;
  for (const auto& [sigla, svc] : contingencia.items()) {
    SCOPED_TRACE(sigla);
    const std::string autorizador = kCodigos.at(autorizadores.at(sigla).get<std::string>());
    // In SQL, joining with a null gives null, so one unfilled column is enough to fail the whole
    // comparison.
    EXPECT_EQ(instalacao.Valor("select WS_AUTORIZACAO || ' ' || WS_EVENTO_UF || ' ' || WS_SVC || ' ' || WS_EVENTOS"
                               " || ' ' || WS_EPEC from QZEV_ESTADOS where COD_UF = " + kCodigos.at(sigla)),
              autorizador + " " + autorizador + " " + kCodigos.at(svc.get<std::string>()) + " 91 91");
    ++estados;
  }
  EXPECT_EQ(estados, 27);
  EXPECT_EQ(instalacao.Valor("select count(*) from QZEV_ESTADOS"), "27");
}

// The states screen names each state's sets and centres its code.
TEST_F(DadosSefazTeste, TheStatesScreenShowsTheSetsByNameAndTheCodeCentred) {
  Inicia();
  janela->Botao(TfrmSovekMenu::btnEstados).click();
  QApplication::processEvents();
  QTableView& grade = *janela->frmSovekWebserviceUF()->findChild<QTableView*>();
  const QAbstractItemModel& modelo = *grade.model();
  int sp = -1;
  for (int linha = 0; linha < modelo.rowCount(); ++linha)
    if (modelo.index(linha, 0).data().toString() == "35") sp = linha;
  ASSERT_GE(sp, 0);
  // The model holds the code of a set; its name appears only in the text the column's delegate
  // produces, so the cell is read through the delegate.
  const auto texto = [&](int coluna) {
    const QModelIndex indice = modelo.index(sp, coluna);
    return qobject_cast<QStyledItemDelegate*>(grade.itemDelegateForIndex(indice))
        ->displayText(indice.data(), QLocale())
        .toStdString();
  };
  EXPECT_EQ(texto(2), "SEFAZ SP");
  EXPECT_EQ(texto(6), "SVC-AN - Contingência AN");
  EXPECT_EQ(texto(4), "AN - Ambiente Nacional");

  // The dark pixels of the code of a row not selected lie as far from the
  // cell's left edge as from its right one.
  grade.scrollTo(modelo.index(sp, 0));
  // Lets the scroll take effect before the cell's position is read and the viewport is grabbed.
  QApplication::processEvents();
  const QRect celula = grade.visualRect(modelo.index(sp, 0));
  const QImage imagem = grade.viewport()->grab().toImage();
  // The two bounds start crossed, each at the opposite edge, so the first dark pixel moves both.
  // If none is found they stay crossed and the ASSERT_LT below fails.
  int esquerda = celula.right(), direita = celula.left();
  // The outermost pixels of the cell are left out, where a grid line could be taken for text.
  for (int x = celula.left() + 1; x < celula.right(); ++x)
    for (int y = celula.top() + 1; y < celula.bottom(); ++y)
      if (qGray(imagem.pixel(x, y)) < 128) {
        esquerda = std::min(esquerda, x);
        direita = std::max(direita, x);
      }
  ASSERT_LT(esquerda, direita) << "no text drawn in the cell";
  // With a cell from 0 to 60 and text from 24 to 37, the margins are 24 and 23: a difference of 1,
  // within the 3 pixels allowed.
  EXPECT_LE(std::abs((esquerda - celula.left()) - (celula.right() - direita)), 3);
}
