// Resident memory of the DF-e monitor over one answer of 50 whole NF-e of
// about 1 MB each, against the SEFAZ stand-in: the documents are handled
// one at a time, so the peak grows by a few documents' worth, never by the
// whole batch. Counters: peak resident memory before and after the pass
// and its growth (MB); the run fails when the growth passes the bound.

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "EstradaEnvioTeste.h"
#include "NfeAssinadaTeste.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/txt/uTxtFramework.h"
#include "server/dfe/uPexoMonitorDF.h"

namespace {

constexpr int kDocumentos = 50;
// Compared with the difference of two peaks: 200 MB before and 290 after passes with 90, 300 after
// fails with 100.
constexpr double kLimiteCrescimentoMb = 96;

// Peak resident set of this process (VmHWM), in MB.
double PicoResidenteMb() {
  std::ifstream status("/proc/self/status");
  std::string linha;
  // The figure is in kB and std::stod stops at the unit, so "204800 kB" gives 200.
  while (std::getline(status, linha))
    if (linha.rfind("VmHWM:", 0) == 0) return std::stod(linha.substr(6)) / 1024.0;
  return 0;
}

// One product line whose number tells it from the others; the 200 letters of infAdProd add bulk.
// The amounts agree with each other: 2 x 10.00 = 20.00, of which 18% is 3.60, 1.65% is 0.33 and
// 7.60% is 1.52.
std::string Item(int numero) {
  const std::string n = std::to_string(numero);
  return "<det nItem=\"" + n + "\"><prod><cProd>P" + n + "</cProd><cEAN>SEM GTIN</cEAN><xProd>Produto " + n +
         "</xProd><NCM>61091000</NCM><CFOP>5102</CFOP><uCom>UN</uCom><qCom>2.0000</qCom>"
         "<vUnCom>10.00</vUnCom><vProd>20.00</vProd><cEANTrib>SEM GTIN</cEANTrib><uTrib>UN</uTrib>"
         "<qTrib>2.0000</qTrib><vUnTrib>10.00</vUnTrib><indTot>1</indTot></prod><imposto>"
         "<ICMS><ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>20.00</vBC><pICMS>18.00</pICMS>"
         "<vICMS>3.60</vICMS></ICMS00></ICMS><PIS><PISAliq><CST>01</CST><vBC>20.00</vBC>"
         "<pPIS>1.65</pPIS><vPIS>0.33</vPIS></PISAliq></PIS><COFINS><COFINSAliq><CST>01</CST><vBC>20.00</vBC>"
         "<pCOFINS>7.60</pCOFINS><vCOFINS>1.52</vCOFINS></COFINSAliq></COFINS></imposto>"
         "<infAdProd>Lote " + n + " " + std::string(200, 'x') + "</infAdProd></det>";
}

// An authorised NF-e 4.00 of about 1 MB addressed to the company, number
// `numero`, not yet signed.
std::string Nfe(int numero) {
  const std::string nNF = std::to_string(numero);
  // 25 fixed digits, the number padded to 9, and 9 more for emission type 1 and cNF 00000030 make
  // 43; the check digit completes the 44. The issuer's CNPJ, series and cNF in here must match
  // those written in the XML below.
  const std::string semDigito = "3524015871652300011955001" + std::string(9 - nNF.size(), '0') + nNF + "100000030";
  const std::string cDV = Modulo11(semDigito, 9, false);
  const std::string chave = semDigito + cDV;
  std::string dets;
  // Stops at the first item that takes the text to 1 MiB, so it overshoots by less than one item.
  for (int i = 1; dets.size() < 1024 * 1024; ++i) dets += Item(i);
  // The key goes into both the Id and chNFe, and its last digit into cDV, all from the same
  // strings so that they agree.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
         "versao=\"4.00\"><NFe><infNFe Id=\"NFe" + chave + "\" versao=\"4.00\">"
         "<ide><cUF>35</cUF><cNF>00000030</cNF><natOp>Venda</natOp><mod>55</mod><serie>1</serie><nNF>" + nNF +
         "</nNF><dhEmi>2024-01-15T10:00:00-03:00</dhEmi><tpNF>1</tpNF><idDest>1</idDest><cMunFG>3550308</cMunFG>"
         "<tpImp>1</tpImp><tpEmis>1</tpEmis><cDV>" + cDV + "</cDV><tpAmb>2</tpAmb><finNFe>1</finNFe><indFinal>0</indFinal>"
         "<indPres>1</indPres><procEmi>0</procEmi><verProc>1.0</verProc></ide><emit><CNPJ>58716523000119</CNPJ>"
         "<xNome>Emitente</xNome><enderEmit><xLgr>Rua A</xLgr><nro>1</nro><xBairro>Centro</xBairro>"
         "<cMun>3550308</cMun><xMun>Sao Paulo</xMun><UF>SP</UF></enderEmit><IE>111222333444</IE><CRT>3</CRT>"
         "</emit><dest><CNPJ>11222333000181</CNPJ><xNome>Destinatario</xNome><indIEDest>1</indIEDest></dest>" +
         dets +
         "<total><ICMSTot><vBC>1.00</vBC><vNF>1.00</vNF></ICMSTot></total><transp><modFrete>9</modFrete></transp>"
         "<pag><detPag><tPag>01</tPag><vPag>1.00</vPag></detPag></pag></infNFe></NFe><protNFe versao=\"4.00\">"
         "<infProt><chNFe>" + chave + "</chNFe><digVal>x</digVal><cStat>100</cStat></infProt></protNFe></nfeProc>";
}

// Skips the 7 characters of the tag and takes the 44 digits. The tag must be present; Nfe writes
// it once, in the protocol.
std::string Chave(const std::string& nfe) { return nfe.substr(nfe.find("<chNFe>") + 7, 44); }

// The summary of a document, tied to it by the key; issuer, issue time and value repeat what Nfe
// writes.
std::string Resumo(const std::string& chave) {
  return "<resNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><chNFe>" + chave +
         "</chNFe><CNPJ>58716523000119</CNPJ><xNome>Emitente</xNome><IE>111222333444</IE>"
         "<dhEmi>2024-01-15T10:00:00-03:00</dhEmi><tpNF>1</tpNF><vNF>1.00</vNF><digVal>x</digVal>"
         "<dhRecbto>2024-01-15T10:00:05-03:00</dhRecbto><nProt>135240000000001</nProt><cSitNFe>1</cSitNFe></resNFe>";
}

void BM_MonitorDFe50DocumentosDe1Mb(benchmark::State& state) {
  for (auto _ : state) {
    // Installation, signing and queueing stay off the clock; what is timed is the making of the
    // monitor and its single pass.
    state.PauseTiming();
    tezmo::test::TEstradaEnvio estrada;
    tezmo::test::PastaTemporaria entrada;
    estrada.InsereEmpresa("11222333000181");
    // The company is the one the documents name in dest. AUT_DFE = 9 selects the web service row
    // inserted next, AMBIENTE_DFE = 2 goes with that row's HOM_ address and with tpAmb 2 in the
    // documents, and ULTIMO_NSU = 0 makes the pass start from the first document.
    estrada.Instalacao().Executa(
        "update QZEV_EMPRESAS set AUT_DFE = 9, PATH_ENTRADA = :P, ULTIMO_NSU = 0, DFE_AUTOMATICO = 'N',"
        " AMBIENTE_DFE = 2",
        {{"P", TValor::Texto(entrada.Caminho())}});
    estrada.Instalacao().Executa(
        "insert into QZEV_WEBSERVICE (COD_WEBSERVICE, HOM_NFEDISTRIBUICAODFE, HOM_NFEDISTRIBUICAODFE_VER)"
        " values (9, :HOM, '1.01')",
        {{"HOM", TValor::Texto(estrada.Sefaz().Url("hom", "dfe", "NFeDistribuicaoDFe"))}});
    // Signed by their issuer with a certificate of the authority the
    // installation's PATH_CA trusts, as the delivery proves them.
    tezmo::test::OpcoesCertificado emitente;
    // The name carries the CNPJ found in the documents' emit and key, and the validity starts
    // years before their dhEmi.
    emitente.nome = "EMITENTE:58716523000119";
    emitente.inicio = "20170101000000Z";
    const tezmo::test::CertificadoTeste assinante = estrada.Autoridade().Emite(emitente);
    std::vector<std::string> nfes;
    // Numbers 1 to 50 give 50 different keys, so the deliveries can be counted one by one at the
    // end.
    for (int i = 1; i <= kDocumentos; ++i) nfes.push_back(tezmo::test::AssinaNfeProc(Nfe(i), assinante));
    // Queues 100 entries in all: the 50 summaries first, then the 50 whole NF-e with the same
    // keys.
    for (const std::string& nfe : nfes)
      estrada.Sefaz().AdicionaDocumentoDistribuicao("resNFe_v1.01.xsd", Resumo(Chave(nfe)));
    for (const std::string& nfe : nfes) estrada.Sefaz().AdicionaDocumentoDistribuicao("procNFe_v4.00.xsd", nfe);
    // Read once the documents exist: `nfes` alone holds over 50 MB, which must count in the
    // starting figure and not as the monitor's growth.
    const double antes = PicoResidenteMb();
    state.ResumeTiming();

    TPexoMonitorDF monitor(
        {.baseConfiguracao = ConfiguracaoNFe->BancoSrv().Conexao(), .configuracao = ConfiguracaoDoPrograma()});
    const TResultadoOperacao resultado = monitor.ExecutaDFe("");

    state.PauseTiming();
    // Taken before the query below, so that its memory is not charged to the pass.
    const double depois = PicoResidenteMb();
    const std::string entregues = estrada.Instalacao().Valor(
        "select count(*) from QZEV_DESTDFE where NFE_DOWNLOAD = 'S'");
    state.counters["pico_antes_mb"] = antes;
    state.counters["pico_depois_mb"] = depois;
    state.counters["crescimento_mb"] = depois - antes;
    // The order matters: a pass that failed or delivered too few documents may also use little
    // memory, so the growth is judged only after all 50 are known to be delivered.
    if (!resultado.sucesso)
      state.SkipWithError(("passagem falhou: " + resultado.cStat.Texto() + " - " + resultado.xMotivo).c_str());
    else if (entregues != std::to_string(kDocumentos))
      state.SkipWithError(("entregues " + entregues + " de " + std::to_string(kDocumentos)).c_str());
    else if (depois - antes > kLimiteCrescimentoMb)
      state.SkipWithError("memória residente acima do limite");
    state.ResumeTiming();
  }
}
// One iteration only, because VmHWM never falls by itself: a second one would start from the peak
// the first had reached and show little or no growth.
BENCHMARK(BM_MonitorDFe50DocumentosDe1Mb)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
