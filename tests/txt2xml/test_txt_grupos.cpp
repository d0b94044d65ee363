// The repeatable groups of the NF-e as the emission's readers fill them:
// the table of each layout holds every group its schema lets repeat, with
// the schema's maximum; every record that adds to the NF-e each time it
// repeats adds to a group of the table; and the reader refuses a group one
// beyond its maximum, naming it. A group added to a reader without its row
// in the table fails here.

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>

#include "TestSupport.h"
#include "TxtTeste.h"
#include "foundation/txt/uGruposRepetidos.h"
#include "foundation/txt/uTezmoNFeLayouts.h"

using namespace tezmo::test;

namespace {

struct TLeiaute {
  const char* nome;
  const TLayoutTxt& (*lista)();
  const char* schema;
  std::string (*venda)();
  // The size of the auxiliary document the reader fills from `texto`, and
  // the reader's failure ("" when it read every line).
  std::pair<std::size_t, std::string> (*le)(const std::string& texto);
};

template <class Processo, class Monta, class Auxiliar>
std::pair<std::size_t, std::string> Le(const std::string& texto, Monta monta, Auxiliar auxiliar) {
  Processo processo;
  processo.SetMensagem(Linhas(texto));
  const TResultadoOperacao resultado = (processo.*monta)();
  return {(processo.*auxiliar)().GetXML().size(), resultado.sucesso ? "" : resultado.xMotivo};
}

const TLeiaute kLeiautes[] = {
    {"4.00", QzevTxtEnvio400, "leiauteNFe_v4.00.xsd", [] { return FixtureTxt400("venda-normal.txt"); },
     [](const std::string& texto) {
       return Le<TProcessaTXT400>(texto, &TProcessaTXT400::MontaXml400, &TProcessaTXT400::oNfeAux400);
     }},
    {"3.10", QzevTxtEnvio, "leiauteNFe_v3.10.xsd", [] { return FixtureTxt310("venda-st.txt"); },
     [](const std::string& texto) {
       return Le<TProcessaTXT310>(texto, &TProcessaTXT310::MontaXml310, &TProcessaTXT310::oNfeAux);
     }},
};

std::string Registro(const TLayoutTxt& lista, const std::string& registro) {
  for (const std::string& entrada : lista)
    if (entrada.rfind("Reg=" + registro + ";", 0) == 0) {
      std::string linha = registro;
      for (char c : entrada.substr(4 + registro.size()))
        if (c == ';') linha += ";1";
      return linha + ";1";
    }
  return registro;
}

// The records of the layout that are not the request's frame.
std::vector<std::string> RegistrosDoLeiaute(const TLayoutTxt& lista) {
  std::vector<std::string> registros;
  for (const std::string& entrada : lista) {
    const std::string id = entrada.substr(4, entrada.find(';') - 4);
    if (id != "0000" && id != "1000" && id != "2000" && id.size() == 4) registros.push_back(id);
  }
  return registros;
}

// The sale with one line of every record, in the layout's order, before its
// last records (10100 and after), so each child record finds its holder.
std::string ComTodosOsRegistros(const TLeiaute& leiaute, const std::string& repetido = "", int vezes = 1) {
  std::string texto = leiaute.venda();
  const std::size_t fim = texto.find("\n10100;");
  std::string meio;
  for (const std::string& id : RegistrosDoLeiaute(leiaute.lista())) {
    const int copias = id == repetido ? vezes : 1;
    for (int i = 0; i < copias; ++i) meio += Registro(leiaute.lista(), id) + "\n";
  }
  return texto.substr(0, fim + 1) + meio + texto.substr(fim + 1);
}

// What the schema lets repeat below infNFe: its elements with a maxOccurs
// other than 1 (the lot's NFe and protNFe are not infNFe's).
std::map<std::string, int> RepetidosDoSchema(const std::string& arquivo) {
  const std::string schema = LeArquivo(PastaSchemas() + "/" + arquivo);
  std::map<std::string, int> repetidos;
  const std::regex elemento(R"re(<xs:element name="(\w+)"[^>]*maxOccurs="(\w+)")re");
  for (auto m = std::sregex_iterator(schema.begin(), schema.end(), elemento); m != std::sregex_iterator(); ++m) {
    const std::string nome = (*m)[1], maximo = (*m)[2];
    if (maximo == "1" || nome == "NFe" || nome == "protNFe") continue;
    repetidos[nome] = maximo == "unbounded" ? -1 : std::stoi(maximo);
  }
  return repetidos;
}

TEST(GruposRepetidos, EachLayoutsTableHoldsEveryGroupItsSchemaLetsRepeatWithItsMaximum) {
  for (const TLeiaute& leiaute : kLeiautes) {
    SCOPED_TRACE(leiaute.nome);
    std::map<std::string, int> tabela;
    for (const TGrupoRepetido& grupo : GruposRepetidosDoLayout(leiaute.lista())) {
      EXPECT_TRUE(tabela.emplace(std::string(grupo.grupo), grupo.maximo).second) << grupo.grupo;
      EXPECT_GT(grupo.menorTamanho, 0u);
      EXPECT_EQ(MaximoDoGrupo(leiaute.lista(), grupo.grupo), grupo.maximo);
    }
    EXPECT_EQ(tabela, RepetidosDoSchema(leiaute.schema));
  }
  EXPECT_TRUE(GruposRepetidosDoLayout(QzevTxtEvento400()).empty());
}

// Each record is repeated in a request that holds every record once: the
// reader's document grows with the copies exactly when the record adds to
// a group of the table.
TEST(GruposRepetidos, EveryRecordThatAddsToTheNfeWhenRepeatedAddsToAGroupOfTheTable) {
  const PastaProgramaTemporaria programa;  // the reader logs
  for (const TLeiaute& leiaute : kLeiautes) {
    SCOPED_TRACE(leiaute.nome);
    std::set<std::string> daTabela;
    for (const TGrupoRepetido& grupo : GruposRepetidosDoLayout(leiaute.lista()))
      for (std::string_view registro : grupo.registros) daTabela.emplace(registro);
    const auto [base, falhaBase] = leiaute.le(ComTodosOsRegistros(leiaute));
    ASSERT_EQ(falhaBase, "");
    for (const std::string& id : RegistrosDoLeiaute(leiaute.lista())) {
      SCOPED_TRACE(id);
      const auto [repetido, falha] = leiaute.le(ComTodosOsRegistros(leiaute, id, 4));
      ASSERT_EQ(falha, "");
      EXPECT_EQ(repetido > base, daTabela.count(id) == 1)
          << "document of " << base << " bytes, " << repetido << " with the record four times";
    }
  }
}

// One beyond the maximum in one holder is refused by the reader, naming the
// group; the maximum itself is read. The product's NVE codes travel in one
// field.
TEST(GruposRepetidos, TheReaderRefusesAGroupOneBeyondItsMaximum) {
  const PastaProgramaTemporaria programa;
  for (const TLeiaute& leiaute : kLeiautes) {
    for (const TGrupoRepetido& grupo : GruposRepetidosDoLayout(leiaute.lista())) {
      if (grupo.registros.empty()) continue;
      SCOPED_TRACE(std::string(leiaute.nome) + " " + std::string(grupo.grupo));
      const auto com = [&](int vezes) {
        if (!grupo.campo.empty()) {
          std::string codigos = "AA0001";
          for (int i = 1; i < vezes; ++i) codigos += "##AA0001";
          std::string texto = leiaute.venda();
          const std::size_t item = texto.find("\n3000;") + 1;
          const std::size_t campo = static_cast<std::size_t>(leiaute.lista().PosicaoCampo("3000", "NVE"));
          std::size_t inicio = item;
          for (std::size_t i = 0; i < campo; ++i) inicio = texto.find(';', inicio) + 1;
          return texto.insert(inicio, codigos);
        }
        return ComTodosOsRegistros(leiaute, std::string(grupo.registros.front()), vezes);
      };
      const std::string alem = "grupo [" + std::string(grupo.grupo) + "] com mais ocorrências que o limite de [" +
                               std::to_string(grupo.maximo) + "] do schema";
      // What the request holds of the group besides the copies: the sale's
      // own lines of a group the NF-e holds once, and one line of each of
      // the group's other records.
      int jaHa = static_cast<int>(grupo.registros.size()) - 1;
      if (grupo.abremGrupoPai.empty())
        for (const std::string& linha : Linhas(leiaute.venda()))
          for (std::string_view registro : grupo.registros) jaHa += linha.rfind(std::string(registro) + ";", 0) == 0;
      if (!grupo.campo.empty()) jaHa = 0;
      const auto alemDoMaximo = leiaute.le(com(grupo.maximo - jaHa + 1)).second;
      EXPECT_NE(alemDoMaximo.find(alem), std::string::npos) << alemDoMaximo;
      EXPECT_EQ(leiaute.le(com(grupo.maximo - jaHa)).second, "");
    }
  }
}

}  // namespace
