#include "EstradaEnvioTeste.h"

#include <sstream>
#include <stdexcept>

#include "ServicosDoStandIn.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/config/uWebServicesSefaz.h"
#include "foundation/xml/uVorquelCertificado.h"
#include "foundation/xml/uXmlFramework.h"
#include "server/esteira/uAmbienteServidor.h"
#include "server/esteira/uPexoMenu.h"
#include "server/mensagens/uPexoRespostaErp.h"
#include "server/sefaz/uHttpPost.h"

namespace tezmo::test {

// The fixture must contain </dest>: without it find gives npos and insert throws
// std::out_of_range.
std::string Nfe400() {
  std::string xml = LeArquivo(PastaFontes() + "/tests/fixtures/nfe-4.00-sem-assinatura.xml");
  xml.insert(xml.find("</dest>"), std::string("<email>") + kEmailDestinatario + "</email>");
  return xml;
}

// Moves the fixture to contingency by text replacement, keeping key and fields in agreement: the
// emission digit goes from 1 to 6 inside the key as well as in tpEmis, which turns the check digit
// from 8 to 9 in both the key and cDV.
std::string NfeSvc400() {
  std::string xml = Nfe400();
  // Replaces the first occurrence only, and throws when the text is absent, so a changed fixture
  // stops the test instead of yielding a half-converted NF-e.
  const auto troca = [&xml](const std::string& de, const std::string& para) {
    const auto onde = xml.find(de);
    if (onde == std::string::npos) throw std::runtime_error("NF-e de contingência: sem " + de);
    xml.replace(onde, de.size(), para);
  };
  troca(std::string("NFe") + kChave400, std::string("NFe") + kChaveSvc400);
  troca("<tpEmis>1</tpEmis>", "<tpEmis>6</tpEmis>");
  troca("<cDV>8</cDV>", "<cDV>9</cDV>");
  // The schema is a fixed sequence in which dhCont and xJust come right after verProc, hence the
  // insertion at that closing tag.
  troca("</verProc>", "</verProc><dhCont>2024-12-10T09:00:00-03:00</dhCont>"
                      "<xJust>Autorizador da UF fora do ar desde as nove horas</xJust>");
  return xml;
}

// Takes the NFe element out of the authorised nfeProc, leaving the protocol behind, then cuts from
// the start of <Signature to the end of its closing tag.
std::string Nfe310() {
  std::string nfe = SeparaTagXml(LeArquivo(PastaFontes() + "/tests/fixtures/nfe310/nfeProc310_autorizada.xml"),
                                 "NFe", true);
  const auto inicio = nfe.find("<Signature");
  const std::string fim = "</Signature>";
  nfe.erase(inicio, nfe.find(fim, inicio) + fim.size() - inicio);
  return nfe;
}

// autoridade_ is built from the path of pastaCertificados_, so that folder has to stay declared
// before it in the class.
TEstradaEnvio::TEstradaEnvio(bool prefixoNs2, const TOpcoesInstalacao& instalacao, int segundosConexaoOciosa)
    : instalacao_(instalacao), autoridade_(pastaCertificados_.Caminho()) {
  // The test authority, which issued the stand-ins' certificates, is the
  // installation's extra bundle; the emissions are checked against the
  // official schemas before they are sent.
  const std::string conexao = instalacao_.Pasta() + "/TezmoNFeConexao.dat";
  // Appended before LeConexao runs below, because the settings object takes these paths from the
  // file.
  GravaArquivo(conexao, LeArquivo(conexao) + "[CONFIG]\r\nPATH_CA=" + autoridade_.ArquivoCertificado() +
                            "\r\nPATH_SCHEMA=" + PastaSchemas() + "\r\n");
  ConfiguracaoNFe = std::make_unique<TConfigNFe>();
  ConfiguracaoNFe->LeConexao();
  if (const TResultadoOperacao abertura = ConfiguracaoNFe->BancoSrv().Abrir(); !abertura.sucesso)
    throw std::runtime_error(abertura.xMotivo);
  // The upgrade starts from the version the open database reports, so it can only follow Abrir; a
  // failure in either one throws and no half-made road reaches a test.
  if (const TResultadoOperacao versao = ConfiguracaoNFe->AtualizaVersao(ConfiguracaoNFe->GetVersaoBanco());
      !versao.sucesso)
    throw std::runtime_error(versao.xMotivo);

  OpcoesCertificado opcoes;
  opcoes.nome = "127.0.0.1";
  opcoes.servidor = true;
  servidor_ = autoridade_.Emite(opcoes);
  tezmo::fakes::TConfiguracaoFakeSefaz configuracao;
  configuracao.CertificadoServidorPem = LeArquivo(servidor_.arquivoCertificado);
  configuracao.ChaveServidorPem = LeArquivo(servidor_.arquivoChave);
  configuracao.CaClientesPem = LeArquivo(autoridade_.ArquivoCertificado());
  configuracao.PastaSchemas = PastaSchemas();
  configuracao.PrefixoNs2 = prefixoNs2;
  configuracao.SegundosConexaoOciosa = segundosConexaoOciosa;
  sefaz_ = std::make_unique<tezmo::fakes::FakeSefaz>(configuracao);
  ConfiguraEnderecos("4.00");
}

// contexto_ is the first member and so is destroyed last, after the installation; that is why it
// is emptied by hand here rather than left to its own destructor.
TEstradaEnvio::~TEstradaEnvio() {
  FechaConexoesDosClientes();  // or the stand-in's stop waits out their idle time
  sefaz_.reset();
  contexto_.Esvazia();  // before the installation's folder goes
}

tezmo::fakes::FakeZandor TEstradaEnvio::NovoZandor() const {
  return tezmo::fakes::FakeZandor(LeArquivo(servidor_.arquivoCertificado), LeArquivo(servidor_.arquivoChave));
}

// The company's row gets the certificate and its password in either case; carregaCertificado false
// only leaves it out of the server's dictionary, which gives a test a company whose certificate is
// stored but not loaded.
void TEstradaEnvio::InsereEmpresa(const std::string& cnpj, bool carregaCertificado, int uf) {
  const CertificadoTeste certificado = autoridade_.EmiteEmpresa("EMPRESA TESTE LTDA", cnpj);
  instalacao_.InsereEmpresa(cnpj, "1", "1", "Empresa Teste", uf, certificado.pfx, certificado.senha, 2);
  if (!carregaCertificado) return;
  const auto carregado = Certificado(certificado.pfx, certificado.senha);
  if (!carregado.sucesso) throw std::runtime_error("certificado de teste: " + carregado.xMotivo);
  AdicionaCertificado(FormataEmissor(cnpj, "1", "1"), carregado.valor);
}

// Rewrites both endpoint tables from scratch, so it can be called again to change generation in
// mid-test. Any layout other than "4.00" is taken as 3.10. State 35 is the only one left
// afterwards, using set 1 for everything except WS_SVC, which names set 2.
void TEstradaEnvio::ConfiguraEnderecos(const std::string& layout) {
  instalacao_.Executa("delete from QZEV_WEBSERVICE");
  instalacao_.Executa("delete from QZEV_ESTADOS");
  const std::string versao = layout == "4.00" ? "4.00" : "3.10";
  // Set 1 is the normal authoriser, type 0 under the path "aut"; set 2 is the contingency one,
  // type 6 under "svc".
  for (int conjunto = 1; conjunto <= 2; ++conjunto) {
    std::string colunas = "COD_WEBSERVICE, TIPO_AUTORIZADOR";
    std::string valores = std::to_string(conjunto) + ", " + (conjunto == 1 ? "0" : "6");
    for (const TServicoDoStandIn& s : kServicosDoStandIn) {
      if (s.alcance != TAlcanceServico::Emissao) continue;
      for (const char* ambiente : {"PRO", "HOM"}) {
        const std::string prefixo = ambiente;
        const std::string url = sefaz_->Url(prefixo == "PRO" ? "pro" : "hom", conjunto == 1 ? "aut" : "svc",
                                            layout == "4.00" ? s.sufixo400 : s.sufixo310);
        // Names and values grow together, an address and its version for each environment, so a
        // change to one string needs the same change in the other.
        colunas += ", " + prefixo + "_" + s.coluna + ", " + prefixo + "_" + s.coluna + "_VER";
        valores += ", '" + url + "', '" + versao + "'";
      }
    }
    instalacao_.Executa("insert into QZEV_WEBSERVICE (" + colunas + ") values (" + valores + ")");
  }
  instalacao_.Executa(
      "insert into QZEV_ESTADOS (COD_UF, DES_UF, WS_AUTORIZACAO, WS_EVENTOS, WS_EPEC, WS_SVC, WS_EVENTO_UF)"
      " values (35, 'SP', 1, 1, 1, 2, 1)");
}

void TEstradaEnvio::ConjuntosDaSefaz() {
  // The 27 states a new installation has (ConfiguraEnderecos kept only 35).
  std::istringstream tabelas(LeArquivo(PastaFontes() + "/db/tabelas.sql"));
  // Expects each INSERT on a single line of the script. The state's code is the number after
  // "VALUES (", 8 characters long, where stoi stops at the comma; a code already in the table,
  // such as 35, is skipped, which avoids inserting it twice.
  for (std::string linha; std::getline(tabelas, linha);)
    if (linha.rfind("INSERT INTO QZEV_ESTADOS", 0) == 0 &&
        instalacao_.Valor("select count(*) from QZEV_ESTADOS where COD_UF = :U",
                          {{"U", TValor::Inteiro(std::stoi(linha.substr(linha.find("VALUES (") + 8)))}}) == "0")
      instalacao_.Executa(linha.substr(0, linha.find_last_of(';')));
  instalacao_.Executa("delete from QZEV_WEBSERVICE");
  // The set codes the states hold so far refer to rows just deleted, so they are cleared before
  // the shipped sets are installed.
  instalacao_.Executa("update QZEV_ESTADOS set WS_AUTORIZACAO = null, WS_EVENTOS = null, WS_EPEC = null,"
                      " WS_SVC = null, WS_EVENTO_UF = null");
  InstalaWebServicesSefaz(*ConfiguracaoNFe->BancoSrv().Conexao());
  // The stand-in's service for each column the shipped sets fill.
  for (const TServicoDoStandIn& s : kServicosDoStandIn)
    for (const std::string ambiente : {"pro", "hom"}) {
      const std::string campo = (ambiente == "pro" ? "PRO_" : "HOM_") + std::string(s.coluna);
      instalacao_.Executa("update QZEV_WEBSERVICE set " + campo + " = :BASE || COD_WEBSERVICE || :SERVICO where " +
                              campo + " is not null",
                          {{"BASE", TValor::Texto("https://127.0.0.1:" + std::to_string(sefaz_->Porta()) + "/" +
                                                  ambiente + "/")},
                           {"SERVICO", TValor::Texto(std::string("/") + s.sufixo400)}});
    }
}

// Writes the row directly, without a parser, so a test can start from any situation. The key and
// issuer are stored as given and not read from the XML; a caller passing another NF-e has to pass
// its chave and cnpj too.
std::int64_t TEstradaEnvio::InsereEnvio(const std::string& xml, int situacao, const std::string& versao,
                                        const std::string& chave, const std::string& cnpj,
                                        const std::string& recibo, const std::string& email) {
  // Takes the highest number plus one; in an empty table coalesce gives 0 and the first row is 1.
  const std::string maior = instalacao_.Valor("select coalesce(max(SEQUENCIA), 0) from QZEV_REQANDAMENTO");
  const std::int64_t sequencia = std::stoll(maior) + 1;
  instalacao_.Executa(
      "insert into QZEV_REQANDAMENTO (SEQUENCIA, KIND, TIPO_KIND, CHAVE_NFE, EMITENTE, DATA_HORA, CODIGO_STATUS,"
      " DESCR_STATUS, VERSAO, SITUACAO, XML_ORIGINAL, RECIBO_ENVIO, EMAIL_ENVIO, ID_SERVER, ID_INSTANCIA)"
      " values (:SEQ, 0, 'ENVIO', :CHAVE, :CNPJ, '2024-12-10 10:15:30', 0, '', :VERSAO, :SITUACAO, :XML, :RECIBO,"
      " :EMAIL, '1', '1')",
      {{"SEQ", TValor::Inteiro(sequencia)},
       {"CHAVE", TValor::Texto(chave)},
       {"CNPJ", TValor::Texto(cnpj)},
       {"VERSAO", TValor::Texto(versao)},
       {"SITUACAO", TValor::Inteiro(situacao)},
       {"XML", TValor::Memo(xml)},
       {"RECIBO", recibo.empty() ? TValor() : TValor::Texto(recibo)},
       {"EMAIL", email.empty() ? TValor() : TValor::Texto(email)}});
  return sequencia;
}

// Opens the context here and hands it to the operation, whereas Executa passes the unopened
// request and leaves the opening to the step. The waiter has to be swapped before the request is
// moved into the context.
std::unique_ptr<TPexoEnvio> TEstradaEnvio::Operacao(std::int64_t sequencia, const TTemposEnvio& tempos,
                                                   TEspera espera) {
  TContextoOperacao pedido = Pedido(sequencia);
  if (espera) pedido.espera = std::move(espera);
  auto operacao = std::make_unique<TPexoEnvio>(AbreContexto(std::move(pedido), TCertificadoExigido::Sempre), tempos);
  return operacao;
}

// passo is a pointer to member, so the caller names which step of the kind to run. tipo refers
// into catalogo, which therefore has to live until the step returns.
TResultadoOperacao TEstradaEnvio::Executa(TPassoDoTipo TTipoRequisicao::*passo, std::int64_t sequencia,
                                          const std::string& tipoKind) {
  TCatalogoPexo catalogo = CatalogoPexo();
  const TTipoRequisicao& tipo = catalogo.Tipo(tipoKind);
  // The step gets its kind's answer to the ERP, as the pipeline hands it.
  TContextoOperacao contexto = Pedido(sequencia);
  contexto.respostaErp = tipo.respostaErp;
  return (tipo.*passo).operacao(contexto);
}

// The clock and waiter capture this object, so no context or operation made from the request may
// outlive it. Pauses go to agendador_, where a test can read them.
TContextoOperacao TEstradaEnvio::Pedido(std::int64_t sequencia) {
  TContextoOperacao pedido;
  pedido.sequencia = sequencia;
  pedido.baseConfiguracao = ConfiguracaoNFe->BancoSrv().Conexao();
  pedido.configuracao = ConfiguracaoDoPrograma();
  pedido.agora = [this] { return agendador_.Agora(); };
  pedido.espera = [this](int milissegundos) { agendador_.Aguarda(milissegundos); };
  return pedido;
}

std::string TEstradaEnvio::Coluna(std::int64_t sequencia, const std::string& coluna) {
  return instalacao_.Valor("select " + coluna + " from QZEV_REQANDAMENTO where SEQUENCIA = :SEQ",
                           {{"SEQ", TValor::Inteiro(sequencia)}});
}

// Reduces the outcome to its success flag; the reason for a failure is not passed on.
bool TEstradaEnvio::RespondePendente(std::int64_t sequencia) {
  return RespondeLinhaPendente(*ConfiguracaoNFe->BancoSrv().Conexao(), sequencia).sucesso;
}

// Uses a scheduler of its own, so a time set through Agendador() has no effect on the tick. The
// menu is new in each call as well: FormShow has to activate it before the timer is fired by hand,
// and rows carry over between ticks through the database.
void TEstradaEnvio::TiqueDoServidor(TSaidaEventosTeste& saida, TCatalogoPexo catalogo) {
  TAgendadorTeste agendador;
  TAmbienteServidor ambiente(TContextoPrograma::Atual());
  TPexoMenu menu(saida, agendador, ambiente, std::move(catalogo));
  menu.FormShow({"/AUTO"});
  menu.Principal().tmProcessaRequisicaoTimer();
}

std::vector<std::string> TEstradaEnvio::Linhas() {
  std::vector<std::string> linhas;
  for (const TLinhaSaida& linha : instalacao_.LinhasSaida()) linhas.push_back(linha.documento);
  return linhas;
}

// Filters by company alone, so it suits tests that store a single document for that company.
std::string TEstradaEnvio::XmlNota(const std::string& cnpj) {
  return instalacao_.Valor("select XML from qzevnotas where ID_EMPRESA = :EMPRESA",
                           {{"EMPRESA", TValor::Texto(FormataEmissor(cnpj, "1", "1"))}});
}

// Counts the notes of all companies together.
int TEstradaEnvio::QuantidadeNotas() { return std::stoi(instalacao_.Valor("select count(*) from qzevnotas")); }

// Starts with one empty field and opens another at each separator: "a;b;" gives "a", "b" and "",
// and an empty line gives one empty field.
std::vector<std::string> Campos(const std::string& linha) {
  std::vector<std::string> campos(1);
  for (char c : linha) {
    if (c == ';')
      campos.emplace_back();
    else
      campos.back() += c;
  }
  return campos;
}

// Runs xmllint on a temporary copy that lasts until the return; exit code 0 means valid. With
// --nonet nothing is fetched, so whatever the schema includes has to be found locally.
bool ValidaSchema(const std::string& xml, const std::string& arquivoSchema, std::string& erros) {
  PastaTemporaria pasta;
  GravaArquivo(pasta / "documento.xml", xml);
  return Executa("xmllint --noout --nonet --schema '" + PastaSchemas() + "/" + arquivoSchema + "' '" +
                     (pasta / "documento.xml") + "'",
                 &erros) == 0;
}

}  // namespace tezmo::test
