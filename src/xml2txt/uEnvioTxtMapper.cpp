/*
 * Turns an NF-e into lines of fields separated by semicolons, driven by tables that name, for each
 * record, the group to read and the source of each field. The tables of both layouts are built
 * once. Converte walks the document in output order and hands records to Escritor, which finds the
 * group and reads the values; MontaRegistro then drops a record without values or appends its
 * line. The order of sources in a table is the order of fields in the file, so inserting or moving
 * one shifts the fields after it. Variant differences sit in Converte alone, layout differences in
 * the table builders and in Converte's branches.
 */
#include "xml2txt/uEnvioTxtMapper.h"

namespace xml2txt {

namespace {

// One record of the layout: its id, the group its values are read from
// (a path below the context the mapper is in; "" is the context itself) and
// one source per value. A source is a path below the group ("@x" an
// attribute), "a+b" the texts of a and b joined, "=text" a literal, "" an
// always empty value and "*NVE" the texts of every NVE joined with "##".
struct Registro {
  std::string id;
  std::string grupo;
  std::vector<std::vector<std::string>> fontes;  // each source cut at "+"
};

// Empty parts are kept, since each stands for a field position: ";cSelo" gives "" and "cSelo". An
// empty text gives one empty part, so the result always has at least one element, which Valor
// relies on when it takes the front of a source.
std::vector<std::string> Separa(const std::string& texto, char separador) {
  std::vector<std::string> partes;
  std::size_t inicio = 0;
  for (;;) {
    const auto fim = texto.find(separador, inicio);
    partes.push_back(texto.substr(inicio, fim == std::string::npos ? std::string::npos : fim - inicio));
    if (fim == std::string::npos) return partes;
    inicio = fim + 1;
  }
}

// Cuts the fields at ";" first and then each field at "+", so "CNPJ+CPF;IE" becomes {{CNPJ, CPF},
// {IE}}. A literal is not cut at "+" and may contain one, but it cannot contain ";". The test for
// empty comes first because front() needs at least one character.
Registro R(const char* id, const char* grupo, const std::string& fontes) {
  Registro registro{id, grupo, {}};
  for (const std::string& fonte : Separa(fontes, ';'))
    registro.fontes.push_back(fonte.empty() || fonte.front() == '=' ? std::vector<std::string>{fonte}
                                                                     : Separa(fonte, '+'));
  return registro;
}

// The records of one layout, in the order the mapper writes them.
struct Tabela {
  // Both 2100 entries write the same record id; Converte picks one of them by variant.
  Registro r0000, r1000, r2000, r2100, r2100SemIntermed;
  std::vector<Registro> referencias;  // per ide/NFref
  Registro r2180;
  std::vector<Registro> partes;  // 2200 to 2500
  Registro r2550;                // per autXML
  Registro r3000;
  Registro r3001, r3002;  // per DI, per adi
  Registro r3005, r3007;  // per detExport
  Registro r3010;
  Registro r3020;  // 4.00: once; 3.10: per med
  Registro r3030;  // per arma
  std::vector<Registro> combustivel;  // 3040, 3041 (and 3042 in 4.00)
  std::vector<Registro> fimProduto;   // 3050, 3090
  std::vector<Registro> icms;         // 3100 to 3156
  std::vector<Registro> tributos;     // 3180 to 3600
  std::vector<Registro> totais;       // 4000 to 5300
  Registro r5400;                     // per reboque
  std::vector<Registro> balsa;        // 5500, 5600
  Registro r5700, r5710;              // per vol, per lacres
  Registro r6000, r6100;              // once, per dup
  Registro r6510, r6550;              // per detPag, per detPag/card
  Registro r6600, r7000, r9800;
};

const char* const kIde310 =
    "cUF;cNF;natOp;indPag;mod;serie;nNF;dhEmi;dhSaiEnt;tpNF;idDest;cMunFG;tpImp;tpEmis;cDV;tpAmb;finNFe;"
    "indFinal;indPres;procEmi;verProc";
// indPag is not among these sources, so every field from mod onwards stands one place earlier than
// in 3.10: mod is field 4 here and field 5 there. In 4.00 the payment record 6510 reads indPag
// instead.
const char* const kIde400 =
    "cUF;cNF;natOp;mod;serie;nNF;dhEmi;dhSaiEnt;tpNF;idDest;cMunFG;tpImp;tpEmis;cDV;tpAmb;finNFe;"
    "indFinal;indPres;procEmi;verProc";
const char* const kEndereco = "xLgr;nro;xCpl;xBairro;cMun;xMun;UF;CEP;cPais;xPais;fone";
const char* const kLocal310 = "xLgr;nro;xCpl;xBairro;cMun;xMun;UF";
// Extends kLocal310 only at its end, so the fields up to UF keep the same order in both layouts.
const char* const kLocal400 = "xLgr;nro;xCpl;xBairro;cMun;xMun;UF;xNome;CEP;cPais;xPais;fone;email;IE";

// The tables both layouts share; the builders below set what differs.
Tabela TabelaComum() {
  Tabela t;
  // The literals keep these two records from being dropped as empty, even when the root has no
  // versao. With versao 4.00 the first line is "0000;4.00;ENVIO".
  t.r0000 = R("0000", "", "@versao;=ENVIO");
  t.r1000 = R("1000", "", "=000000001");
  t.r2000 = R("2000", "", "@versao;@Id");
  // Each NFref is tried against all five records. The kinds it does not hold have no group or no
  // values and write nothing, so no code has to ask which kind of reference it is.
  t.referencias = {R("2110", "", "refNFe"), R("2120", "refNF", "cUF;AAMM;CNPJ;mod;serie;nNF"),
                   R("2130", "refNFP", "cUF;AAMM;CNPJ+CPF;IE;mod;serie;nNF"), R("2140", "", "refCTe"),
                   R("2150", "refECF", "mod;nECF;nCOO")};
  t.r2180 = R("2180", "ide", "dhCont;xJust");
  t.r2550 = R("2550", "", "CNPJ+CPF");
  t.r3001 = R("3001", "",
              "nDI;dDI;xLocDesemb;UFDesemb;dDesemb;tpViaTransp;vAFRMM;tpIntermedio;CNPJ;UFTerceiro;cExportador");
  t.r3002 = R("3002", "", "nAdicao;nSeqAdic;cFabricante;vDescDI;nDraw");
  t.r3005 = R("3005", "", "nDraw");
  t.r3007 = R("3007", "exportInd", "nRE;chNFe;qExport");
  t.r3010 = R("3010", "prod/veicProd",
              "tpOp;chassi;cCor;xCor;pot;cilin;pesoL;pesoB;nSerie;tpComb;nMotor;CMT;dist;anoMod;anoFab;tpPint;"
              "tpVeic;espVeic;VIN;condVeic;cMod;cCorDENATRAN;lota;tpRest");
  t.r3030 = R("3030", "", "tpArma;nSerie;nCano;descr");
  t.fimProduto = {R("3050", "prod", "nRECOPI"), R("3090", "imposto", "vTotTrib")};
  t.r5400 = R("5400", "", "placa;UF;RNTC");
  t.balsa = {R("5500", "transp", "vagao"), R("5600", "transp", "balsa")};
  t.r5700 = R("5700", "", "qVol;esp;marca;nVol;pesoL;pesoB");
  t.r5710 = R("5710", "", "nLacre");
  t.r6000 = R("6000", "cobr/fat", "nFat;vOrig;vDesc;vLiq");
  t.r6100 = R("6100", "", "nDup;dVenc;vDup");
  t.r6510 = R("6510", "", "tPag;vPag;indPag;xPag");
  t.r6550 = R("6550", "card", "tpIntegra;CNPJ;tBand;cAut");
  t.r6600 = R("6600", "infIntermed", "CNPJ;idCadIntTran");
  t.r7000 = R("7000", "infAdic", "infAdFisco;infCpl");
  t.r9800 = R("9800", "infRespTec", "CNPJ;xContato;email;fone;idCSRT;hashCSRT");
  return t;
}

// The ICMS situation groups below imposto/ICMS, in record order; the FCP,
// pST and effective-rate values exist in layout 4.00 only.
std::vector<Registro> TabelaIcms(bool v400) {
  const auto g = [](const char* grupo) { return std::string("imposto/ICMS/") + grupo; };
  const auto r = [&](const char* id, const char* grupo, const std::string& fontes) {
    // The temporary string behind c_str() lives until the end of this full expression, and R
    // copies it into the record before that.
    return R(id, g(grupo).c_str(), fontes);
  };
  // The optional pieces below carry their own leading ";", so an empty one in 3.10 adds no field
  // at all. This piece has none, because records 3128 and 3155 begin with it; elsewhere the
  // separator is written before it.
  const std::string st = "modBCST;pMVAST;pRedBCST;vBCST;pICMSST;vICMSST";
  const std::string fcpSt = v400 ? ";vBCFCPST;pFCPST;vFCPST" : "";
  const std::string fcp = v400 ? ";vBCFCP;pFCP;vFCP" : "";
  const std::string deson = ";vICMSDeson;motDesICMS";
  const std::string efetivo = ";pRedBCEfet;vBCEfet;pICMSEfet;vICMSEfet";
  const std::string retido400 = ";vBCFCPSTRet;pFCPSTRet;vFCPSTRet";
  // A situation group the item lacks writes nothing, so the list needs no test of the CST. ICMS90
  // and ICMSSN900 are spread over several records, each dropped on its own when empty: an ICMS90
  // with just orig and CST gives 3126 alone. The field order differs between records and must not
  // be made uniform: pRedBC comes before vBC in 3123 but after it in 3127, 3130 and 3154. ICMS00
  // spells out its FCP pair because `fcp` would also add a vBCFCP field.
  return {
      r("3100", "ICMS00", std::string("orig;CST;modBC;vBC;pICMS;vICMS") + (v400 ? ";pFCP;vFCP" : "")),
      r("3103", "ICMS10", "orig;CST;modBC;vBC;pICMS;vICMS" + fcp + ";" + st + fcpSt),
      r("3106", "ICMS20", "orig;CST;modBC;pRedBC;vBC;pICMS;vICMS" + fcp + deson),
      r("3110", "ICMS30", "orig;CST;" + st + fcpSt + deson),
      r("3113", "ICMS40", "orig;CST" + deson),
      r("3116", "ICMS51", "orig;CST;modBC;pRedBC;vBC;pICMS;vICMSOp;pDif;vICMSDif;vICMS" + fcp),
      r("3120", "ICMS60",
        v400 ? "orig;CST;vBCSTRet;pST;vICMSSTRet" + retido400 + efetivo + ";vICMSSubstituto"
             : "orig;CST;vBCSTRet;vICMSSTRet"),
      r("3123", "ICMS70", "orig;CST;modBC;pRedBC;vBC;pICMS;vICMS" + fcp + ";" + st + fcpSt + deson),
      r("3126", "ICMS90", "orig;CST" + deson),
      r("3127", "ICMS90", "modBC;vBC;pRedBC;pICMS;vICMS" + fcp),
      r("3128", "ICMS90", st + fcpSt),
      // The group's FCP-ST values have no place in this record.
      r("3130", "ICMSPart", "orig;CST;modBC;vBC;pRedBC;pICMS;vICMS;" + st + ";pBCOp;UFST"),
      r("3133", "ICMSST",
        "orig;CST;vBCSTRet;vICMSSTRet;vBCSTDest;vICMSSTDest" +
            (v400 ? retido400 + ";pST;vICMSSubstituto" + efetivo : std::string())),
      r("3136", "ICMSSN101", "orig;CSOSN;pCredSN;vCredICMSSN"),
      r("3140", "ICMSSN102", "orig;CSOSN"),
      r("3143", "ICMSSN201", "orig;CSOSN;" + st + fcpSt + ";pCredSN;vCredICMSSN"),
      r("3146", "ICMSSN202", "orig;CSOSN;" + st + fcpSt),
      r("3150", "ICMSSN500",
        v400 ? "orig;CSOSN;vBCSTRet;pST;vICMSSTRet" + retido400 + efetivo + ";vICMSSubstituto"
             : "orig;CSOSN;vBCSTRet;vICMSSTRet"),
      r("3153", "ICMSSN900", "orig;CSOSN"),
      r("3154", "ICMSSN900", "modBC;vBC;pRedBC;pICMS;vICMS"),
      r("3155", "ICMSSN900", st + fcpSt),
      r("3156", "ICMSSN900", "pCredSN;vCredICMSSN"),
  };
}

// IPI to infAdProd. A group computed by rate or by quantity gives both
// records of its pair: the unused one keeps the CST and the tax value.
std::vector<Registro> TabelaTributos(bool v400) {
  // For a PISOutr by rate with CST 99, vBC 100.00, pPIS 1.65 and vPIS 1.65, the pair comes out as
  // "3230;99;100.00;1.65;1.65" and "3231;99;;;1.65". In 4.00 the leading ";" of 3180 holds the
  // place of clEnq: an IPI with just cEnq 999 gives "3180;;;;;999", with cEnq still in field 5.
  return {
      // Layout 4.00 has no clEnq: its field stays empty.
      R("3180", "imposto/IPI", v400 ? ";CNPJProd;cSelo;qSelo;cEnq" : "clEnq;CNPJProd;cSelo;qSelo;cEnq"),
      R("3181", "imposto/IPI/IPITrib", "CST;vBC;pIPI;vIPI"),
      R("3182", "imposto/IPI/IPITrib", "CST;qUnid;vUnid;vIPI"),
      R("3190", "imposto/IPI/IPINT", "CST"),
      R("3195", "imposto/II", "vBC;vDespAdu;vII;vIOF"),
      R("3197", "imposto/ISSQN",
        "vBC;vAliq;vISSQN;cMunFG;cListServ;vDeducao;vOutro;vDescIncond;vDescCond;vISSRet;indISS;cServico;cMun;"
        "cPais;nProcesso;indIncentivo"),
      R("3200", "imposto/PIS/PISAliq", "CST;vBC;pPIS;vPIS"),
      R("3210", "imposto/PIS/PISQtde", "CST;qBCProd;vAliqProd;vPIS"),
      R("3220", "imposto/PIS/PISNT", "CST"),
      R("3230", "imposto/PIS/PISOutr", "CST;vBC;pPIS;vPIS"),
      R("3231", "imposto/PIS/PISOutr", "CST;qBCProd;vAliqProd;vPIS"),
      R("3240", "imposto/PISST", "vBC;pPIS;vPIS"),
      R("3250", "imposto/PISST", "qBCProd;vAliqProd;vPIS"),
      R("3300", "imposto/COFINS/COFINSAliq", "CST;vBC;pCOFINS;vCOFINS"),
      R("3310", "imposto/COFINS/COFINSQtde", "CST;qBCProd;vAliqProd;vCOFINS"),
      R("3320", "imposto/COFINS/COFINSNT", "CST"),
      R("3330", "imposto/COFINS/COFINSOutr", "CST;vBC;pCOFINS;vCOFINS"),
      R("3331", "imposto/COFINS/COFINSOutr", "CST;qBCProd;vAliqProd;vCOFINS"),
      R("3400", "imposto/COFINSST", "vBC;pCOFINS;vCOFINS"),
      R("3401", "imposto/COFINSST", "qBCProd;vAliqProd;vCOFINS"),
      R("3450", "imposto/ICMSUFDest",
        std::string("vBCUFDest;") + (v400 ? "vBCFCPUFDest;" : "") +
            "pFCPUFDest;pICMSUFDest;pICMSInter;pICMSInterPart;vFCPUFDest;vICMSUFDest;vICMSUFRemet"),
      R("3500", "impostoDevol", "pDevol"),
      R("3501", "impostoDevol/IPI", "vIPIDevol"),
      R("3600", "", "infAdProd"),
  };
}

std::vector<Registro> TabelaTotais(bool v400) {
  // Layout 4.00 places vFCP, vFCPST, vFCPSTRet and vIPIDevol among the other totals, not at the
  // end, so vProd is field 12 there and field 9 in 3.10. In 5100 the 3.10 layout reads the CNPJ
  // alone: a carrier identified by CPF leaves the first field empty.
  return {
      R("4000", "total/ICMSTot",
        v400 ? "vBC;vICMS;vICMSDeson;vFCPUFDest;vICMSUFDest;vICMSUFRemet;vFCP;vBCST;vST;vFCPST;vFCPSTRet;vProd;"
               "vFrete;vSeg;vDesc;vII;vIPI;vIPIDevol;vPIS;vCOFINS;vOutro;vNF;vTotTrib"
             : "vBC;vICMS;vICMSDeson;vFCPUFDest;vICMSUFDest;vICMSUFRemet;vBCST;vST;vProd;vFrete;vSeg;vDesc;vII;"
               "vIPI;vPIS;vCOFINS;vOutro;vNF;vTotTrib"),
      R("4100", "total/ISSQNtot",
        "vServ;vBC;vISS;vPIS;vCOFINS;dCompet;vDeducao;vOutro;vDescIncond;vDescCond;vISSRet;cRegTrib"),
      R("4200", "total/retTrib", "vRetPIS;vRetCOFINS;vRetCSLL;vBCIRRF;vIRRF;vBCRetPrev;vRetPrev"),
      R("5000", "transp", "modFrete"),
      R("5100", "transp/transporta", std::string(v400 ? "CNPJ+CPF" : "CNPJ") + ";xNome;IE;xEnder;xMun;UF"),
      R("5200", "transp/retTransp", "vServ;vBCRet;pICMSRet;vICMSRet;CFOP;cMunFG"),
      R("5300", "transp/veicTransp", "placa;UF;RNTC"),
  };
}

// Records 2200 to 2500, given the addressee's identification and the
// sources of the pickup and delivery places.
std::vector<Registro> Partes(const char* destinatario, const std::string& retirada, const std::string& entrega) {
  // The order here is the order in the file. A party the document lacks, such as avulsa or
  // retirada, simply gives no line.
  return {R("2200", "emit", "CNPJ+CPF;xNome;xFant;IE;IEST;IM;CNAE;CRT"),
          R("2210", "emit/enderEmit", kEndereco),
          R("2250", "avulsa", "CNPJ;xOrgao;matr;xAgente;fone;UF;nDAR;dEmi;vDAR;repEmi;dPag"),
          R("2300", "dest", std::string(destinatario) + ";xNome;indIEDest;IE;ISUF;IM;email"),
          R("2310", "dest/enderDest", kEndereco),
          R("2400", "retirada", retirada),
          R("2500", "entrega", entrega)};
}

Tabela Tabela400() {
  Tabela t = TabelaComum();
  t.r2100 = R("2100", "ide", std::string(kIde400) + ";indIntermed");
  t.r2100SemIntermed = R("2100", "ide", kIde400);
  t.partes = Partes("CNPJ+CPF+idEstrangeiro", std::string("CNPJ+CPF;") + kLocal400,
                    std::string("CNPJ+CPF;") + kLocal400);
  t.r3000 = R("3000", "prod",
              "cProd;cEAN;xProd;NCM;*NVE;CEST;indEscala;CNPJFab;cBenef;EXTIPI;CFOP;uCom;qCom;vUnCom;vProd;"
              "cEANTrib;uTrib;qTrib;vUnTrib;vFrete;vSeg;vDesc;vOutro;indTot;xPed;nItemPed;nFCI");
  t.r3020 = R("3020", "prod/med", "cProdANVISA;vPMC;xMotivoIsencao");
  t.combustivel = {R("3040", "prod/comb", "cProdANP;descANP;pGLP;pGNn;pGNi;vPart;CODIF;qTemp;UFCons"),
                   R("3041", "prod/comb/CIDE", "qBCProd;vAliqProd;vCIDE"),
                   R("3042", "prod/comb/encerrante", "nBico;nBomba;nTanque;vEncIni;vEncFin")};
  t.icms = TabelaIcms(true);
  t.tributos = TabelaTributos(true);
  t.totais = TabelaTotais(true);
  return t;
}

Tabela Tabela310() {
  Tabela t = TabelaComum();
  // Both forms are equal in this layout, so the choice Converte makes by variant changes nothing
  // in 3.10.
  t.r2100 = t.r2100SemIntermed = R("2100", "ide", kIde310);
  // The 3.10 layout carries the addressee's and the pickup place's CNPJ
  // alone, but the delivery place's CNPJ or CPF.
  t.partes = Partes("CNPJ", std::string("CNPJ;") + kLocal310, std::string("CNPJ+CPF;") + kLocal310);
  // Has no indEscala, CNPJFab or cBenef, so CFOP is field 8 here and field 11 in 4.00.
  t.r3000 = R("3000", "prod",
              "cProd;cEAN;xProd;NCM;*NVE;CEST;EXTIPI;CFOP;uCom;qCom;vUnCom;vProd;cEANTrib;uTrib;qTrib;vUnTrib;"
              "vFrete;vSeg;vDesc;vOutro;indTot;xPed;nItemPed;nFCI");
  // The group is empty because Converte calls this record with each prod/med element as the
  // context. The 4.00 record is called with the item and therefore names prod/med itself.
  t.r3020 = R("3020", "", "nLote;qLote;dFab;dVal;vPMC");
  t.combustivel = {R("3040", "prod/comb", "cProdANP;pMixGN;CODIF;qTemp;UFCons"),
                   R("3041", "prod/comb/CIDE", "qBCProd;vAliqProd;vCIDE")};
  t.icms = TabelaIcms(false);
  t.tributos = TabelaTributos(false);
  t.totais = TabelaTotais(false);
  return t;
}

// The first call builds both tables, whichever layout it asks for. The language makes the
// initialisation of local statics safe between threads, and the tables are const afterwards, so
// the returned reference can be shared and stays valid between conversions.
const Tabela& TabelaDo(Layout layout) {
  static const Tabela t400 = Tabela400();
  static const Tabela t310 = Tabela310();
  return layout == Layout::V400 ? t400 : t310;
}

// Keeps a value from ending its line or opening a new field. Characters are replaced one for one,
// so CR LF becomes two blanks: "A;B", CR LF, "C" turns into "A,B", two blanks and "C".
std::string Limpo(std::string valor) {
  for (char& c : valor) {
    if (c == '\r' || c == '\n') c = ' ';
    else if (c == ';') c = ',';
  }
  return valor;
}

// Writes the records of one conversion into `linhas`.
class Escritor {
 public:
  Escritor(const NfeView& nfe, std::vector<std::string>& linhas) : FNfe(nfe), FLinhas(linhas) {}

  // An absent group ends here; a group that is present but has no values is dropped later by
  // MontaRegistro. One value is pushed per source, even an empty one, so that each field keeps its
  // position.
  void Escreve(const Registro& registro, NfeView::No contexto) const {
    const NfeView::No grupo = registro.grupo.empty() ? contexto : FNfe.Elemento(contexto, registro.grupo);
    if (grupo == nullptr) return;  // every value would be empty
    std::vector<std::string> valores;
    valores.reserve(registro.fontes.size());
    for (const auto& fonte : registro.fontes) valores.push_back(Valor(grupo, fonte));
    EnvioTxtMapper::MontaRegistro(FLinhas, registro.id, valores);
  }
  void Escreve(const std::vector<Registro>& registros, NfeView::No contexto) const {
    for (const Registro& registro : registros) Escreve(registro, contexto);
  }
  // The record once per element of the list at `caminho`.
  void PorElemento(const Registro& registro, NfeView::No contexto, const std::string& caminho) const {
    for (NfeView::No elemento : FNfe.Lista(contexto, caminho)) Escreve(registro, elemento);
  }

 private:
  // Looking for the marks in the first part is enough, since R leaves a literal whole and "*NVE"
  // has no "+". In a joined source such as CNPJ+CPF, the part the group lacks adds nothing, so the
  // field holds the one that is present.
  std::string Valor(NfeView::No grupo, const std::vector<std::string>& fonte) const {
    const std::string& primeira = fonte.front();
    if (primeira.empty()) return "";
    if (primeira.front() == '=') return primeira.substr(1);
    if (primeira == "*NVE") {
      std::string juntos;
      for (NfeView::No nve : FNfe.Lista(grupo, "NVE")) {
        // The separator goes in only after something has been collected, so the field never begins
        // with it. The texts AA0001 and BB0002 give "AA0001##BB0002".
        if (!juntos.empty()) juntos += "##";
        juntos += FNfe.Texto(nve, "");
      }
      return juntos;
    }
    std::string juntos;
    for (const std::string& caminho : fonte) juntos += FNfe.Texto(grupo, caminho);
    return juntos;
  }

  // Both are references: the view and the list must outlive this object. Since the list belongs to
  // the caller, lines the caller adds itself fall in order among those written here.
  const NfeView& FNfe;
  std::vector<std::string>& FLinhas;
};

}  // namespace

// Looks for the exact characters anywhere in the text, on whichever element they stand. Any text
// without them, including one with no versao at all, is taken as 3.10.
Layout LayoutDoTexto(const std::string& xml) {
  return xml.find("versao=\"4.00\"") != std::string::npos ? Layout::V400 : Layout::V310;
}

EnvioTxtMapper::EnvioTxtMapper(Layout layout, Variant variant) : FLayout(layout), FVariant(variant) {}

void EnvioTxtMapper::MontaRegistro(std::vector<std::string>& linhas, const std::string& pRegistro,
                                   const std::vector<std::string>& pValores) {
  // The test looks at the values before Limpo, and a single one that is not empty keeps the whole
  // record. Empty fields are then written too, trailing ones included: 5300 with the plate ABC1D23
  // alone gives "5300;ABC1D23;;".
  bool algum = false;
  for (const std::string& valor : pValores) algum = algum || !valor.empty();
  if (!algum) return;
  std::string linha = pRegistro;
  for (const std::string& valor : pValores) linha += ";" + Limpo(valor);
  linhas.push_back(std::move(linha));
}

// The sequence of calls is the sequence of lines in the file. ConverteNfeRecebida calls this after
// NfeAutorizada has accepted the document, and turns an exception from here into a failure without
// lines.
std::vector<std::string> EnvioTxtMapper::Converte(const NfeView& nfe) const {
  const Tabela& t = TabelaDo(FLayout);
  const bool v400 = FLayout == Layout::V400;
  std::vector<std::string> linhas;
  const Escritor escritor(nfe, linhas);
  const NfeView::No raiz = nfe.Raiz();
  const NfeView::No infNFe = nfe.Elemento(raiz, "NFe/infNFe");

  escritor.Escreve(t.r0000, raiz);
  escritor.Escreve(t.r1000, raiz);
  escritor.Escreve(t.r2000, infNFe);
  // For a single file the line ends at verProc: the indIntermed field is left out altogether, not
  // written empty.
  escritor.Escreve(FVariant == Variant::SingleFile ? t.r2100SemIntermed : t.r2100, infNFe);
  for (NfeView::No referencia : nfe.Lista(infNFe, "ide/NFref")) escritor.Escreve(t.referencias, referencia);
  escritor.Escreve(t.r2180, infNFe);
  escritor.Escreve(t.partes, infNFe);
  escritor.PorElemento(t.r2550, infNFe, "autXML");

  // No record carries the item's number, so a detail line belongs to the 3000 line before it. All
  // records of one item must therefore be written before the next item starts; in the same way
  // each 3002 follows the 3001 of its DI.
  for (NfeView::No item : nfe.Lista(infNFe, "det")) {
    escritor.Escreve(t.r3000, item);
    for (NfeView::No di : nfe.Lista(item, "prod/DI")) {
      escritor.Escreve(t.r3001, di);
      escritor.PorElemento(t.r3002, di, "adi");
    }
    for (NfeView::No exportacao : nfe.Lista(item, "prod/detExport")) {
      escritor.Escreve(t.r3005, exportacao);
      escritor.Escreve(t.r3007, exportacao);
    }
    escritor.Escreve(t.r3010, item);
    // In 4.00 the record is written at most once per item; in 3.10 an item with three med elements
    // can give three 3020 lines.
    if (v400)
      escritor.Escreve(t.r3020, item);
    else
      escritor.PorElemento(t.r3020, item, "prod/med");
    escritor.PorElemento(t.r3030, item, "prod/arma");
    escritor.Escreve(t.combustivel, item);
    escritor.Escreve(t.fimProduto, item);
    escritor.Escreve(t.icms, item);
    escritor.Escreve(t.tributos, item);
  }

  escritor.Escreve(t.totais, infNFe);
  escritor.PorElemento(t.r5400, infNFe, "transp/reboque");
  escritor.Escreve(t.balsa, infNFe);
  // The 5710 lines of a volume come right after its 5700, as nothing but their position says which
  // volume they belong to.
  for (NfeView::No volume : nfe.Lista(infNFe, "transp/vol")) {
    escritor.Escreve(t.r5700, volume);
    escritor.PorElemento(t.r5710, volume, "lacres");
  }
  escritor.Escreve(t.r6000, infNFe);
  escritor.PorElemento(t.r6100, infNFe, "cobr/dup");

  if (v400) {
    const std::vector<NfeView::No> pagamentos = nfe.Lista(infNFe, "pag/detPag");
    std::string troco = nfe.Texto(infNFe, "pag/vTroco");
    // When there are payments but no vTroco, the server and folder variants write "6500;0", while
    // the single-file variant writes no 6500. Without payments an empty vTroco stays empty in
    // every variant, and MontaRegistro then drops the record.
    if (troco.empty() && !pagamentos.empty() && FVariant != Variant::SingleFile) troco = "0";
    MontaRegistro(linhas, "6500", {troco});
    // The place of 6600 depends on the variant: before the payments for a folder, after them for
    // the server, and absent for a single file. Merging the two calls would change the file of one
    // variant.
    if (FVariant == Variant::Folder) escritor.Escreve(t.r6600, infNFe);
    // Two passes keep the records grouped: two card payments give 6510, 6510, 6550, 6550. A single
    // loop would interleave them.
    for (NfeView::No pagamento : pagamentos) escritor.Escreve(t.r6510, pagamento);
    for (NfeView::No pagamento : pagamentos) escritor.Escreve(t.r6550, pagamento);
    if (FVariant == Variant::Server) escritor.Escreve(t.r6600, infNFe);
  }
  escritor.Escreve(t.r7000, infNFe);
  if (v400) escritor.Escreve(t.r9800, infNFe);
  return linhas;
}

}  // namespace xml2txt
