// The TXT layout lists: their exact contents, the rules every entry follows,
// the look-ups the request readers rely on, and that each is built once.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/txt/uTezmoNFeLayouts.h"

namespace {

// One row per layout list. It holds the function that returns the list, not the list itself, so
// the tests decide when and from which thread the call is made.
struct TLista {
  const char* nome;
  const TLayoutTxt& (*lista)();
  // Expected number of entries, the closing 10501 record included.
  size_t entradas;
};

// Nine lists, then the same nine names with the suffix 400. The count, entry form and sharing
// tests loop over this table, so a new list gets those three checks by adding a row here; the
// tests of exact contents need their own rows.
const TLista kListas[] = {
    {"QzevTxtEnvio", QzevTxtEnvio, 102},
    {"QzevTxtEvento", QzevTxtEvento, 5},
    {"QzevTxtCancelamento", QzevTxtCancelamento, 4},
    {"QzevTxtCanInu", QzevTxtCanInu, 2},
    {"QzevTxtConsulta", QzevTxtConsulta, 4},
    {"QzevTxtConDest", QzevTxtConDest, 3},
    {"QzevTxtImpressao", QzevTxtImpressao, 3},
    {"QzevTxtInutilizacao", QzevTxtInutilizacao, 4},
    {"QzevTxtDownload", QzevTxtDownload, 4},
    {"QzevTxtEnvio400", QzevTxtEnvio400, 109},
    {"QzevTxtEvento400", QzevTxtEvento400, 14},
    {"QzevTxtCancelamento400", QzevTxtCancelamento400, 4},
    {"QzevTxtCanInu400", QzevTxtCanInu400, 2},
    {"QzevTxtConsulta400", QzevTxtConsulta400, 4},
    {"QzevTxtConDest400", QzevTxtConDest400, 3},
    {"QzevTxtImpressao400", QzevTxtImpressao400, 3},
    {"QzevTxtInutilizacao400", QzevTxtInutilizacao400, 4},
    {"QzevTxtDownload400", QzevTxtDownload400, 4},
};

// The elements of an entry: "Reg=id" and the names (a final ";" adds none).
std::vector<std::string> Divide(const std::string& entrada) {
  // An empty piece in the middle is kept: "a;;b" gives "a", "" and "b". The entry form test
  // depends on this to notice a doubled ";".
  std::vector<std::string> partes;
  std::istringstream texto(entrada);
  for (std::string parte; std::getline(texto, parte, ';');) partes.push_back(parte);
  return partes;
}

// Takes the first element, such as "Reg=2100", and drops its four-character prefix to leave
// "2100". An element shorter than four characters makes substr throw, which fails the running
// test.
std::string IdDe(const std::string& entrada) { return SeparaCampos(entrada, 1, ';').substr(4); }

// "id;f2;f3;...;fN": the value of field k tells its position.
std::string LinhaNumerada(const std::string& id, int campos) {
  std::string linha = id;
  // Counting starts at 2 because the id itself is field 1, and campos includes it: id 2180 with 4
  // fields gives "2180;f2;f3;f4".
  for (int k = 2; k <= campos; ++k) linha += ";f" + std::to_string(k);
  return linha;
}

// Returns the first entry with this id, or nullptr when there is none. The pointer leads into the
// list passed in, so it is usable only while that list lives. Where an id occurs twice, as 2000
// does in QzevTxtEvento400, the later entry is not reachable this way.
const std::string* EntradaDe(const TLayoutTxt& lista, const std::string& id) {
  for (const auto& e : lista)
    if (IdDe(e) == id) return &e;
  return nullptr;
}

}  // namespace

TEST(Layouts, HoldExactlyTheirEntryCounts) {
  for (const auto& l : kListas) EXPECT_EQ(l.lista().size(), l.entradas) << l.nome;
}

TEST(Layouts, EveryEntryFollowsTheEntryForm) {
  for (const auto& l : kListas) {
    const TLayoutTxt& lista = l.lista();
    // Has to be fatal, since back() and front() below need at least one entry.
    ASSERT_FALSE(lista.empty()) << l.nome;
    EXPECT_EQ(lista.back(), "Reg=10501;Emissor") << l.nome;
    EXPECT_EQ(lista.front().rfind("Reg=0000;", 0), 0u) << l.nome;
    // Created anew for each list: ids must be unique within a list, while different lists share
    // ids such as 0000 and 10501.
    std::set<std::string> ids;
    for (const auto& e : lista) {
      SCOPED_TRACE(std::string(l.nome) + ": " + e);
      EXPECT_EQ(e.rfind("Reg=", 0), 0u);
      // Searching from position 1 skips the opening prefix. A second "Reg=" would mean two entries
      // run together, which is what a forgotten comma between two string literals produces without
      // any compile error.
      EXPECT_EQ(e.find("Reg=", 1), std::string::npos);
      const std::string id = IdDe(e);
      EXPECT_TRUE((id.size() == 4 || id.size() == 5) &&
                  std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; }));
      const auto partes = Divide(e);
      EXPECT_GE(partes.size(), 2u);
      // Starts at 1 because element 0 is "Reg=id", whose "=" would fail the character check.
      for (size_t i = 1; i < partes.size(); ++i) {
        EXPECT_FALSE(partes[i].empty());
        EXPECT_TRUE(std::all_of(partes[i].begin(), partes[i].end(), [](char c) {
          return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '_';
        }));
      }
      // Only record 2180 of the 3.10 emission ends with ";".
      EXPECT_EQ(e.back() == ';', e == "Reg=2180;dhCont;xJust;");
      // Record ids are unique except the second 2000 of the 4.00 events.
      if (!ids.insert(id).second) {
        // Reached only for an id already seen in this list, so the earlier entry 2000,
        // "Reg=2000;versao", has passed by then. A duplicate of any other record fails here.
        EXPECT_EQ(e, "Reg=2000;id;verEvento");
      }
    }
  }
}

TEST(Layouts, EmissionListsMatchTheirTablesAtFirstLastAndSampleEntries) {
  const struct {
    // A reference, so the rows read the shared lists without copying them.
    const TLayoutTxt& lista;
    // Zero-based place in the list. Checking late entries by index also reveals an entry added or
    // removed before them, since everything after it shifts.
    size_t indice;
    const char* entrada;
  } casos[] = {
      {QzevTxtEnvio(), 0, "Reg=0000;versao;tpOperacao"},
      {QzevTxtEnvio(), 3,
       "Reg=2100;cUF;cNF;natOp;indPag;mod;serie;nNF;dhEmi;dhSaiEnt;tpNF;idDest;cMunFG;tpImp;"
       "tpEmis;cDV;tpAmb;finNFe;indFinal;indPres;procEmi;verProc"},
      {QzevTxtEnvio(), 9, "Reg=2180;dhCont;xJust;"},
      {QzevTxtEnvio(), 18,
       "Reg=3000;cProd;cEAN;xProd;NCM;NVE;CEST;EXTIPI;CFOP;uCom;qCom;vUnCom;vProd;cEANTrib;uTrib;"
       "qTrib;vUnTrib;vFrete;vSeg;vDesc;vOutro;indTot;xPed;nItemPed;nFCI"},
      {QzevTxtEnvio(), 41,
       "Reg=3130;orig;CST;modBC;vBC;pRedBC;pICMS;vICMS;modBCST;pMVAST;pRedBCST;vBCST;pICMSST;"
       "vICMSST;pBCOp;UFST;vBCFCPST;pFCPST;vFCPST"},
      {QzevTxtEnvio(), 76,
       "Reg=4000;vBC;vICMS;vICMSDeson;vFCPUFDest;vICMSUFDest;vICMSUFRemet;vBCST;vST;vProd;vFrete;"
       "vSeg;vDesc;vII;vIPI;vPIS;vCOFINS;vOutro;vNF;vTotTrib"},
      {QzevTxtEnvio(), 100, "Reg=10500;xImpressora;nCopia"},
      {QzevTxtEnvio(), 101, "Reg=10501;Emissor"},
      {QzevTxtEnvio400(), 0, "Reg=0000;versao;tpOperacao"},
      {QzevTxtEnvio400(), 3,
       "Reg=2100;Cuf;cNF;natOp;mod;serie;nNF;dhEmi;dhSaiEnt;tpNF;idDest;cMunFG;tpImp;tpEmis;cDV;"
       "tpAmb;finNFe;indFinal;indPres;procEmi;verProc;indIntermed"},
      {QzevTxtEnvio400(), 18,
       "Reg=3000;cProd;cEAN;xProd;NCM;NVE;CEST;indEscala;CNPJFAB;cBenef;EXTIPI;CFOP;uCom;qCom;"
       "vUnCom;vProd;cEANTrib;uTrib;qTrib;vUnTrib;vFrete;vSeg;vDesc;vOutro;indTot;xPed;nItemPed;"
       "nFCI"},
      {QzevTxtEnvio400(), 19,
       "Reg=3001;nDI;dDi;xLocDesemb;UFDesemb;dDesemb;tpViaTransp;vAFRMMM;tpIntermedio;CNPJ;"
       "UFTerceiro;cExportador"},
      {QzevTxtEnvio400(), 32, "Reg=3100;orig;CST;modBC;vBC;pICMS;vICMS;pFCP;vFPC"},
      {QzevTxtEnvio400(), 39,
       "Reg=3123;orig;CST;modBC;pRedBC;vBC;pICMS;vICMS;vBCFCP;pFCP;vFCP;modBCST;pMVAST;pRedBCST;"
       "vBCST;pICMSST;vICMSST;vBCFCPST;pFCPST;vFCPST;vICMSDeson;motDesICMS"},
      {QzevTxtEnvio400(), 58, "Reg=3195;vBC;vDEspAdu;vII;vIOF"},
      {QzevTxtEnvio400(), 78,
       "Reg=4000;vBC;vICMS;vICMSDeson;vFCPUFDest;vICMSUFDest;vICMSUFRemet;vFCP;vBCST;vST;vFCPST;"
       "vFCPSTRet;vProd;vFrete;vSeg;vDesc;vII;vIPI;vIPIDevol;vPIS;vCOFINS;vOutro;vNF;vTotTrib"},
      {QzevTxtEnvio400(), 93, "Reg=6510;tPag;vPag;indPag;xPag"},
      {QzevTxtEnvio400(), 95, "Reg=6600;CNPJ;IdCadIntTran"},
      {QzevTxtEnvio400(), 105, "Reg=9800;CNPJ;xContato;email;fone;idCSRT;hashCSRT"},
      {QzevTxtEnvio400(), 108, "Reg=10501;Emissor"},
  };
  for (const auto& c : casos) {
    // Fatal, so that the index below never reads past the end of a list that became too short.
    ASSERT_LT(c.indice, c.lista.size());
    EXPECT_EQ(c.lista[c.indice], c.entrada) << "index " << c.indice;
  }
}

TEST(Layouts, EmissionListsDifferOnlyWhereLayout310Lacks) {
  const TLayoutTxt& v310 = QzevTxtEnvio();
  const TLayoutTxt& v400 = QzevTxtEnvio400();
  // Records found only in the 4.00 list. Their number agrees with the entry counts: 109 minus 7 is
  // 102.
  const std::set<std::string> ausentes = {"3008", "3042", "6500", "6510", "6550", "6600", "9800"};
  std::vector<std::string> ids400Sem, ids310;
  for (const auto& e : v400)
    if (!ausentes.count(IdDe(e))) ids400Sem.push_back(IdDe(e));
  for (const auto& e : v310) ids310.push_back(IdDe(e));
  EXPECT_EQ(ids310, ids400Sem);  // same records, same order

  std::set<std::string> diferentes;
  // Compares whole entries, so a changed name, letter case, order or final ";" is enough to
  // differ. Record 2100 differs, for example, because 3.10 has indPag and 4.00 has indIntermed. An
  // id with no twin is skipped here, as the comparison of the id sequences above already reports
  // it.
  for (const auto& e : v310)
    if (const std::string* gemea = EntradaDe(v400, IdDe(e)); gemea && *gemea != e)
      diferentes.insert(IdDe(e));
  const std::set<std::string> esperados = {"2100", "2180", "2400", "2500", "3000", "3020",
                                           "3040", "3100", "3103", "3106", "3110", "3116",
                                           "3120", "3123", "3127", "3128", "3133", "3143",
                                           "3146", "3150", "3155", "3450", "4000"};
  // Works both ways: it fails when another record starts to differ and also when a listed one
  // becomes equal.
  EXPECT_EQ(diferentes, esperados);
}

TEST(Layouts, KeepTheOddSpellingsTheBuildersAskFor) {
  // These names are compared exactly, letter case included. Correcting a spelling in a list can
  // silently lose a field: the look-up ignores letter case, so "Cuf" still answers to cUF, but
  // vFPC is not found as vFCP and the result is just an empty text.
  const struct {
    const TLayoutTxt& lista;
    const char* id;
    const char* nome;
  } casos[] = {
      {QzevTxtEnvio400(), "2100", "Cuf"},
      {QzevTxtEnvio400(), "3001", "dDi"},
      {QzevTxtEnvio400(), "3001", "vAFRMMM"},
      {QzevTxtEnvio400(), "3041", "qBCprod"},
      {QzevTxtEnvio400(), "3100", "vFPC"},
      {QzevTxtEnvio400(), "3195", "vDEspAdu"},
      {QzevTxtEnvio400(), "6600", "IdCadIntTran"},
      {QzevTxtEnvio400(), "3000", "CNPJFAB"},
      {QzevTxtEnvio(), "3001", "dDi"},
      {QzevTxtEnvio(), "3001", "vAFRMMM"},
      {QzevTxtEnvio(), "3041", "qBCprod"},
      {QzevTxtEnvio(), "3195", "vDEspAdu"},
      {QzevTxtEvento(), "2100", "dhtEvento"},
      {QzevTxtConsulta400(), "0000", "Versao"},
  };
  for (const auto& c : casos) {
    const std::string* entrada = EntradaDe(c.lista, c.id);
    // Fatal, because the pointer is dereferenced next.
    ASSERT_NE(entrada, nullptr) << c.id;
    const auto nomes = Divide(*entrada);
    EXPECT_NE(std::find(nomes.begin(), nomes.end(), c.nome), nomes.end())
        << *entrada << " / " << c.nome;
  }
}

TEST(Layouts, OperationListsMatchTheirTables) {
  EXPECT_EQ(QzevTxtEvento()[3],
            "Reg=2100;id;cOrgao;tpAmb;CNPJ_CPF;chNFe;dhtEvento;tpEvento;nSeqEvento;verEvento");
  EXPECT_EQ(QzevTxtEvento()[4], "Reg=10501;Emissor");
  EXPECT_EQ(QzevTxtEvento400()[2], "Reg=2000;versao");
  // The order of the two 2000 records matters. The look-up uses the first, so "versao" is found
  // while "id" and "verEvento" give an empty text, as the look-up test below confirms.
  EXPECT_EQ(QzevTxtEvento400()[3], "Reg=2000;id;verEvento");
  EXPECT_EQ(QzevTxtEvento400()[12], "Reg=3700;versao;descEvento;idPedidoCancelado;nProt");
  EXPECT_EQ(QzevTxtCancelamento()[2], "Reg=1100;tpAmb;xServ;chNFe;nProt;xJust");
  EXPECT_EQ(QzevTxtCanInu()[0], "Reg=0000;tpOperacao;chave;justCancel;justInutil");
  EXPECT_EQ(QzevTxtConsulta()[0], "Reg=0000;versao;tpOperacao");
  EXPECT_EQ(QzevTxtConsulta()[1], "Reg=1000;Id;tpConsulta");
  // The capital V is the reason the consultation lists are missing from the whole-list comparisons
  // below: the 3.10 entry spells it "versao".
  EXPECT_EQ(QzevTxtConsulta400()[0], "Reg=0000;Versao;tpOperacao");
  EXPECT_EQ(QzevTxtConDest()[1], "Reg=1000;tpAmb;xServ;CNPJ;indNFe;indEmi;ultNSU");
  EXPECT_EQ(QzevTxtImpressao()[1], "Reg=1000;nNF;serie;impressora");
  EXPECT_EQ(QzevTxtInutilizacao()[2],
            "Reg=1100;tpAmb;xServ;cUF;ano;CNPJ;mod;serie;nNFIni;nNFFin;xJust");
  EXPECT_EQ(QzevTxtDownload()[2], "Reg=1100;chNFe");

  // The pairs that are equal in both versions.
  EXPECT_EQ(QzevTxtCancelamento400(), QzevTxtCancelamento());
  // Equality here covers each entry and its order, so a change to only one list of a pair fails.
  EXPECT_EQ(QzevTxtCanInu400(), QzevTxtCanInu());
  EXPECT_EQ(QzevTxtConDest400(), QzevTxtConDest());
  EXPECT_EQ(QzevTxtImpressao400(), QzevTxtImpressao());
  EXPECT_EQ(QzevTxtInutilizacao400(), QzevTxtInutilizacao());
  EXPECT_EQ(QzevTxtDownload400(), QzevTxtDownload());
  // The events share records 0000 to 2000 (the detail records are the
  // event types' own).
  for (size_t i : {0u, 1u, 2u}) EXPECT_EQ(QzevTxtEvento400()[i], QzevTxtEvento()[i]);
}

TEST(Layouts, LookUpsTheReadersRelyOn) {
  // Each row looks up nome in a line whose values name their own positions. In 4.00 record 3100
  // the id is field 1, orig is 2 and so on to vFPC at 9, hence "f9". An empty expected text means
  // the name, or the whole record, is not in that list, as with 9800 in 3.10.
  const struct {
    const TLayoutTxt& lista;
    const char* id;
    // Counts the id as well, so 9 builds the id followed by f2 to f9.
    int camposNaLinha;
    const char* nome;
    const char* esperado;
  } casos[] = {
      // emission 4.00
      {QzevTxtEnvio400(), "3100", 9, "vFPC", "f9"},
      {QzevTxtEnvio400(), "3100", 9, "vFCP", ""},
      {QzevTxtEnvio400(), "2100", 22, "cUF", "f2"},
      {QzevTxtEnvio400(), "2100", 22, "indIntermed", "f22"},
      {QzevTxtEnvio400(), "2400", 16, "IE", "f16"},
      {QzevTxtEnvio400(), "2500", 16, "IE", "f16"},
      {QzevTxtEnvio400(), "3000", 28, "nFCI", "f28"},
      {QzevTxtEnvio400(), "3001", 13, "vAFRMM", ""},  // only the odd spelling is found
      {QzevTxtEnvio400(), "3001", 13, "VAFRMMM", "f8"},
      {QzevTxtEnvio400(), "2160", 10, "mod", ""},
      // emission 3.10
      {QzevTxtEnvio(), "2100", 22, "indPag", "f5"},
      {QzevTxtEnvio(), "2100", 22, "verProc", "f22"},
      {QzevTxtEnvio(), "2100", 22, "indIntermed", ""},
      {QzevTxtEnvio(), "2400", 9, "UF", "f9"},
      {QzevTxtEnvio(), "3000", 25, "EXTIPI", "f8"},
      {QzevTxtEnvio(), "3000", 25, "nFCI", "f25"},
      {QzevTxtEnvio(), "2180", 4, "xJust", "f3"},
      {QzevTxtEnvio(), "9800", 7, "CNPJ", ""},
      {QzevTxtEnvio(), "6510", 5, "tPag", ""},
      // operations
      {QzevTxtEvento(), "2100", 10, "Id", "f2"},
      {QzevTxtEvento(), "2100", 10, "nSeqEvento", "f9"},
      {QzevTxtEvento400(), "2000", 3, "versao", "f2"},
      {QzevTxtEvento400(), "2000", 3, "id", ""},
      {QzevTxtEvento400(), "2000", 3, "verEvento", ""},
      {QzevTxtEvento400(), "2100", 10, "chNFe", ""},
      {QzevTxtCanInu(), "0000", 5, "tpOperacao", "f2"},
      {QzevTxtCanInu(), "0000", 5, "chave", "f3"},
      {QzevTxtCanInu(), "0000", 5, "justCancel", "f4"},
      {QzevTxtCanInu(), "0000", 5, "justInutil", "f5"},
      {QzevTxtInutilizacao(), "1100", 11, "xJust", "f11"},
      {QzevTxtConsulta(), "0000", 3, "versao", "f2"},
      {QzevTxtConsulta400(), "0000", 3, "versao", "f2"},
      {QzevTxtImpressao(), "3000", 5, "nNF", ""},
  };
  for (const auto& c : casos)
    EXPECT_EQ(RetornaValorCampo(c.lista, LinhaNumerada(c.id, c.camposNaLinha), c.nome, ';'),
              c.esperado)
        << c.id << " / " << c.nome;
}

TEST(Layouts, AreBuiltOnceAndSharedByEveryCaller) {
  // First use from several threads at once: all see one object per list.
  std::vector<std::vector<const TLayoutTxt*>> vistos(4);
  // Declared after vistos, whose elements the threads write to through references.
  std::vector<std::thread> tarefas;
  // Each thread fills its own inner vector, so no lock is needed. The outer vector must not be
  // resized while they run, or the captured references would dangle.
  for (auto& v : vistos)
    tarefas.emplace_back([&v] {
      // Addresses are stored in table order, which lets v[i] below be matched with kListas[i].
      for (const auto& l : kListas) v.push_back(&l.lista());
    });
  // All threads must finish before vistos is read, and destroying a thread that was not joined
  // ends the program.
  for (auto& t : tarefas) t.join();
  for (size_t i = 0; i < std::size(kListas); ++i) {
    // Asked for again after the threads are done, so a later call must give the same object too.
    const TLayoutTxt* primeiro = &kListas[i].lista();
    for (const auto& v : vistos) EXPECT_EQ(v[i], primeiro) << kListas[i].nome;
    EXPECT_EQ(primeiro->size(), kListas[i].entradas) << kListas[i].nome;  // nothing appended twice
  }
}
