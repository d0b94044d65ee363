// The DF-e distribution against the SEFAZ stand-in: real documents of other
// issuers (read from the shared folder, compressed at test time; a whole
// NF-e to be delivered addressed to the company and signed anew by its
// issuer with a certificate the installation trusts), small hand-written
// summaries, and what must never stop or fool the monitor: forged NF-e and
// NF-e addressed to others among them.

#include <gtest/gtest.h>

#include <algorithm>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "server/mensagens/uMensagem.h"
#include "EstradaEnvioTeste.h"
#include "NfeAssinadaTeste.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/texto/uBase64.h"
#include "foundation/texto/uTexto.h"
#include "foundation/txt/uTezmoNFeLayouts.h"
#include "foundation/txt/uTxtFramework.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/dados/uTezmoNFeBanco.h"
#include "server/dfe/uPexoEntrada.h"
#include "server/esteira/uPexoMenu.h"
#include "server/dfe/uPexoMonitorDF.h"
#include "server/esteira/udmPexoServicos.h"
#include "xml2txt/uArquivoEntrada.h"

using namespace tezmo::test;
using tezmo::fakes::TGrupoSefaz;
using tezmo::fakes::TRoteiroSefaz;
using xml2txt::TPassoEntrega;

namespace {

namespace fs = std::filesystem;

constexpr const char* kEmpresa = "11222333000181";  // the company the shared documents are addressed to
constexpr const char* kChave310 = "35170358716523000119550010000000301000000300";
constexpr const char* kChave400a = "43180906929383000163550010000000261000010301";
constexpr const char* kChave400b = "32191107670813000825550010059062251133037938";
constexpr const char* kChaveCpf = "35261100012345678909550010000007771123456784";
constexpr const char* kChaveNaoDigito = "3219110767081300082555001005906225113303793X";
constexpr const char* kChaveRaiz = "35261111222333000262550010000043211876543218";

// The shared documents of other issuers, beside the source folder.
std::string PastaDocumentos() { return PastaFontes() + "/../shared/dfe-docs"; }

std::string Documento(const std::string& nome) { return LeArquivo(PastaDocumentos() + "/" + nome); }

std::string SchemaDe(const std::string& nome) {
  const std::string xml = Documento(nome);
  if (xml.find("<nfeProc") != std::string::npos)
    return xml.find("versao=\"4.00\"") != std::string::npos ? "procNFe_v4.00.xsd" : "procNFe_v3.10.xsd";
  if (xml.find("<resEvento") != std::string::npos) return "resEvento_v1.01.xsd";
  return "resNFe_v1.01.xsd";
}

// A summary of a key of our own making (an issuer of another root).
std::string Resumo(const std::string& chave) {
  return "<resNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><chNFe>" + chave +
         "</chNFe><CNPJ>58716523000119</CNPJ><xNome>FORNECEDOR DE TESTE</xNome><IE>112006603110</IE>"
         "<dhEmi>2026-11-20T10:00:00-03:00</dhEmi><tpNF>1</tpNF><vNF>10.00</vNF>"
         "<digVal>EqYTTcw4JWqY8+nKOnqSvYh+LXA=</digVal><dhRecbto>2026-11-20T10:00:05-03:00</dhRecbto>"
         "<nProt>135260000000001</nProt><cSitNFe>1</cSitNFe></resNFe>";
}

// The summary of the issuer's cancellation of a key (event 110111), as the
// distribution gives it.
std::string ResumoCancelamento(const std::string& chave) {
  return "<resEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><cOrgao>35</cOrgao>"
         "<CNPJ>58716523000119</CNPJ><chNFe>" + chave + "</chNFe><dhEvento>2026-11-21T09:00:00-03:00</dhEvento>"
         "<tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento><xEvento>Cancelamento</xEvento>"
         "<dhRecbto>2026-11-21T09:00:05-03:00</dhRecbto><nProt>135260000000777</nProt></resEvento>";
}

// The whole cancellation of a key as the distribution gives it: the
// issuer's event (which names the NF-e's own protocol) and SEFAZ's answer
// with `cStat` and the event's protocol.
std::string ProcCancelamento(const std::string& chave, const std::string& cStat) {
  return "<procEventoNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><evento versao=\"1.00\">"
         "<infEvento Id=\"ID110111" + chave + "01\"><cOrgao>43</cOrgao><tpAmb>2</tpAmb><CNPJ>06929383000163</CNPJ>"
         "<chNFe>" + chave + "</chNFe><dhEvento>2026-11-21T09:00:00-03:00</dhEvento><tpEvento>110111</tpEvento>"
         "<nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\">"
         "<descEvento>Cancelamento</descEvento><nProt>143180000000001</nProt>"
         "<xJust>Pedido cancelado pelo cliente</xJust></detEvento></infEvento></evento>"
         "<retEvento versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><verAplic>RS20261121</verAplic><cOrgao>43</cOrgao>"
         "<cStat>" + cStat + "</cStat><xMotivo>Cancelamento homologado</xMotivo><chNFe>" + chave + "</chNFe>"
         "<tpEvento>110111</tpEvento><xEvento>Cancelamento</xEvento><nSeqEvento>1</nSeqEvento>"
         "<dhRegEvento>2026-11-21T09:00:05-03:00</dhRegEvento><nProt>143260000000555</nProt></infEvento>"
         "</retEvento></procEventoNFe>";
}

// The DF-e timer of the running server, fired `tiques` times as the main
// loop would, each pass run to its end; what its event log said.
std::vector<std::string> TiquesDoTimerDFe(int tiques) {
  TSaidaEventosTeste saida;
  TAgendadorTeste agendador;
  TAmbienteServidor ambiente(TContextoPrograma::Atual());
  TPexoMenu menu(saida, agendador, ambiente);
  menu.FormShow({"/AUTO"});
  for (int tique = 0; tique < tiques; ++tique) {
    menu.dmPexoServicos().tmMonitorDFTimer();
    agendador.Fila().AguardaPendentes(1);
    agendador.Fila().Drena();
  }
  return saida.Mensagens();
}

// The real 4.00 NF-e of 06929383000163 (number 26) as its issuer's NF-e
// number `numero`: its key made anew for that number, right check digit
// and all, in its Id and its protocol (its signature no longer holds).
std::string Nfe400DoNumero(int numero) {
  std::string xml = Documento("09-procNFe-400a.xml");
  std::string nNF = std::to_string(numero);
  const std::string semDigito = "4318090692938300016355001" + std::string(9 - nNF.size(), '0') + nNF + "100001030";
  const std::string chave = semDigito + Modulo11(semDigito, 9, false);
  for (std::size_t onde = xml.find(kChave400a); onde != std::string::npos; onde = xml.find(kChave400a, onde + 44))
    xml.replace(onde, 44, chave);
  xml.replace(xml.find("<nNF>26</nNF>"), 13, "<nNF>" + nNF + "</nNF>");
  return xml;
}
std::string ChaveDe(const std::string& nfe) { return nfe.substr(nfe.find("<chNFe>") + 7, 44); }

// Field count (id included) of every record of the emission layout list.
std::map<std::string, std::size_t> CamposDoLayout(const TLayoutTxt& layout) {
  std::map<std::string, std::size_t> campos;
  for (const std::string& entrada : layout) campos.emplace(Campos(entrada)[0].substr(4), Campos(entrada).size());
  return campos;
}

class MonitorDFe : public ::testing::Test {
 protected:
  void SetUp() override {
    estrada.InsereEmpresa(kEmpresa);
    ConfiguraEmpresa(kEmpresa);
    Banco().Executa(
        "insert into QZEV_WEBSERVICE (COD_WEBSERVICE, PRO_NFEDISTRIBUICAODFE, PRO_NFEDISTRIBUICAODFE_VER,"
        " HOM_NFEDISTRIBUICAODFE, HOM_NFEDISTRIBUICAODFE_VER) values (9, :PRO, '1.01', :HOM, '1.01')",
        {{"PRO", TValor::Texto(estrada.Sefaz().Url("pro", "dfe", "NFeDistribuicaoDFe"))},
         {"HOM", TValor::Texto(estrada.Sefaz().Url("hom", "dfe", "NFeDistribuicaoDFe"))}});
  }

  // No request of any pass starts elsewhere than at the ultNSU of the
  // last answer the server received (the stand-in answers such a request
  // 656, as the national environment does).
  void TearDown() override {
    if (verificaUltimoNsu) {
      EXPECT_EQ(PedidosForaDoUltimoNsu(), std::vector<std::string>{});
    }
  }

  // For a test that plays a pass cut short or a register set back: the
  // stand-in answers any start, as a service without the national rule.
  void AceitaQualquerNsu() {
    estrada.Sefaz().DefineRegraUltimoNsu(false);
    verificaUltimoNsu = false;
  }

  // The requests, in order, that did not start at the ultNSU of the last
  // answer that reached the server (an answer lost on the way, a reset, is
  // none), each as "start (expected)".
  std::vector<std::string> PedidosForaDoUltimoNsu() {
    std::vector<std::string> fora;
    std::map<std::string, std::string> devido;  // by company
    for (const auto& r : estrada.Sefaz().Requisicoes()) {
      if (r.RaizMensagem != "distDFeInt") continue;
      const std::string cnpj = Elemento(r.Mensagem, "CNPJ"), pedido = Elemento(r.Mensagem, "ultNSU");
      if (devido.count(cnpj) && pedido != devido[cnpj]) fora.push_back(pedido + " (" + devido[cnpj] + ")");
      if (r.Status == 200 && !Elemento(r.Resposta, "ultNSU").empty()) devido[cnpj] = Elemento(r.Resposta, "ultNSU");
    }
    return fora;
  }
  static std::string Elemento(const std::string& xml, const std::string& nome) {
    const std::size_t inicio = xml.find("<" + nome + ">");
    if (inicio == std::string::npos) return "";
    const std::size_t fim = xml.find("</" + nome + ">", inicio);
    return xml.substr(inicio + nome.size() + 2, fim - inicio - nome.size() - 2);
  }
  bool verificaUltimoNsu = true;

  TInstalacaoTeste& Banco() { return estrada.Instalacao(); }

  void ConfiguraEmpresa(const std::string& cnpj) {
    Banco().Executa(
        "update QZEV_EMPRESAS set AUT_DFE = 9, PATH_ENTRADA = :P, ULTIMO_NSU = 0, DFE_AUTOMATICO = 'S',"
        " DFE_RAIZ_CNPJ = 'N', AMBIENTE_DFE = 2 where CNPJ = :C",
        {{"P", TValor::Texto(entrada.Caminho())}, {"C", TValor::Texto(cnpj)}});
  }

  // Seven companies more, set up for the distribution as ours is: the
  // eight in CNPJ order, the order of the round.
  std::vector<std::string> OitoEmpresas() {
    std::vector<std::string> empresas{kEmpresa};
    for (int i = 2; i <= 8; ++i) {
      const std::string cnpj = "1122233300" + std::to_string(i) + "1" + "81";
      estrada.InsereEmpresa(cnpj);
      ConfiguraEmpresa(cnpj);
      empresas.push_back(cnpj);
    }
    std::sort(empresas.begin(), empresas.end());
    return empresas;
  }

  // `quantos` summaries of keys of our own making, as NSU that follow.
  void AdicionaResumos(int quantos) {
    for (int i = 1; i <= quantos; ++i) {
      std::string numero = std::to_string(i);
      numero = std::string(9 - numero.size(), '0') + numero;
      estrada.Sefaz().AdicionaDocumentoDistribuicao(
          "resNFe_v1.01.xsd", Resumo("3526115871652300011955001" + numero + "1000000300"));
    }
  }

  // A shared document as NSU that follows; a whole NF-e as Entregavel
  // gives it.
  void Adiciona(const std::string& nome) {
    const bool completo = Contem(SchemaDe(nome), "procNFe_");
    estrada.Sefaz().AdicionaDocumentoDistribuicao(SchemaDe(nome), completo ? Entregavel(nome) : Documento(nome));
  }

  // A real NF-e of the shared folder as its issuer would send it to the
  // company: addressed to it (its dest) and signed anew with a certificate
  // of the tests' authority, which the installation's PATH_CA trusts, for
  // its emit/CNPJ. The machine trusts no ICP-Brasil authority, so the
  // documents as they stand are never proved.
  std::string Entregavel(const std::string& nome) { return ParaEmpresa(Documento(nome)); }

  // `nfeProc` addressed to `destinatario` and signed anew by its issuer.
  std::string ParaEmpresa(const std::string& nfeProc, const std::string& destinatario = kEmpresa) {
    static const std::regex dest("(<dest>\\s*)<(CNPJ|CPF)>[^<]*</(CNPJ|CPF)>");
    return AssinadaPeloEmitente(std::regex_replace(nfeProc, dest, "$1<CNPJ>" + destinatario + "</CNPJ>",
                                                   std::regex_constants::format_first_only));
  }

  // `nfeProc` signed with a certificate of the tests' authority for its
  // emit/CNPJ (one per issuer), its protocol's digVal that signature's.
  std::string AssinadaPeloEmitente(const std::string& nfeProc) {
    const std::size_t inicio = nfeProc.find("<CNPJ>", nfeProc.find("<emit>")) + 6;
    const std::string emitente = nfeProc.substr(inicio, 14);
    auto [assinante, novo] = assinantes.try_emplace(emitente);
    if (novo) assinante->second = estrada.Autoridade().Emite(CertificadoDoEmitente(emitente));
    return AssinaNfeProc(nfeProc, assinante->second);
  }
  std::map<std::string, CertificadoTeste> assinantes;
  // What the certificate of an issuer names and since when it is valid
  // (the real documents' dates of issue).
  static OpcoesCertificado CertificadoDoEmitente(const std::string& cnpj) {
    OpcoesCertificado opcoes;
    opcoes.nome = "FORNECEDOR DE TESTE LTDA:" + cnpj;
    opcoes.inicio = "20170101000000Z";
    return opcoes;
  }

  // How many times the day's log holds `texto`.
  int VezesNoLog(const std::string& texto) {
    const std::string todo = Banco().LogDoDia();
    int vezes = 0;
    for (std::size_t onde = todo.find(texto); onde != std::string::npos; onde = todo.find(texto, onde + 1)) ++vezes;
    return vezes;
  }

  // Nfe400DoNumero(numero) addressed to the company and signed by its
  // issuer; with `preenchimento` bytes of a comment before its end, for an
  // NF-e of that size.
  std::string Nfe400(int numero, std::size_t preenchimento = 0) {
    std::string xml = ParaEmpresa(Nfe400DoNumero(numero));
    if (preenchimento > 0) xml.insert(xml.rfind("</nfeProc>"), "<!--" + std::string(preenchimento, 'x') + "-->");
    return xml;
  }

  // The shared documents 01 to 13 as NSU 1 to 13 (08 as its own docZip text),
  // then a compression bomb as NSU 14.
  void AdicionaTodos() {
    for (const fs::directory_entry& e : ArquivosEmOrdem()) {
      const std::string nome = e.path().filename();
      if (nome.find(".b64") != std::string::npos)
        estrada.Sefaz().AdicionaDocZip("procNFe_v4.00.xsd", Documento(nome));
      else
        Adiciona(nome);
    }
    std::string bomba;
    ASSERT_EQ(tezmo::test::Executa("head -c 67108864 /dev/zero | gzip -c | base64 -w 0", &bomba), 0);
    estrada.Sefaz().AdicionaDocZip("procNFe_v4.00.xsd", bomba);
  }

  static std::vector<fs::directory_entry> ArquivosEmOrdem() {
    std::vector<fs::directory_entry> arquivos;
    for (const fs::directory_entry& e : fs::directory_iterator(PastaDocumentos())) {
      const std::string nome = e.path().filename();
      if (nome != "SOURCES.md") arquivos.push_back(e);
    }
    std::sort(arquivos.begin(), arquivos.end());
    return arquivos;
  }

  // The summaries of Nfe400(1) to Nfe400(quantas), registered by a pass;
  // their keys.
  std::vector<std::string> RegistraResumosNfe400(int quantas) {
    std::vector<std::string> chaves;
    for (int numero = 1; numero <= quantas; ++numero) {
      chaves.push_back(ChaveDe(Nfe400DoNumero(numero)));
      estrada.Sefaz().AdicionaDocumentoDistribuicao("resNFe_v1.01.xsd", Resumo(chaves.back()));
    }
    Monitora();
    return chaves;
  }

  // From now until `drop trigger recusa_marca`, the register refuses to
  // mark an NF-e taken.
  void RecusaMarcas() {
  Banco().Executa(
      "create trigger recusa_marca before update of NFE_DOWNLOAD on QZEV_DESTDFE"
      " begin select raise(abort, 'registro indisponível'); end");
  }

  // One pass; its result is kept in `passagem`.
  void Monitora(const std::string& cnpj = "") {
    TPexoMonitorDF monitor(
        {.baseConfiguracao = ConfiguracaoNFe->BancoSrv().Conexao(), .configuracao = ConfiguracaoDoPrograma()});
    passagem = monitor.ExecutaDFe(cnpj);
  }
  TResultadoOperacao passagem;

  std::string UltimoNsu(const std::string& cnpj = kEmpresa) {
    return Banco().Valor("select ULTIMO_NSU from QZEV_EMPRESAS where CNPJ = :C", {{"C", TValor::Texto(cnpj)}});
  }
  std::vector<std::string> Registradas() {
    std::vector<std::string> chaves;
    for (const auto& l : Banco().Consulta("select CHAVE_NFE from QZEV_DESTDFE order by CHAVE_NFE").linhas)
      chaves.push_back(l[0].AsString());
    return chaves;
  }
  std::string Download(const std::string& chave) {
    return Banco().Valor("select NFE_DOWNLOAD from QZEV_DESTDFE where CHAVE_NFE = :K", {{"K", TValor::Texto(chave)}});
  }
  std::vector<std::string> Ciencias() {
    std::vector<std::string> textos;
    for (const auto& l : Banco().Consulta("select ARQUIVO from qzeventrada order by ID_ENVIO").linhas)
      textos.push_back(l[0].AsString());
    return textos;
  }
  // The entry folder's files, by name.
  std::vector<std::string> Arquivos() {
    std::vector<std::string> nomes;
    for (const fs::directory_entry& e : fs::directory_iterator(entrada.Caminho()))
      nomes.push_back(e.path().filename());
    std::sort(nomes.begin(), nomes.end());
    return nomes;
  }
  std::string ArquivoDaChave(const std::string& chave, const std::string& sufixo) {
    for (const std::string& nome : Arquivos())
      if (nome.rfind(chave, 0) == 0 && nome.size() > sufixo.size() &&
          nome.compare(nome.size() - sufixo.size(), sufixo.size(), sufixo) == 0)
        return entrada / nome;
    return "";
  }
  std::vector<std::string> NsusPedidos() {
    std::vector<std::string> nsus;
    for (const auto& r : estrada.Sefaz().Requisicoes()) {
      const auto inicio = r.Mensagem.find("<ultNSU>");
      nsus.push_back(inicio == std::string::npos ? "" : r.Mensagem.substr(inicio + 8, 15));
    }
    return nsus;
  }

  TEstradaEnvio estrada;
  PastaTemporaria entrada;
};

TEST(NsuInicialDFe, TheLastUltNsuAnsweredInFifteenDigits) {
  const struct {
    const char* ultimo;
    const char* inicial;
  } casos[] = {
      {"0", "000000000000000"},
      {"3", "000000000000003"},
      {"12345", "000000000012345"},
      {"2147483648", "000002147483648"},  // past 32 bits
      {"999999999999999", "999999999999999"},
      {"1000000000000000", "000000000000000"},  // 16 digits: not an NSU
      {"", "000000000000000"},
      {"abc", "000000000000000"},
      {"-7", "000000000000000"},
      {" 12 ", "000000000000012"},
  };
  for (const auto& c : casos) EXPECT_EQ(NsuInicial(c.ultimo), c.inicial) << c.ultimo;
}

// Without the configuration connection no company can be served: the pass
// fails with the distribution's code, raised for the pipeline to report.
TEST(MonitorDFeSemConexao, APassWithoutTheConnectionFailsWith9021) {
  TPexoMonitorDF monitor(TContextoOperacao{});
  try {
    static_cast<void>(monitor.ExecutaDFe(""));
    ADD_FAILURE() << "no error";
  } catch (const EErroPexo& e) {
    EXPECT_EQ(Numero(e.Codigo()), 9021);
    EXPECT_STREQ(e.what(), "Monitor de DF-e sem conexão com o banco de configuração");
  }
}

TEST_F(MonitorDFe, WholeBatchRegistersDeliversAcknowledgesAndSkipsWhatCannotBeRead) {
  AdicionaTodos();
  Monitora();
  EXPECT_TRUE(passagem.sucesso) << passagem.xMotivo;

  // Summaries: every one but the company's own root and the non-digit key,
  // which is logged and never registered, acknowledged nor used in a file
  // name.
  EXPECT_EQ(Registradas(), (std::vector<std::string>{kChave400b, kChave310, kChaveCpf, kChave400a}))
      << Banco().LogDoDia();
  EXPECT_NE(Banco().LogDoDia().find("Resumo ignorado: chave de acesso inválida (deve ter 44 dígitos) - NF-e: [" +
                                    std::string(kChaveNaoDigito) + "]"),
            std::string::npos);
  EXPECT_EQ(Banco().Valor("select CNPJ_EMITENTE from QZEV_DESTDFE where CHAVE_NFE = :K",
                          {{"K", TValor::Texto(kChaveCpf)}}),
            "12345678909");
  const TResultado linha = Banco().Consulta(
      "select NRO_DOCUMENTO, SERIE_DOCUMENTO, VAL_DOCUMENTO, DT_EMISSAO, STATUS_DOCTO, CNPJ_EMITENTE, IE_EMITENTE,"
      " RAZAO_SOCIAL, AMBIENTE, ID_SERVER, ID_INSTANCIA, CNPJ from QZEV_DESTDFE where CHAVE_NFE = :K",
      {{"K", TValor::Texto(kChave310)}});
  ASSERT_EQ(linha.linhas.size(), 1u);
  const auto& c = linha.linhas[0];
  EXPECT_EQ(c[0].AsLargeInt(), 30);
  EXPECT_EQ(c[1].AsLargeInt(), 1);
  EXPECT_DOUBLE_EQ(c[2].AsFloat(), 19466.30);
  EXPECT_EQ(DateTimeToIso(c[3].AsDateTime()), "2017-03-15 18:10:30");
  EXPECT_EQ(c[4].AsString(), "1");
  EXPECT_EQ(c[5].AsString(), "58716523000119");
  EXPECT_EQ(c[6].AsString(), "112006603110");
  EXPECT_EQ(c[7].AsString(), "FIMATEC TEXTIL LTDA");
  EXPECT_EQ(c[8].AsLargeInt(), 2);
  EXPECT_EQ(c[9].AsString(), "1");
  EXPECT_EQ(c[10].AsString(), "1");
  EXPECT_EQ(c[11].AsString(), kEmpresa);

  // Whole NF-e of 3.10 and 4.00 delivered, each as TXT and XML; the copy of
  // one already taken (12) and the non-digit key (10) write nothing, nor
  // does the one whose key names another CNPJ than its issuer's (11: its
  // protocol's key is not the document's), which is logged.
  for (const char* chave : {kChave310, kChave400a}) EXPECT_EQ(Download(chave), "S") << chave;
  EXPECT_EQ(Download(kChave400b), "N");
  EXPECT_EQ(Download(kChaveCpf), "N");
  EXPECT_NE(Banco().LogDoDia().find("NF-e recebida recusada: CNPJ da chave de acesso [07670813000825] difere de "
                                    "emit/CNPJ [07670813000823] - chave [" +
                                    std::string(kChave400b) + "] - NF-e: [" + kChave400b +
                                    "] - NSU: [000000000000011]"),
            std::string::npos)
      << Banco().LogDoDia();
  const std::vector<std::string> arquivos = Arquivos();
  ASSERT_EQ(arquivos.size(), 4u) << ::testing::PrintToString(arquivos);
  const std::regex nome("[0-9]{44}_[0-9]{8}_[0-9]{6}_env\\.(txt|xml)");
  for (const std::string& a : arquivos) EXPECT_TRUE(std::regex_match(a, nome)) << a;

  const struct {
    const char* chave;
    const char* arquivo;
    const TLayoutTxt& layout;
  } entregues[] = {{kChave310, "06-procNFe-310.xml", QzevTxtEnvio()},
                   {kChave400a, "09-procNFe-400a.xml", QzevTxtEnvio400()}};
  for (const auto& e : entregues) {
    // The XML copy holds the document's bytes as received and one CR LF.
    EXPECT_EQ(LeArquivo(ArquivoDaChave(e.chave, "_env.xml")), Entregavel(e.arquivo) + "\r\n") << e.chave;
    const std::string txt = LeArquivo(ArquivoDaChave(e.chave, "_env.txt"));
    ASSERT_FALSE(txt.empty()) << e.chave;
    EXPECT_EQ(txt.substr(txt.size() - 2), "\r\n");
    const auto campos = CamposDoLayout(e.layout);
    std::size_t inicio = 0, linhas = 0;
    while (inicio < txt.size()) {
      const std::size_t fim = txt.find("\r\n", inicio);
      ASSERT_NE(fim, std::string::npos);
      const std::string l = txt.substr(inicio, fim - inicio);
      EXPECT_EQ(l.find('\n'), std::string::npos);
      const std::string id = Campos(l)[0];
      ASSERT_TRUE(campos.count(id)) << l;
      // ICMSPart leaves out the FCP-ST values; the 3.10 2180 entry ends with
      // a separator that names no field.
      const std::size_t esperado =
          id == "3130" ? 16 : (id == "2180" && &e.layout == &QzevTxtEnvio() ? 3 : campos.at(id));
      EXPECT_EQ(Campos(l).size(), esperado) << e.chave << ": " << l;
      inicio = fim + 2;
      ++linhas;
    }
    EXPECT_GE(linhas, 8u);
  }
  // Windows-1252: the 3.10 document's "Ç" is one byte 0xC7 in the TXT.
  const std::string txt310 = LeArquivo(ArquivoDaChave(kChave310, "_env.txt"));
  for (std::size_t i = 0; i + 1 < txt310.size(); ++i)
    ASSERT_FALSE(static_cast<unsigned char>(txt310[i]) == 0xC3) << "UTF-8 in the TXT at " << i;

  // One acknowledgement per new summary with a valid key, five lines each.
  const std::vector<std::string> ciencias = Ciencias();
  ASSERT_EQ(ciencias.size(), 4u);
  const std::string chavesAck[] = {kChave310, kChave400a, kChave400b, kChaveCpf};
  for (std::size_t i = 0; i < ciencias.size(); ++i) {
    const std::vector<std::string> l = SeparaLinhas(ciencias[i]);
    ASSERT_EQ(l.size(), 5u);
    EXPECT_EQ(ciencias[i].substr(ciencias[i].size() - 2), "\r\n");
    EXPECT_EQ(l[0], "0000;1.00;EVENTO");
    EXPECT_EQ(l[1], "1000;000000000000001");
    EXPECT_EQ(l[2], "2000;1.00");
    const std::regex r2100("2100;ID210210" + chavesAck[i] + "01;35;2;" + kEmpresa + ";" + chavesAck[i] +
                           ";[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[+-][0-9]{2}:[0-9]{2};210210;1;1.00");
    EXPECT_TRUE(std::regex_match(l[3], r2100)) << l[3];
    EXPECT_EQ(l[4], "3300;1.00;Ciencia da Operacao");
  }
  EXPECT_EQ(Banco().Valor("select count(*) from qzeventrada where KIND = 4 and STATUS = 0 and ID_EMPRESA = :E",
                          {{"E", TValor::Texto(std::string(kEmpresa) + "@1@1")}}),
            "4");

  // The unreadable ones are logged with their NSU and passed over.
  const std::string log = Banco().LogDoDia();
  EXPECT_NE(log.find("Documento recebido ignorado - NSU: [000000000000008]"), std::string::npos) << log;
  EXPECT_NE(log.find("Documento recebido ignorado - NSU: [000000000000014]"), std::string::npos);
  EXPECT_NE(log.find("Schema: [resNFe] - NF-e: [" + std::string(kChaveRaiz) + "] - NSU: [000000000000013]  - Fornecedor: ["),
            std::string::npos);
  EXPECT_EQ(log.find("9021"), std::string::npos);
  EXPECT_EQ(UltimoNsu(), "14");

  // The next pass asks from the last ultNSU answered: nothing new.
  Monitora();
  EXPECT_EQ(passagem.cStat.Texto(), "137");
  EXPECT_EQ(NsusPedidos(), (std::vector<std::string>{"000000000000000", "000000000000014"}));
  EXPECT_EQ(Ciencias().size(), 4u);
  EXPECT_EQ(Arquivos().size(), 4u);
  EXPECT_EQ(UltimoNsu(), "14");

  // The request and every answer as the schemas have them.
  EXPECT_TRUE(estrada.Sefaz().Violacoes().empty()) << ::testing::PrintToString(estrada.Sefaz().Violacoes());
  for (const auto& r : estrada.Sefaz().Requisicoes()) {
    std::string erros;
    EXPECT_TRUE(ValidaSchema(r.Resposta, "retDistDFeInt_v1.01.xsd", erros)) << erros;
    EXPECT_TRUE(ValidaSchema(r.Mensagem, "distDFeInt_v1.01.xsd", erros)) << erros;
    EXPECT_FALSE(r.ImpressaoCertificado.empty());
  }
}

TEST_F(MonitorDFe, OwnRootIsRegisteredAndAcknowledgedWhenTheCompanyAsks) {
  Banco().Executa("update QZEV_EMPRESAS set DFE_RAIZ_CNPJ = 'S'");
  Adiciona("13-resNFe-own-cnpj-root.xml");
  Monitora();
  EXPECT_EQ(Registradas(), std::vector<std::string>{kChaveRaiz});
  EXPECT_EQ(Ciencias().size(), 1u);

  AceitaQualquerNsu();
  Banco().Executa("update QZEV_EMPRESAS set DFE_AUTOMATICO = 'N', ULTIMO_NSU = 0");
  Banco().Executa("delete from QZEV_DESTDFE");
  Monitora();
  EXPECT_EQ(Registradas(), std::vector<std::string>{kChaveRaiz});
  EXPECT_EQ(Ciencias().size(), 1u);  // none queued without DFE_AUTOMATICO
}

// The acknowledgement the distribution queues takes a number of the
// programs' own, below zero: the ERP's next request, numbered as the
// highest plus one or by the column itself, goes in, and the next tick
// serves every row.
TEST_F(MonitorDFe, TheAcknowledgementTakesNoNumberTheErpUsesNextAndEveryRowIsServed) {
  const std::string empresa = std::string(kEmpresa) + "@1@1";
  const std::string consulta = std::string("0000;4.00;CONSULTA\n1000;") + kChave400a + ";1\n1100;2\n";
  const std::int64_t primeira = Banco().InsereEntrada(consulta.c_str(), empresa);
  Banco().Executa("update QZEV_EMPRESAS set DFE_RAIZ_CNPJ = 'S'");
  Adiciona("13-resNFe-own-cnpj-root.xml");
  Monitora();
  ASSERT_EQ(Ciencias().size(), 2u);
  Banco().Executa(
      "insert into qzeventrada (ID_ENVIO, KIND, ARQUIVO, STATUS, ID_EMPRESA)"
      " select coalesce(max(ID_ENVIO), 0) + 1, 0, :ARQUIVO, 0, :EMPRESA from qzeventrada",
      {{"ARQUIVO", TValor::Memo(consulta)}, {"EMPRESA", TValor::Texto(empresa)}});
  const std::int64_t terceira = Banco().InsereEntrada(consulta.c_str(), empresa);
  EXPECT_EQ(terceira, primeira + 2);
  EXPECT_EQ(Banco().Valor("select ID_ENVIO from qzeventrada where ARQUIVO like '%210210%'"), "-2000000000");

  estrada.ConfiguraEnderecos("4.00");
  Banco().Executa("update QZEV_WEBSERVICE set HOM_RECEPCAOEVENTO = :URL, HOM_RECEPCAOEVENTO_VER = '4.00'",
                  {{"URL", TValor::Texto(estrada.Sefaz().Url("hom", "evt", "NFeRecepcaoEvento4"))}});
  TSaidaEventosTeste saida;
  estrada.TiqueDoServidor(saida);
  const TResultado servidas = Banco().Consulta(
      "select E.ID_ENVIO, E.STATUS, R.TIPO_KIND, R.CODIGO_STATUS from qzeventrada E"
      " join QZEV_REQANDAMENTO R on R.ID_ENVIO = E.ID_ENVIO order by E.ID_ENVIO");
  ASSERT_EQ(servidas.linhas.size(), 4u);
  const std::pair<std::int64_t, std::string> esperadas[] = {
      {-2000000000, "EVENTO"}, {primeira, "CONSULTA"}, {primeira + 1, "CONSULTA"}, {terceira, "CONSULTA"}};
  for (std::size_t i = 0; i < servidas.linhas.size(); ++i) {
    const auto& l = servidas.linhas[i];
    EXPECT_EQ(l[0].AsLargeInt(), esperadas[i].first);
    EXPECT_EQ(l[1].AsInteger(), 7);
    EXPECT_EQ(l[2].AsString(), esperadas[i].second);
  }
  EXPECT_EQ(servidas.linhas[0][3].AsString(), "135") << "the acknowledgement registered";
}

// The distribution over the passes of the running server (its DF-e
// timer's ticks): each request starts exactly at the ultNSU of the last
// answer that reached the server, whatever that answer's code: 138
// (documents), 137 (none, its ultNSU past the NSU asked when the service's
// numbers have gaps) and 656 (the service's refusal of a start that is not
// its last ultNSU, after an answer lost on the way). After a 137 or a 656
// nothing more is asked in that pass.
TEST_F(MonitorDFe, EveryPassAsksFromTheLastUltNsuAnswered) {
  Banco().Executa("update QZEV_EMPRESAS set DFE_AUTOMATICO = 'N'");
  AdicionaResumos(3);
  TiquesDoTimerDFe(1);  // 138: NSU 1 to 3
  EXPECT_EQ(UltimoNsu(), "3");
  EXPECT_EQ(Registradas().size(), 3u);

  // NSU 4 and 5 are no longer the company's: 137, with ultNSU 5.
  AdicionaResumos(2);
  TRoteiroSefaz nenhum;
  nenhum.CStat = "137";
  estrada.Sefaz().Roteiriza(TGrupoSefaz::Distribuicao, nenhum);
  TiquesDoTimerDFe(1);
  EXPECT_EQ(UltimoNsu(), "5");

  // The service answers NSU 6 and 7, and the answer is lost: the next pass
  // asks from 5 and the service refuses it with its ultNSU 7, which the
  // pass after it starts at.
  estrada.Sefaz().AdicionaDocumentoDistribuicao("resNFe_v1.01.xsd", Resumo(kChave310));
  estrada.Sefaz().AdicionaDocumentoDistribuicao("resNFe_v1.01.xsd", Resumo(kChave400a));
  TRoteiroSefaz perdida;
  perdida.Falha = tezmo::fakes::TFalhaFake::ResetAposProcessar;
  estrada.Sefaz().Roteiriza(TGrupoSefaz::Distribuicao, perdida);
  TiquesDoTimerDFe(1);
  EXPECT_EQ(UltimoNsu(), "5");
  TiquesDoTimerDFe(1);
  EXPECT_EQ(UltimoNsu(), "7");
  estrada.Sefaz().AdicionaDocumentoDistribuicao("resNFe_v1.01.xsd", Resumo(kChaveCpf));
  TiquesDoTimerDFe(1);
  EXPECT_EQ(UltimoNsu(), "8");

  EXPECT_EQ(NsusPedidos(), (std::vector<std::string>{"000000000000000", "000000000000003", "000000000000005",
                                                     "000000000000005", "000000000000007"}));
  // Each from the last answer that reached the server: the lost one never did.
  EXPECT_EQ(PedidosForaDoUltimoNsu(), std::vector<std::string>{});
  std::vector<std::string> cStats;
  for (const auto& r : estrada.Sefaz().Requisicoes()) cStats.push_back(Elemento(r.Resposta, "cStat"));
  EXPECT_EQ(cStats, (std::vector<std::string>{"138", "137", "138", "656", "138"}));
  // What the lost answer held is not the service's to give again.
  EXPECT_EQ(Registradas().size(), 4u);
  const std::string log = Banco().LogDoDia();
  EXPECT_NE(log.find("Retorno: [137 - Nenhum documento localizado para o destinatário]"), std::string::npos) << log;
  EXPECT_NE(log.find("Retorno: [656 - Rejeicao: Consumo Indevido (Deve ser utilizado o ultNSU nas solicitacoes "
                     "subsequentes. Tente apos 1 hora)]"),
            std::string::npos);
  EXPECT_NE(log.find("   Último NSU consultado: [000000000000005]"), std::string::npos);
  EXPECT_NE(log.find("   Último NSU respondido: [000000000000007]"), std::string::npos);
  EXPECT_NE(log.find("   Último NSU consultado: [000000000000007]"), std::string::npos);

  // SEFAZ's 656 is the pass's outcome, not a failure the event log
  // reports; its ultNSU, the one asked, stays.
  TRoteiroSefaz consumo;
  consumo.CStat = "656";
  estrada.Sefaz().Roteiriza(TGrupoSefaz::Distribuicao, consumo);
  const std::vector<std::string> eventos = TiquesDoTimerDFe(1);
  EXPECT_EQ(Elemento(estrada.Sefaz().Requisicoes().back().Resposta, "cStat"), "656");
  for (const std::string& evento : eventos) EXPECT_EQ(evento.find("9021"), std::string::npos) << evento;
  EXPECT_EQ(UltimoNsu(), "8");

  // A 656 that names an NSU below the one asked never sets it back.
  TRoteiroSefaz zerado;
  zerado.Documento =
      "<retDistDFeInt xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><tpAmb>2</tpAmb>"
      "<verAplic>1.4.0</verAplic><cStat>656</cStat><xMotivo>Rejeicao: Consumo Indevido</xMotivo>"
      "<dhResp>2026-12-18T10:30:00-03:00</dhResp><ultNSU>000000000000000</ultNSU><maxNSU>000000000000000</maxNSU>"
      "</retDistDFeInt>";
  estrada.Sefaz().Roteiriza(TGrupoSefaz::Distribuicao, zerado);
  static_cast<void>(TiquesDoTimerDFe(1));
  EXPECT_EQ(UltimoNsu(), "8");
  EXPECT_NE(Banco().LogDoDia().find("Último NSU respondido abaixo do consultado: mantido [000000000000008]"),
            std::string::npos);
}

// While the entry folder is missing nothing is asked: an answer taken is
// never asked for again, so its NF-e would never arrive.
TEST_F(MonitorDFe, MissingFolderAsksNothingUntilItIsThere) {
  Adiciona("01-resNFe-310.xml");
  Adiciona("06-procNFe-310.xml");
  Adiciona("02-resNFe-400a.xml");
  for (const std::string& pasta : {std::string(), entrada / "nao-existe"}) {
    Banco().Executa("update QZEV_EMPRESAS set PATH_ENTRADA = :P", {{"P", TValor::Texto(pasta)}});
    Monitora();
    EXPECT_TRUE(estrada.Sefaz().Requisicoes().empty()) << pasta;
    EXPECT_EQ(UltimoNsu(), "0");
    EXPECT_TRUE(Registradas().empty());
    EXPECT_TRUE(Arquivos().empty());
    EXPECT_FALSE(fs::exists("/" + std::string(kChave310)));
    EXPECT_FALSE(passagem.sucesso);
    EXPECT_EQ(passagem.cStat.Texto(), "9021");
    EXPECT_EQ(passagem.xMotivo, "Erro ao processar documentos recebidos: Pasta de entrada não encontrada: [" + pasta + "]");
  }
  EXPECT_NE(Banco().LogDoDia().find("9021 - Erro ao processar documentos recebidos: Pasta de entrada não encontrada"),
            std::string::npos);

  // The folder is there at the next pass: everything arrives.
  Banco().Executa("update QZEV_EMPRESAS set PATH_ENTRADA = :P", {{"P", TValor::Texto(entrada.Caminho())}});
  Monitora();
  EXPECT_TRUE(passagem.sucesso) << passagem.xMotivo;
  EXPECT_EQ(passagem.cStat.Texto(), "138");
  EXPECT_EQ(UltimoNsu(), "3");
  EXPECT_EQ(Download(kChave310), "S");
  EXPECT_EQ(Arquivos().size(), 2u);
  EXPECT_EQ(Registradas(), (std::vector<std::string>{kChave310, kChave400a}));
  EXPECT_EQ(Ciencias().size(), 2u);
}

// A supplier's cancellation of an NF-e it addressed to the company comes
// as an event of the distribution (110111: its summary resEvento or the
// whole procEventoNFe), each case at a tick of the running server: the
// register row of that key is marked cancelled, which the monitor's
// received documents show, and the NF-e already in the entry folder stays
// as it was. Another event, or the cancellation of a key the register does
// not hold, changes nothing.
TEST_F(MonitorDFe, ASuppliersCancellationMarksTheReceivedNfeCancelled) {
  Adiciona("01-resNFe-310.xml");
  Adiciona("06-procNFe-310.xml");
  Adiciona("02-resNFe-400a.xml");
  TiquesDoTimerDFe(1);
  ASSERT_EQ(Download(kChave310), "S");
  std::map<std::string, std::string> entregues;
  for (const std::string& nome : Arquivos()) entregues[nome] = LeArquivo(entrada / nome);
  ASSERT_EQ(entregues.size(), 2u);

  const struct {
    const char* caso;
    std::string schema, documento, chave;
    const char* status;
    const char* evento;
    const char* codigoEvento;
    std::string noLog;
  } casos[] = {
      {"a correction letter", "resEvento_v1.01.xsd", Documento("07-resEvento-310-cce.xml"), kChave310, "1", "", "",
       ""},
      {"the summary of a cancellation", "resEvento_v1.01.xsd", ResumoCancelamento(kChave310), kChave310, "3",
       "110111", "135",
       "NF-e recebida cancelada pelo emitente - Schema: [resEvento_v1.01.xsd] - NF-e: [" + std::string(kChave310) +
           "] - NSU: [000000000000005] - Protocolo: [135260000000777]"},
      {"the whole cancellation, homologated out of time", "procEventoNFe_v1.00.xsd",
       ProcCancelamento(kChave400a, "155"), kChave400a, "3", "110111", "155",
       "NF-e recebida cancelada pelo emitente - Schema: [procEventoNFe_v1.00.xsd] - NF-e: [" +
           std::string(kChave400a) + "] - NSU: [000000000000006] - Protocolo: [143260000000555]"},
      {"a key the register does not hold", "resEvento_v1.01.xsd", ResumoCancelamento(kChaveCpf), kChaveCpf, "", "",
       "",
       "Cancelamento de NF-e não registrada ignorado - Schema: [resEvento_v1.01.xsd] - NF-e: [" +
           std::string(kChaveCpf) + "] - NSU: [000000000000007]"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.caso);
    estrada.Sefaz().AdicionaDocumentoDistribuicao(caso.schema, caso.documento);
    TiquesDoTimerDFe(1);
    const std::vector<std::pair<std::string, TValor>> chave{{"K", TValor::Texto(caso.chave)}};
    EXPECT_EQ(Banco().Valor("select STATUS_DOCTO from QZEV_DESTDFE where CHAVE_NFE = :K", chave), caso.status);
    EXPECT_EQ(Banco().Valor("select ULTIMO_EVENTO from QZEV_DESTDFE where CHAVE_NFE = :K", chave), caso.evento);
    EXPECT_EQ(Banco().Valor("select STATUS_EVENTO from QZEV_DESTDFE where CHAVE_NFE = :K", chave),
              caso.codigoEvento);
    if (!caso.noLog.empty()) {
      EXPECT_NE(Banco().LogDoDia().find(caso.noLog), std::string::npos) << Banco().LogDoDia();
    }
  }
  EXPECT_EQ(Registradas(), (std::vector<std::string>{kChave310, kChave400a}));
  EXPECT_EQ(Download(kChave310), "S");
  EXPECT_EQ(UltimoNsu(), "7");
  std::map<std::string, std::string> depois;
  for (const std::string& nome : Arquivos()) depois[nome] = LeArquivo(entrada / nome);
  EXPECT_EQ(depois, entregues);
}

// A whole NF-e reaches the ERP only proved as its issuer signed it and SEFAZ
// authorised it. One whose total was raised from 500.00 to 50000.00 after
// it was signed, and the same signed anew by whoever changed it with a
// certificate of their own naming the issuer, arrive beside a genuine one
// in an answer: at the server's tick each forged one is logged once, its
// register row marked refused and nothing of it written to the entry
// folder; the genuine one is delivered; the refused ones are handled (no
// longer kept) and never tried again.
TEST_F(MonitorDFe, AForgedNfeIsRefusedMarkedAndNeverWrittenToTheEntryFolder) {
  const std::string genuina = Nfe400(40);
  const auto comTotal = [](std::string xml) {
    xml.replace(xml.find("<vNF>500.00</vNF>"), 17, "<vNF>50000.00</vNF>");
    return xml;
  };
  const struct {
    const char* caso;
    std::string nfe;
    std::string recusa;
  } forjadas[] = {
      {"the total changed after it was signed", comTotal(Nfe400(41)), "assinatura digital inválida - "},
      {"changed and signed anew by a certificate no trusted authority issued",
       AssinaNfeProc(comTotal(Nfe400(42)),
                     estrada.Autoridade().Autoassinado(CertificadoDoEmitente("06929383000163"))),
       "certificado da assinatura não emitido por autoridade confiável: "},
  };
  estrada.Sefaz().AdicionaDocumentoDistribuicao("resNFe_v1.01.xsd", Resumo(ChaveDe(genuina)));
  for (const auto& f : forjadas) estrada.Sefaz().AdicionaDocumentoDistribuicao("resNFe_v1.01.xsd", Resumo(ChaveDe(f.nfe)));
  estrada.Sefaz().AdicionaDocumentoDistribuicao("procNFe_v4.00.xsd", genuina);
  for (const auto& f : forjadas) estrada.Sefaz().AdicionaDocumentoDistribuicao("procNFe_v4.00.xsd", f.nfe);

  for (int tique = 1; tique <= 2; ++tique) {
    SCOPED_TRACE(tique);
    static_cast<void>(TiquesDoTimerDFe(1));
    EXPECT_EQ(Download(ChaveDe(genuina)), "S");
    EXPECT_EQ(Arquivos().size(), 2u) << ::testing::PrintToString(Arquivos());
    EXPECT_FALSE(ArquivoDaChave(ChaveDe(genuina), "_env.txt").empty());
    for (const auto& f : forjadas) {
      SCOPED_TRACE(f.caso);
      const std::string chave = ChaveDe(f.nfe);
      EXPECT_EQ(Download(chave), "R");
      // The row keeps what SEFAZ's summary said (10.00), never the forged value.
      EXPECT_EQ(Banco().Valor("select count(*) from QZEV_DESTDFE where CHAVE_NFE = :K and VAL_DOCUMENTO = 10",
                              {{"K", TValor::Texto(chave)}}),
                "1");
      EXPECT_TRUE(ArquivoDaChave(chave, "").empty());
      const std::string linha = "NF-e recebida recusada: " + f.recusa;
      EXPECT_EQ(VezesNoLog(linha), 1) << Banco().LogDoDia();
      const std::string log = Banco().LogDoDia();
      const std::size_t onde = log.find(linha);
      ASSERT_NE(onde, std::string::npos);
      EXPECT_NE(log.substr(onde, log.find('\n', onde) - onde).find(" - NF-e: [" + chave + "] - NSU: ["),
                std::string::npos)
          << log.substr(onde, log.find('\n', onde) - onde);
    }
    EXPECT_EQ(Banco().Valor("select count(*) from QZEV_DFE_PENDENTES"), "0");
  }
  EXPECT_EQ(UltimoNsu(), "6");
}

// An NF-e is delivered only to a company it is addressed to: its dest, a
// party its issuer authorised to obtain its XML (autXML) or its carrier
// (transporta); a carrier of the company's CNPJ root (another
// establishment) counts only with DFE_RAIZ_CNPJ "S", and another
// establishment as its dest never does. Each NF-e below is correctly signed and
// arrives, after its summary, at the server's tick; one not addressed to
// the company is logged, its register row marked refused and nothing
// written.
TEST_F(MonitorDFe, AnNfeIsDeliveredOnlyToItsAddresseeAnAuthorisedPartyOrItsCarrier) {
  constexpr const char* kOutra = "99888777000100";
  constexpr const char* kFilial = "11222333000262";  // the company's root
  const struct {
    const char* caso;
    std::string destinatario, autXML, transportador;
    bool entregue, entreguePelaRaiz;
  } casos[] = {
      {"another company's, naming the company nowhere", kOutra, "", "", false, false},
      {"the company's own", kEmpresa, "", "", true, true},
      {"another's, the company authorised to obtain its XML", kOutra, kEmpresa, "", true, true},
      {"another's, the company its carrier", kOutra, "", kEmpresa, true, true},
      {"another establishment's of the company", kFilial, "", "", false, false},
      {"another's, another establishment of the company its carrier", kOutra, "", kFilial, false, true},
  };
  const auto nfe = [&](int numero, const auto& caso) {
    std::string xml = Nfe400DoNumero(numero);
    if (!caso.autXML.empty()) xml.insert(xml.find("<det "), "<autXML><CNPJ>" + caso.autXML + "</CNPJ></autXML>");
    if (!caso.transportador.empty()) {
      const std::string modFrete = "<modFrete>9</modFrete>";
      xml.insert(xml.find(modFrete) + modFrete.size(),
                 "<transporta><CNPJ>" + caso.transportador + "</CNPJ><xNome>TRANSPORTES</xNome></transporta>");
    }
    return ParaEmpresa(xml, caso.destinatario);
  };
  int numero = 50;
  for (const bool raiz : {false, true}) {
    SCOPED_TRACE(raiz ? "DFE_RAIZ_CNPJ S" : "DFE_RAIZ_CNPJ N");
    Banco().Executa("update QZEV_EMPRESAS set DFE_RAIZ_CNPJ = :R", {{"R", TValor::Texto(raiz ? "S" : "N")}});
    std::vector<std::string> nfes;
    for (const auto& caso : casos) nfes.push_back(nfe(++numero, caso));
    for (const std::string& x : nfes)
      estrada.Sefaz().AdicionaDocumentoDistribuicao("resNFe_v1.01.xsd", Resumo(ChaveDe(x)));
    for (const std::string& x : nfes) estrada.Sefaz().AdicionaDocumentoDistribuicao("procNFe_v4.00.xsd", x);
    static_cast<void>(TiquesDoTimerDFe(1));
    const std::string log = Banco().LogDoDia();
    for (std::size_t i = 0; i < std::size(casos); ++i) {
      SCOPED_TRACE(casos[i].caso);
      const std::string chave = ChaveDe(nfes[i]);
      const bool entregue = raiz ? casos[i].entreguePelaRaiz : casos[i].entregue;
      EXPECT_EQ(Download(chave), entregue ? "S" : "R");
      EXPECT_EQ(ArquivoDaChave(chave, "_env.txt").empty(), !entregue);
      EXPECT_EQ(ArquivoDaChave(chave, "_env.xml").empty(), !entregue);
      const std::string passada = "NF-e recebida não destinada à empresa [" + std::string(kEmpresa) +
                                  "] (destinatário [" + casos[i].destinatario +
                                  "], sem autXML nem transportador da empresa): não entregue - NF-e: [" + chave +
                                  "] - NSU: [";
      EXPECT_EQ(log.find(passada) != std::string::npos, !entregue) << log;
    }
    EXPECT_EQ(Banco().Valor("select count(*) from QZEV_DFE_PENDENTES"), "0");
  }
}

// What an earlier pass left prepared cannot be settled (the register cannot
// be read): the company is not served, and the pass fails with 9021 and the
// reason, so nothing is delivered beside a file whose fate is open.
TEST_F(MonitorDFe, InterruptedDeliveryThatCannotBeSettledKeepsTheCompanyFromBeingServed) {
  Adiciona("01-resNFe-310.xml");
  Monitora();
  ASSERT_TRUE(passagem.sucesso) << passagem.xMotivo;
  ASSERT_EQ(Download(kChave310), "N");
  const std::size_t pedidos = estrada.Sefaz().Requisicoes().size();
  const std::string preparado = std::string(kChave310) + "_20261120_100000_env.txt" + xml2txt::kSufixoPreparado;
  GravaArquivo(entrada / preparado, "0000;4.00;ENVIO\r\n");
  Banco().Executa("alter table QZEV_DESTDFE rename to QZEV_DESTDFE_FORA");
  Monitora();
  EXPECT_FALSE(passagem.sucesso);
  EXPECT_EQ(passagem.cStat.Texto(), "9021");
  const std::string motivo = "Erro ao concluir entregas interrompidas na pasta de entrada [" + entrada.Caminho() + "] -> ";
  EXPECT_EQ(passagem.xMotivo.rfind(motivo, 0), 0u) << passagem.xMotivo;
  EXPECT_NE(Banco().LogDoDia().find(motivo), std::string::npos);
  EXPECT_EQ(estrada.Sefaz().Requisicoes().size(), pedidos);
  EXPECT_EQ(Arquivos(), std::vector<std::string>{preparado});

  // The register is back: the file it says was not delivered is removed
  // and the company is served.
  Banco().Executa("alter table QZEV_DESTDFE_FORA rename to QZEV_DESTDFE");
  Monitora();
  EXPECT_TRUE(passagem.sucesso) << passagem.xMotivo;
  EXPECT_GT(estrada.Sefaz().Requisicoes().size(), pedidos);
  EXPECT_TRUE(Arquivos().empty()) << ::testing::PrintToString(Arquivos());
}

TEST_F(MonitorDFe, PassCutShortIsAskedAgainWithoutDoingAnythingTwice) {
  // A pass that ended before its ULTIMO_NSU was stored asks for the same
  // documents again (of a service that answers it).
  AceitaQualquerNsu();
  Adiciona("01-resNFe-310.xml");
  Adiciona("06-procNFe-310.xml");
  Monitora();
  Banco().Executa("update QZEV_EMPRESAS set ULTIMO_NSU = 0");
  Monitora();
  EXPECT_EQ(Registradas(), std::vector<std::string>{kChave310});
  EXPECT_EQ(Ciencias().size(), 1u);
  EXPECT_EQ(Arquivos().size(), 2u);
}

TEST_F(MonitorDFe, MoreWaitingThanOneAnswerIsAskedForInTheSamePass) {
  Banco().Executa("update QZEV_EMPRESAS set DFE_AUTOMATICO = 'N'");
  AdicionaResumos(60);
  Monitora();
  EXPECT_EQ(NsusPedidos(), (std::vector<std::string>{"000000000000000", "000000000000050"}));
  EXPECT_EQ(UltimoNsu(), "60");
  EXPECT_EQ(Registradas().size(), 60u);
  EXPECT_TRUE(Ciencias().empty());
}

// 3,000 summaries wait. Sent in one answer (a service that breaks its
// schema's 50, and holds no rule of the last ultNSU either), they are
// refused whole: no register row, no acknowledgement, ULTIMO_NSU kept.
// Sent 50 an answer, as the service does, each pass queues at most 50
// acknowledgements (what one hourly answer asks for, so SEFAZ's event
// service never receives more of the company in an hour) and asks for no
// further answer that would need the 51st; the later passes take the
// rest, each summary registered and acknowledged once.
TEST_F(MonitorDFe, ThreeThousandSummariesAreRefusedInOneAnswerAndPacedOverThePasses) {
  AceitaQualquerNsu();
  AdicionaResumos(3000);
  estrada.Sefaz().DefineDocumentosPorResposta(3000);
  Monitora();
  EXPECT_FALSE(passagem.sucesso);
  EXPECT_EQ(passagem.cStat.Texto(), "9021");
  EXPECT_EQ(passagem.xMotivo,
            "Erro ao processar documentos recebidos: resposta recusada: [3000] documentos (docZip), acima dos 50 "
            "que uma resposta pode trazer - o último NSU não foi alterado");
  EXPECT_NE(Banco().LogDoDia().find("9021 - " + passagem.xMotivo), std::string::npos);
  EXPECT_TRUE(Registradas().empty());
  EXPECT_TRUE(Ciencias().empty());
  EXPECT_EQ(UltimoNsu(), "0");

  estrada.Sefaz().DefineDocumentosPorResposta(50);
  std::size_t ciencias = 0;
  for (int vez = 1; vez <= 60; ++vez) {
    SCOPED_TRACE(vez);
    Monitora();
    ASSERT_TRUE(passagem.sucesso) << passagem.xMotivo;
    const std::size_t agora = Ciencias().size();
    EXPECT_EQ(agora - ciencias, 50u);
    ciencias = agora;
    EXPECT_EQ(UltimoNsu(), std::to_string(50 * vez));
    EXPECT_EQ(Registradas().size(), 50u * vez);
  }
  EXPECT_NE(Banco().LogDoDia().find("Limite da passagem atingido (50 ciências da operação, 0 bytes na pasta de "
                                    "entrada): os documentos após o NSU [000000000000050] ficam para a próxima "
                                    "passagem"),
            std::string::npos);
  // Each key acknowledged once.
  EXPECT_EQ(Banco().Valor("select count(distinct substr(ARQUIVO, instr(ARQUIVO, 'ID210210') + 8, 44)) from qzeventrada"),
            "3000");
  Monitora();
  EXPECT_EQ(Ciencias().size(), 3000u);
}

// 60 whole NF-e of about 6.5 MB each, their summaries registered: sent in
// one answer (a service that breaks its schema, and holds no rule of the
// last ultNSU either) they are refused whole and nothing is written; sent
// 50 an answer, a pass delivers each answer whole and asks for no further
// one once it wrote 64 MiB into the entry folder; the next pass delivers
// the rest, each NF-e once.
TEST_F(MonitorDFe, SixtyLargeNfeAreRefusedInOneAnswerAndDeliveredWithinTheBytesOfEachPass) {
  AceitaQualquerNsu();
  Banco().Executa("update QZEV_EMPRESAS set DFE_AUTOMATICO = 'N'");
  const std::vector<std::string> chaves = RegistraResumosNfe400(60);
  ASSERT_EQ(Registradas().size(), 60u);
  for (int numero = 1; numero <= 60; ++numero)
    estrada.Sefaz().AdicionaDocumentoDistribuicao("procNFe_v4.00.xsd", Nfe400(numero, 6'500'000));

  estrada.Sefaz().DefineDocumentosPorResposta(60);
  Monitora();
  EXPECT_EQ(passagem.cStat.Texto(), "9021");
  EXPECT_TRUE(Arquivos().empty());
  EXPECT_EQ(UltimoNsu(), "60");

  estrada.Sefaz().DefineDocumentosPorResposta(50);
  const std::size_t antes = estrada.Sefaz().Requisicoes().size();
  Monitora();
  ASSERT_TRUE(passagem.sucesso) << passagem.xMotivo;
  EXPECT_EQ(estrada.Sefaz().Requisicoes().size(), antes + 1) << "one answer, past the pass's bytes";
  EXPECT_EQ(UltimoNsu(), "110");
  EXPECT_EQ(Arquivos().size(), 100u);
  const std::string log = Banco().LogDoDia();
  EXPECT_NE(log.find("bytes na pasta de entrada): os documentos após o NSU [000000000000110] ficam para a próxima "
                     "passagem"),
            std::string::npos)
      << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
  Monitora();
  ASSERT_TRUE(passagem.sucesso) << passagem.xMotivo;
  EXPECT_EQ(UltimoNsu(), "120");
  for (const std::string& chave : chaves) {
    EXPECT_EQ(Download(chave), "S") << chave;
    EXPECT_FALSE(ArquivoDaChave(chave, "_env.txt").empty()) << chave;
  }
  EXPECT_EQ(Arquivos().size(), 120u);
}

// A supplier's name carrying line breaks (as character references) never
// forges a line of the daily log.
TEST_F(MonitorDFe, ASummarysValuesNeverBreakALogLine) {
  std::string resumo = Resumo("35261158716523000119550010000000011000000300");
  resumo.replace(resumo.find("FORNECEDOR DE TESTE"), 19, "FORNECEDOR&#13;&#10;01/01/2026 00:00:00 -> FALSO");
  estrada.Sefaz().AdicionaDocumentoDistribuicao("resNFe_v1.01.xsd", resumo);
  Monitora();
  const std::string log = Banco().LogDoDia();
  EXPECT_NE(log.find("Fornecedor: [FORNECEDOR\\x0D\\x0A01/01/2026 00:00:00 -> FALSO]"), std::string::npos) << log;
  EXPECT_EQ(log.find("\r\n01/01/2026 00:00:00 -> FALSO"), std::string::npos);
}

// The register's key goes into the monitor's manifestation requests: a
// summary whose key is not 44 digits is logged, escaped, and passed over,
// and the answer goes on past it.
TEST_F(MonitorDFe, ASummaryWhoseKeyIsNot44DigitsIsLoggedEscapedAndNeverRegistered) {
  const std::string valida = "35261158716523000119550010000000011000000300";
  const struct {
    const char* caso;
    std::string chave;  // as it stands in the summary's XML
    std::string noLog;  // as the log line shows it
  } casos[] = {
      {"a semicolon", "35261158716523000119550010000000021000000300;3300;1.00;X",
       "35261158716523000119550010000000021000000300;3300;1.00;X"},
      {"CR LF", "3526115871652300011955001000000003&#13;&#10;3300;1.00;Ciencia da Operacao",
       "3526115871652300011955001000000003\\x0D\\x0A3300;1.00;Ciencia da Operacao"},
      {"43 digits", valida.substr(0, 43), valida.substr(0, 43)},
  };
  for (const auto& caso : casos) estrada.Sefaz().AdicionaDocumentoDistribuicao("resNFe_v1.01.xsd", Resumo(caso.chave));
  estrada.Sefaz().AdicionaDocumentoDistribuicao("resNFe_v1.01.xsd", Resumo(valida));
  Monitora();
  EXPECT_EQ(Registradas(), std::vector<std::string>{valida});
  ASSERT_EQ(Ciencias().size(), 1u);
  EXPECT_NE(Ciencias()[0].find(valida), std::string::npos);
  EXPECT_EQ(UltimoNsu(), "4");
  const std::string log = Banco().LogDoDia();
  for (const auto& caso : casos) {
    EXPECT_NE(log.find("Resumo ignorado: chave de acesso inválida (deve ter 44 dígitos) - NF-e: [" + caso.noLog + "]"),
              std::string::npos)
        << caso.caso << "\n" << log;
  }
  EXPECT_EQ(log.find("\r\n3300;1.00;Ciencia"), std::string::npos) << log;
}

// The DF-e timer of the running server, fired by the test as the main loop
// would: the companies whose requests reached the stand-in, in order.
std::vector<std::string> PedidosPorTique(TEstradaEnvio& estrada, int tiques) {
  static_cast<void>(TiquesDoTimerDFe(tiques));
  std::vector<std::string> cnpjs;
  for (const auto& r : estrada.Sefaz().Requisicoes()) {
    const auto inicio = r.Mensagem.find("<CNPJ>");
    cnpjs.push_back(r.Mensagem.substr(inicio + 6, 14));
  }
  return cnpjs;
}

// The peak memory of the process so far, in MiB.
long PicoMemoriaMiB() {
  rusage uso{};
  getrusage(RUSAGE_SELF, &uso);
  return uso.ru_maxrss / 1024;
}

// A valid 138 carrying two million empty elements beside its lot, 8 MiB
// (far under the client's byte bound) that as a tree would take hundreds
// of megabytes, each time it was read: it is refused as it is read, logged,
// ULTIMO_NSU stays, and the pass asks nothing more until the next tick,
// which gets the documents from where the refused answer started.
TEST_F(MonitorDFe, AnAnswerOfMillionsOfEmptyElementsIsRefusedAndTheNextPassAsksAgain) {
  // The refused answer's ultNSU is none the server took: the next pass asks
  // from where it asked, an hour later.
  AceitaQualquerNsu();
  Adiciona("01-resNFe-310.xml");
  std::string compacta =
      "<retDistDFeInt xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><tpAmb>2</tpAmb>"
      "<verAplic>1.4.0</verAplic><cStat>138</cStat><xMotivo>Documento(s) localizado(s)</xMotivo>"
      "<dhResp>2026-12-18T10:30:00-03:00</dhResp><ultNSU>000000000000001</ultNSU><maxNSU>000000000000001</maxNSU>"
      "<loteDistDFeInt><docZip NSU=\"000000000000001\" schema=\"resNFe_v1.01.xsd\">H4sIAAAAAAAAAwMAAAAAAAAAAAA=</docZip>"
      "</loteDistDFeInt>";
  for (int i = 0; i < 2'000'000; ++i) compacta += "<a/>";
  TRoteiroSefaz roteiro;
  roteiro.Documento = compacta + "</retDistDFeInt>";
  compacta.clear();
  estrada.Sefaz().Roteiriza(TGrupoSefaz::Distribuicao, roteiro);
  roteiro.Documento.clear();
  const long picoAntes = PicoMemoriaMiB();
  const std::vector<std::string> eventos = TiquesDoTimerDFe(1);
  EXPECT_LT(PicoMemoriaMiB() - picoAntes, 200);
  EXPECT_EQ(estrada.Sefaz().Requisicoes().size(), 1u) << "not asked again in the same pass";
  EXPECT_EQ(UltimoNsu(), "0");
  EXPECT_TRUE(Registradas().empty());
  const std::string recusa =
      "9021 - Erro ao processar documentos recebidos: Resposta SOAP inválida: XML com mais de 100.000 nós "
      "(elementos, atributos e textos)";
  EXPECT_NE(Banco().LogDoDia().find(recusa), std::string::npos);
  EXPECT_TRUE(std::any_of(eventos.begin(), eventos.end(),
                          [&](const std::string& e) { return e.find(recusa) != std::string::npos; }))
      << ::testing::PrintToString(eventos);

  static_cast<void>(TiquesDoTimerDFe(1));
  EXPECT_EQ(NsusPedidos(), (std::vector<std::string>{"000000000000000", "000000000000000"}));
  EXPECT_EQ(Registradas(), std::vector<std::string>{kChave310});
  EXPECT_EQ(UltimoNsu(), "1");
}

TEST_F(MonitorDFe, TimerServesTheOnlyCompanyAtEachTick) {
  Adiciona("01-resNFe-310.xml");
  EXPECT_EQ(PedidosPorTique(estrada, 2), (std::vector<std::string>{kEmpresa, kEmpresa}));
  EXPECT_EQ(Registradas(), std::vector<std::string>{kChave310});
}

TEST_F(MonitorDFe, TimerRotatesOverEightCompaniesOnePerTick) {
  const std::vector<std::string> empresas = OitoEmpresas();
  std::vector<std::string> esperado = empresas;
  esperado.push_back(empresas.front());  // the ninth tick starts the round again
  EXPECT_EQ(PedidosPorTique(estrada, 9), esperado);
}

// The round's turn is kept in the configuration database before each
// pass: a restart (each run of TiquesDoTimerDFe is a server of its own),
// even one a company's pass caused, goes on with the next company instead of
// starting the round again, and a company no longer served starts it again.
TEST_F(MonitorDFe, ARestartGoesOnWithTheRoundsNextCompany) {
  const std::vector<std::string> empresas = OitoEmpresas();
  static_cast<void>(PedidosPorTique(estrada, 3));
  EXPECT_EQ(PedidosPorTique(estrada, 2), std::vector<std::string>(empresas.begin(), empresas.begin() + 5));
  EXPECT_EQ(Banco().Valor("select CNPJ from QZEV_VEZ_DFE"), empresas[5]);

  Banco().Executa("update QZEV_VEZ_DFE set CNPJ = '99999999000191'");
  const std::vector<std::string> pedidos = PedidosPorTique(estrada, 1);
  EXPECT_EQ(pedidos.back(), empresas.front());
}

TEST_F(MonitorDFe, EachCompanyAsksWithItsOwnCertificateOrNone) {
  estrada.InsereEmpresa("22333444000150", false);
  ConfiguraEmpresa("22333444000150");
  Monitora();
  // The second company has no certificate loaded: its request never
  // carries the first one's (the stand-in refuses it, the pass goes on and
  // its NSU stays).
  int daPrimeira = 0;
  for (const auto& r : estrada.Sefaz().Requisicoes()) {
    if (r.Mensagem.find("<CNPJ>22333444000150</CNPJ>") != std::string::npos) {
      EXPECT_TRUE(r.ImpressaoCertificado.empty());
    }
    else {
      ++daPrimeira;
      EXPECT_FALSE(r.ImpressaoCertificado.empty());
    }
  }
  EXPECT_EQ(daPrimeira, 1);
  EXPECT_EQ(UltimoNsu("22333444000150"), "0");
  // The first company was served; the second's failure is the pass's.
  EXPECT_FALSE(passagem.sucesso);
  EXPECT_EQ(passagem.cStat.Texto(), "9021");
  const std::string log = Banco().LogDoDia();
  EXPECT_LT(log.find("Inicio de processamento de DF-e para a empresa: [11222333000181]"),
            log.find("Inicio de processamento de DF-e para a empresa: [22333444000150]"));
  EXPECT_NE(log.find("Fim de processamento de DF-e para a empresa: [22333444000150]"), std::string::npos);

  // A pass that names a company serves that one alone.
  Monitora("22333444000150");
  daPrimeira = 0;
  for (const auto& r : estrada.Sefaz().Requisicoes())
    if (r.Mensagem.find("<CNPJ>11222333000181</CNPJ>") != std::string::npos) ++daPrimeira;
  EXPECT_EQ(daPrimeira, 1);
}

// Where a kill cuts a delivery short: the n-th time the delivery of that
// key reaches that step for a file whose name holds `arquivo` (the key
// itself for Registrado).
struct TCorte {
  TPassoEntrega passo;
  const char* arquivo;
  const char* oQueFica;  // what the case is about
};

class MonitorDFeMorto : public MonitorDFe {
 protected:
  // One DF-e pass in a child process, killed (SIGKILL: nothing of the pass
  // runs after it) when the delivery of `chave` reaches the cut. True when
  // it was killed there.
  bool PassagemMorta(const std::string& chave, const TCorte& corte) {
    const pid_t filho = fork();
    if (filho == 0) {
      auto conexao = ConexaoSQLite(Banco().BancoConfiguracao(), "", "");
      conexao->Open();
      TPexoMonitorDF monitor({.baseConfiguracao = conexao, .configuracao = ConfiguracaoDoPrograma()});
      monitor.SetObservadorEntrega([&](TPassoEntrega passo, const std::string& arquivo) {
        if (passo == corte.passo && Contem(arquivo, chave) && Contem(arquivo, corte.arquivo)) raise(SIGKILL);
      });
      _exit(monitor.ExecutaDFe("").sucesso ? 0 : 1);
    }
    int estado = 0;
    if (filho < 0 || waitpid(filho, &estado, 0) != filho) return false;
    return WIFSIGNALED(estado) && WTERMSIG(estado) == SIGKILL;
  }

  // The register, the inbox and the entry folder as before any pass.
  void Recomeca() {
    AceitaQualquerNsu();
    Banco().Executa("delete from QZEV_DESTDFE");
    Banco().Executa("delete from QZEV_DFE_PENDENTES");
    Banco().Executa("delete from qzeventrada");
    Banco().Executa("update QZEV_EMPRESAS set ULTIMO_NSU = 0");
    for (const fs::directory_entry& e : fs::directory_iterator(entrada.Caminho())) fs::remove(e.path());
  }

  // The file's inode (0 when there is none): a file written anew has
  // another.
  static ino_t Inode(const fs::path& arquivo) {
    struct stat dados {};
    return ::stat(arquivo.c_str(), &dados) == 0 ? dados.st_ino : 0;
  }

  // One answer of three summaries and their three NF-e (NSU 1 to 6): the
  // shared 3.10 and 4.00 ones and a third, which it gives.
  std::string AdicionaTresNfe() {
    const std::string terceira = Nfe400(27);
    for (const char* nome : {"01-resNFe-310.xml", "02-resNFe-400a.xml"}) Adiciona(nome);
    estrada.Sefaz().AdicionaDocumentoDistribuicao("resNFe_v1.01.xsd", Resumo(ChaveDe(terceira)));
    for (const char* nome : {"06-procNFe-310.xml", "09-procNFe-400a.xml"}) Adiciona(nome);
    estrada.Sefaz().AdicionaDocumentoDistribuicao("procNFe_v4.00.xsd", terceira);
    return terceira;
  }

  // The TXT a whole pass writes for a document.
  static std::string TxtEsperado(const std::string& documento) {
    std::vector<std::string> texto;
    EXPECT_TRUE(TPexoEntrada(TContextoOperacao{}).Executa(documento, texto).sucesso);
    return xml2txt::ConteudoArquivoEntrada(texto);
  }
};

TEST_F(MonitorDFeMorto, KilledAnywhereInADeliveryEachNfeArrivesOnceAndWhole) {
  const std::string terceira = AdicionaTresNfe();
  const struct {
    std::string chave;
    std::string documento;
  } nfes[] = {{kChave310, Entregavel("06-procNFe-310.xml")},
              {kChave400a, Entregavel("09-procNFe-400a.xml")},
              {ChaveDe(terceira), terceira}};
  // The cuts fall in the delivery of the second NF-e: the first is then
  // delivered and marked, and the answer's ULTIMO_NSU stored with its
  // documents, which the next pass handles before it asks for anything.
  const TCorte cortes[] = {
      {TPassoEntrega::Gravando, "_env.xml", "the XML copy half written"},
      {TPassoEntrega::Preparado, "_env.txt", "both files written, the register not marked"},
      {TPassoEntrega::Registrado, "", "the register marked, no file under its name"},
      {TPassoEntrega::Publicado, "_env.xml", "the XML copy under its name, the TXT not"},
      {TPassoEntrega::Publicado, "_env.txt", "both under their names, ULTIMO_NSU not stored"},
  };
  for (const TCorte& corte : cortes) {
    SCOPED_TRACE(corte.oQueFica);
    Recomeca();
    ASSERT_TRUE(PassagemMorta(kChave400a, corte));
    EXPECT_EQ(UltimoNsu(), "6");
    // What the ERP can import is never more than one whole TXT per NF-e.
    for (const std::string& nome : Arquivos()) {
      if (nome.size() > 8 && nome.substr(nome.size() - 8) == "_env.txt") {
        const std::string chave = nome.substr(0, 44);
        EXPECT_TRUE(chave == kChave310 || chave == kChave400a) << nome;
        EXPECT_EQ(LeArquivo(entrada / nome),
                  TxtEsperado(Entregavel(chave == kChave310 ? "06-procNFe-310.xml" : "09-procNFe-400a.xml")));
      }
    }

    // Past the second of the files' names, so that a second delivery could
    // not hide under the first one's name.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    Monitora();
    EXPECT_EQ(UltimoNsu(), "6");
    const std::vector<std::string> arquivos = Arquivos();
    EXPECT_EQ(arquivos.size(), 6u) << ::testing::PrintToString(arquivos);
    for (const auto& nfe : nfes) {
      int txt = 0, xml = 0;
      for (const std::string& nome : arquivos) {
        if (nome.rfind(nfe.chave, 0) != 0) continue;
        txt += nome.size() > 8 && nome.substr(nome.size() - 8) == "_env.txt";
        xml += nome.size() > 8 && nome.substr(nome.size() - 8) == "_env.xml";
      }
      EXPECT_EQ(txt, 1) << nfe.chave;
      EXPECT_EQ(xml, 1) << nfe.chave;
      EXPECT_EQ(LeArquivo(ArquivoDaChave(nfe.chave, "_env.xml")), nfe.documento + "\r\n") << nfe.chave;
      EXPECT_EQ(LeArquivo(ArquivoDaChave(nfe.chave, "_env.txt")), TxtEsperado(nfe.documento)) << nfe.chave;
      EXPECT_EQ(Download(nfe.chave), "S") << nfe.chave;
    }
    for (const std::string& nome : arquivos) EXPECT_EQ(nome.find(".tmp"), std::string::npos) << nome;
    EXPECT_EQ(Ciencias().size(), 3u);
  }
}

// Under the national rule a pass killed in the middle of an answer never
// gets that answer again (a request from the NSU before it is answered
// 656): what the answer still held was kept with its ultNSU, and the next
// tick of the server delivers it, each NF-e once, before it asks from that
// ultNSU.
TEST_F(MonitorDFeMorto, KilledMidAnswerTheNextPassDeliversWhatTheAnswerStillHeld) {
  const std::string terceira = AdicionaTresNfe();
  ASSERT_TRUE(PassagemMorta(kChave400a, {TPassoEntrega::Preparado, "_env.txt", "both files of the second NF-e"}));
  ASSERT_EQ(Download(kChave310), "S");
  ASSERT_EQ(Download(kChave400a), "N");
  // The first NF-e's files, by name and inode: a second delivery of it
  // would write them anew.
  std::map<std::string, ino_t> primeira;
  for (const std::string& nome : Arquivos())
    if (nome.rfind(kChave310, 0) == 0) primeira[nome] = Inode(entrada / nome);
  ASSERT_EQ(primeira.size(), 2u);

  static_cast<void>(TiquesDoTimerDFe(1));
  EXPECT_EQ(NsusPedidos(), (std::vector<std::string>{"000000000000000", "000000000000006"}));
  EXPECT_EQ(UltimoNsu(), "6");
  EXPECT_EQ(Arquivos().size(), 6u) << ::testing::PrintToString(Arquivos());
  for (const std::string& chave : {std::string(kChave310), std::string(kChave400a), ChaveDe(terceira)}) {
    EXPECT_EQ(Download(chave), "S") << chave;
    EXPECT_FALSE(ArquivoDaChave(chave, "_env.txt").empty()) << chave;
    EXPECT_FALSE(ArquivoDaChave(chave, "_env.xml").empty()) << chave;
  }
  EXPECT_EQ(LeArquivo(ArquivoDaChave(ChaveDe(terceira), "_env.txt")), TxtEsperado(terceira));
  for (const auto& [nome, inode] : primeira) EXPECT_EQ(Inode(entrada / nome), inode) << nome;
  EXPECT_EQ(Ciencias().size(), 3u);
  EXPECT_EQ(Banco().Valor("select count(*) from QZEV_DFE_PENDENTES"), "0");
}

// What a company keeps not handled is bounded: with an answer's 50 NF-e
// pending (the register refuses every mark) the pass asks nothing and says
// why; once the cause is gone they all arrive and the distribution goes on
// from the last ultNSU.
TEST_F(MonitorDFe, AnAnswersWorthOfPendingDocumentsAsksNothingUntilTheyAreHandled) {
  Banco().Executa("update QZEV_EMPRESAS set DFE_AUTOMATICO = 'N'");
  const std::vector<std::string> chaves = RegistraResumosNfe400(50);
  ASSERT_EQ(Registradas().size(), 50u);
  for (int numero = 1; numero <= 50; ++numero)
    estrada.Sefaz().AdicionaDocumentoDistribuicao("procNFe_v4.00.xsd", Nfe400(numero));
  RecusaMarcas();
  Monitora();
  EXPECT_FALSE(passagem.sucesso);
  EXPECT_EQ(UltimoNsu(), "100");
  EXPECT_EQ(Banco().Valor("select count(*) from QZEV_DFE_PENDENTES"), "50");

  const std::size_t pedidos = estrada.Sefaz().Requisicoes().size();
  Monitora();
  EXPECT_EQ(estrada.Sefaz().Requisicoes().size(), pedidos);
  EXPECT_FALSE(passagem.sucesso);
  EXPECT_EQ(passagem.cStat.Texto(), "9021");
  EXPECT_NE(Banco().LogDoDia().find("9021 - Erro ao processar documentos recebidos: [50] documentos pendentes ("),
            std::string::npos);
  for (const std::string& nome : Arquivos()) EXPECT_TRUE(Contem(nome, xml2txt::kSufixoPreparado)) << nome;

  Banco().Executa("drop trigger recusa_marca");
  estrada.Sefaz().AdicionaDocumentoDistribuicao("resNFe_v1.01.xsd", Resumo(kChave310));
  Monitora();
  EXPECT_TRUE(passagem.sucesso) << passagem.xMotivo;
  EXPECT_EQ(NsusPedidos().back(), "000000000000100");
  EXPECT_EQ(UltimoNsu(), "101");
  for (const std::string& chave : chaves) EXPECT_EQ(Download(chave), "S") << chave;
  EXPECT_EQ(Arquivos().size(), 100u);
  EXPECT_EQ(Banco().Valor("select count(*) from QZEV_DFE_PENDENTES"), "0");
}

// The register refuses the mark of a delivered NF-e: its files are never
// published, the NF-e is logged with its NSU and stays pending, and the
// rest of the answer is handled (it is never asked for again); the pass
// ends as a failure and the next one starts at the answer's ultNSU. Each
// pass tries the pending NF-e first, once, until the register takes the
// mark: then it arrives, once.
TEST_F(MonitorDFe, MarkThatFailsPublishesNothingAndTheNfeArrivesOnceTheRegisterTakesIt) {
  Adiciona("01-resNFe-310.xml");
  Adiciona("06-procNFe-310.xml");
  Adiciona("02-resNFe-400a.xml");
  RecusaMarcas();
  Monitora();
  EXPECT_EQ(Download(kChave310), "N");
  EXPECT_TRUE(ArquivoDaChave(kChave310, "_env.txt").empty());
  EXPECT_TRUE(ArquivoDaChave(kChave310, "_env.xml").empty());
  EXPECT_EQ(Registradas(), (std::vector<std::string>{kChave310, kChave400a}));
  EXPECT_EQ(UltimoNsu(), "3");
  const std::string log = Banco().LogDoDia();
  EXPECT_NE(log.find("Erro ao atualizar download para NF-e: [" + std::string(kChave310) + "] -> "), std::string::npos)
      << log;
  EXPECT_NE(log.find("9021 - Erro ao processar documentos recebidos: "), std::string::npos);
  const std::string naoTratado =
      " - NSU: [000000000000002] - Schema: [procNFe_v3.10.xsd] não tratado (pendente para a próxima passagem)";
  EXPECT_NE(log.find(naoTratado), std::string::npos) << log;
  EXPECT_FALSE(passagem.sucesso);
  EXPECT_EQ(passagem.cStat.Texto(), "9021");

  // Still refused at the next pass: tried once, logged once, still pending;
  // the request asks from the answer's ultNSU all the same.
  Monitora();
  EXPECT_FALSE(passagem.sucesso);
  EXPECT_EQ(VezesNoLog(naoTratado), 2);
  EXPECT_EQ(NsusPedidos().back(), "000000000000003");
  EXPECT_EQ(Download(kChave310), "N");
  for (const std::string& nome : Arquivos()) EXPECT_TRUE(Contem(nome, xml2txt::kSufixoPreparado)) << nome;

  Banco().Executa("drop trigger recusa_marca");
  Monitora();
  EXPECT_TRUE(passagem.sucesso) << passagem.xMotivo;
  EXPECT_EQ(passagem.cStat.Texto(), "137");
  EXPECT_EQ(NsusPedidos().back(), "000000000000003");
  EXPECT_EQ(VezesNoLog(naoTratado), 2);
  EXPECT_EQ(Download(kChave310), "S");
  EXPECT_EQ(LeArquivo(ArquivoDaChave(kChave310, "_env.xml")), Entregavel("06-procNFe-310.xml") + "\r\n");
  EXPECT_FALSE(ArquivoDaChave(kChave310, "_env.txt").empty());
  EXPECT_EQ(Arquivos().size(), 2u) << ::testing::PrintToString(Arquivos());
  EXPECT_EQ(Ciencias().size(), 2u);

  Monitora();
  EXPECT_EQ(Arquivos().size(), 2u) << "delivered once";
  EXPECT_EQ(UltimoNsu(), "3");
}

// A main loop whose message pumps run the calls handed to the main thread,
// as the program's does (the event log pumps while a pass serves a row).
class TAgendadorQueBombeia : public TAgendadorTeste {
 public:
  void ProcessaMensagens() override {
    TAgendadorTeste::ProcessaMensagens();
    Fila().Drena();
  }
};

TEST_F(MonitorDFe, DistributionQueuedDuringARequestRowRunsAfterTheRow) {
  Adiciona("01-resNFe-310.xml");
  Adiciona("06-procNFe-310.xml");
  TSaidaEventosTeste saida;
  TAgendadorQueBombeia agendador;
  std::vector<std::string> ordem;
  TAmbienteServidor ambiente(TContextoPrograma::Atual());
  std::unique_ptr<TPexoMenu> menu;
  TCatalogoPexo catalogo = CatalogoPexo();
  catalogo.Tipo("EVENTO").envio.operacao = [&](const TContextoOperacao&) {
    // The DF-e timer fires while the row is served, and the row pumps.
    menu->dmPexoServicos().tmMonitorDFTimer();
    agendador.Fila().AguardaPendentes(1);
    menu->Principal().GravaEvento("a linha segue", false);
    ordem.push_back("linha");
    return TResultadoOperacao{true, TCodigoSefaz::csEventoVinculado, "Evento registrado e vinculado a NF-e"};
  };
  const TProcessaDFe distribuicao = catalogo.ProcessaDFe;
  catalogo.ProcessaDFe = [&](const std::string& cnpj, std::shared_ptr<TConexao> banco,
                              const TConfiguracaoOperacao& configuracao) {
    ordem.push_back(ProcessandoVerificacao ? "DF-e dentro de um passo" : "DF-e");
    return distribuicao(cnpj, std::move(banco), configuracao);
  };
  menu = std::make_unique<TPexoMenu>(saida, agendador, ambiente, std::move(catalogo));
  menu->FormShow({"/AUTO"});
  Banco().Executa(
      "insert into QZEV_REQANDAMENTO (SEQUENCIA, KIND, TIPO_KIND, CHAVE_NFE, SITUACAO, XML_ORIGINAL, CODIGO_STATUS,"
      " EMITENTE, ID_SERVER, ID_INSTANCIA) values (1, 0, 'EVENTO', :C, 0, '<envEvento/>', 0, :E, '1', '1')",
      {{"C", TValor::Texto(kChave310)}, {"E", TValor::Texto(kEmpresa)}});

  menu->Principal().tmProcessaRequisicaoTimer();
  // Held while the row was served, run right after it; the acknowledgement
  // it queued is served in the same tick (its row fires the timer again).
  ASSERT_GE(ordem.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(ordem.begin(), ordem.begin() + 2), (std::vector<std::string>{"linha", "DF-e"}));
  EXPECT_EQ(std::count(ordem.begin(), ordem.end(), "DF-e dentro de um passo"), 0) << ::testing::PrintToString(ordem);
  EXPECT_EQ(agendador.Fila().Pendentes(), 0u);
  EXPECT_EQ(Download(kChave310), "S");
  EXPECT_EQ(Arquivos().size(), 2u);
  menu.reset();
}

// The recipient's manifestations go to the national environment's event
// service, which answers inside nfeRecepcaoEventoNFResult: the automatic
// acknowledgement of the distribution and the monitor's manifestation are
// each sent once and end registered, in the work row and in the DF-e
// register; and when the answer was lost and the key's situation does not
// list the event, the event sent again is answered as a duplicate (573),
// which settles the row from what SEFAZ holds instead of sending it once
// more.
class ManifestacaoNacional : public MonitorDFe {
 protected:
  void SetUp() override {
    MonitorDFe::SetUp();
    // The event service of the national environment at the stand-in.
    Banco().Executa("update QZEV_WEBSERVICE set HOM_RECEPCAOEVENTO = :URL, HOM_RECEPCAOEVENTO_VER = '4.00'",
                    {{"URL", TValor::Texto(estrada.Sefaz().Url("hom", "an", "NFeRecepcaoEvento4"))}});
  }

  // The request the monitor's received documents screen leaves for a
  // confirmation of the operation (monitor/uManifestoDestinatario.cpp), of
  // the version of the company's event endpoint.
  static std::string ConfirmacaoDoMonitor(const std::string& chave) {
    return "0000;4.00;EVENTO\r\n1000;000000000000001\r\n2000;4.00\r\n2100;ID210200" + chave + "01;35;2;" +
           kEmpresa + ";" + chave + ";2026-12-15T10:15:30-03:00;210200;1;4.00\r\n3200;4.00;Confirmacao da Operacao\r\n";
  }

  // The events the stand-in took, once it has recorded every call it took
  // (a connection it reset is recorded after the client saw the reset).
  std::size_t EventosEnviados() {
    for (int i = 0; i < 5000 && estrada.Sefaz().EmAtendimento() > 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::size_t n = 0;
    for (const auto& r : estrada.Sefaz().Requisicoes()) n += r.RaizMensagem == "envEvento";
    return n;
  }
  std::string Registro(const std::string& chave, const std::string& coluna) {
    return Banco().Valor("select " + coluna + " from QZEV_DESTDFE where CHAVE_NFE = :K", {{"K", TValor::Texto(chave)}});
  }
  std::string Requisicao(const std::string& tipo, const std::string& coluna) {
    return Banco().Valor("select " + coluna + " from QZEV_REQANDAMENTO where TIPO_KIND = 'EVENTO' and XML_ORIGINAL like '%" +
                         tipo + "%'");
  }
  // One tick of the server `segundos` from now on the program's clock.
  void Tique(int segundos) {
    TAgendadorTeste agendador;
    agendador.agora = Now() + segundos / 86400.0;
    TAmbienteServidor ambiente(TContextoPrograma::Atual());
    TPexoMenu menu(saida, agendador, ambiente);
    menu.FormShow({"/AUTO"});
    menu.Principal().tmProcessaRequisicaoTimer();
  }
  TSaidaEventosTeste saida;
};

TEST_F(ManifestacaoNacional, TheAcknowledgementAndTheMonitorsManifestationAreRegisteredOnce) {
  estrada.Sefaz().AdicionaDocumentoDistribuicao("resNFe_v1.01.xsd", Resumo(kChave310));
  estrada.Sefaz().AdicionaDocumentoDistribuicao("resNFe_v1.01.xsd", Resumo(kChave400a));
  Banco().Executa("update QZEV_EMPRESAS set DFE_AUTOMATICO = 'S'");
  Monitora();
  ASSERT_EQ(Registradas().size(), 2u);
  ASSERT_EQ(Ciencias().size(), 2u);
  Banco().Executa("delete from qzeventrada where ARQUIVO like :K", {{"K", TValor::Texto("%" + std::string(kChave400a) + "%")}});
  ASSERT_GT(Banco().InsereEntrada(ConfirmacaoDoMonitor(kChave400a).c_str(), std::string(kEmpresa) + "@1@1"), 0);

  Tique(0);
  EXPECT_EQ(EventosEnviados(), 2u);
  EXPECT_TRUE(estrada.Sefaz().Violacoes().empty()) << estrada.Sefaz().Violacoes()[0];
  const std::pair<const char*, const char*> manifestacoes[] = {{"210210", kChave310}, {"210200", kChave400a}};
  for (const auto& [tipo, chave] : manifestacoes) {
    SCOPED_TRACE(tipo);
    EXPECT_EQ(Requisicao(tipo, "SITUACAO"), "9");
    EXPECT_EQ(Requisicao(tipo, "CODIGO_STATUS"), "135") << Requisicao(tipo, "DESCR_STATUS");
    EXPECT_NE(Requisicao(tipo, "XML_RETORNO").find("<procEventoNFe"), std::string::npos);
    EXPECT_EQ(Registro(chave, "STATUS_EVENTO"), "135");
    EXPECT_EQ(Registro(chave, "ULTIMO_EVENTO"), tipo);
  }
  Tique(3600);
  EXPECT_EQ(EventosEnviados(), 2u) << "nothing is sent again";
}

// With the web-service sets a new installation gets, the acknowledgement
// goes to the national environment's set (91), as an event of the national
// environment (cOrgao 91), and its answer in AN's element is read.
TEST_F(ManifestacaoNacional, WithTheShippedSetsTheAcknowledgementGoesToTheNationalEnvironmentAndIsRegistered) {
  estrada.ConjuntosDaSefaz();
  Banco().Executa("update QZEV_EMPRESAS set AUT_DFE = 91");
  estrada.Sefaz().AdicionaDocumentoDistribuicao("resNFe_v1.01.xsd", Resumo(kChave310));
  Monitora();
  ASSERT_EQ(Ciencias().size(), 1u) << Banco().LogDoDia();
  Tique(0);
  ASSERT_EQ(EventosEnviados(), 1u);
  for (const auto& r : estrada.Sefaz().Requisicoes()) {
    if (r.RaizMensagem != "envEvento") continue;
    EXPECT_EQ(r.Caminho, "/hom/91/NFeRecepcaoEvento4");
    EXPECT_NE(r.Mensagem.find("<cOrgao>91</cOrgao>"), std::string::npos) << r.Mensagem;
  }
  EXPECT_TRUE(estrada.Sefaz().Violacoes().empty()) << estrada.Sefaz().Violacoes()[0];
  EXPECT_EQ(Requisicao("210210", "CODIGO_STATUS"), "135") << Requisicao("210210", "DESCR_STATUS");
  EXPECT_EQ(Registro(kChave310, "STATUS_EVENTO"), "135");
}

TEST_F(ManifestacaoNacional, ADuplicateAnswerToTheResentAcknowledgementSettlesIt) {
  estrada.Sefaz().AdicionaDocumentoDistribuicao("resNFe_v1.01.xsd", Resumo(kChave310));
  Monitora();
  ASSERT_EQ(Ciencias().size(), 1u);
  // AN registers the acknowledgement, and its answer is lost.
  TRoteiroSefaz corte;
  corte.Falha = tezmo::fakes::TFalhaFake::ResetAposProcessar;
  estrada.Sefaz().Roteiriza(TGrupoSefaz::Evento, corte);
  Tique(0);
  EXPECT_EQ(EventosEnviados(), 1u);
  EXPECT_EQ(Requisicao("210210", "CODIGO_STATUS"), "9013");
  EXPECT_EQ(Registro(kChave310, "STATUS_EVENTO"), "");

  // The key's situation does not list it: the acknowledgement goes again,
  // and AN answers it as a duplicate.
  TRoteiroSefaz semEventos;
  semEventos.Documento = "<retConsSitNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
                         "<verAplic>SP_NFE</verAplic><cStat>217</cStat><xMotivo>Rejeição: NF-e não consta na base de"
                         " dados da SEFAZ</xMotivo><cUF>35</cUF><chNFe>" + std::string(kChave310) +
                         "</chNFe></retConsSitNFe>";
  for (int i = 0; i < 2; ++i) estrada.Sefaz().Roteiriza(TGrupoSefaz::Consulta, semEventos);
  Tique(3600);
  EXPECT_EQ(EventosEnviados(), 2u);
  EXPECT_EQ(Requisicao("210210", "CODIGO_STATUS"), "135") << Requisicao("210210", "DESCR_STATUS");
  EXPECT_NE(Requisicao("210210", "DESCR_STATUS").find("573"), std::string::npos) << Requisicao("210210", "DESCR_STATUS");
  EXPECT_EQ(Registro(kChave310, "STATUS_EVENTO"), "135");
  EXPECT_EQ(Registro(kChave310, "ULTIMO_EVENTO"), "210210");
  Tique(7200);
  EXPECT_EQ(EventosEnviados(), 2u) << "a duplicate is never sent a third time";
}

}  // namespace
