#pragma once
// What the emission road's tests share: a program folder with the real
// SQLite configuration database made from db/ and upgraded to the current
// schema, the settings object, a company whose test certificate (made with
// openssl, issued by a test authority) is loaded, the SEFAZ stand-in over
// HTTPS with client-certificate check and the endpoint tables pointing at
// it, work rows with a prepared NF-e, and readers of what the road wrote.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CertificadosTeste.h"
#include "ContextoTeste.h"
#include "FakeSefaz.h"
#include "FakeZandor.h"
#include "ServidorTeste.h"
#include "server/esteira/uPexoCatalogo.h"
#include "server/tipos/envio/uPexoEnvio.h"

namespace tezmo::test {

inline constexpr const char* kCnpjEmpresa = "12345678000195";
inline constexpr const char* kChave400 = "35241212345678000195550010000012341102030408";
inline constexpr const char* kEmailDestinatario = "compras@destino.teste";

// The unsigned NF-e 4.00 of the fixtures, its addressee with an e-mail.
std::string Nfe400();
// The NF-e 4.00 of the fixtures issued in SVC contingency (tpEmis 6, with
// its entry time and reason), under its own key.
std::string NfeSvc400();
inline constexpr const char* kChaveSvc400 = "35241212345678000195550010000012346102030409";
// The NF-e 3.10 of the fixtures without its signature, and its key and issuer.
std::string Nfe310();
inline constexpr const char* kChave310 = "35170311222333000181550010000123451482136577";
inline constexpr const char* kCnpj310 = "11222333000181";

// No pause before the authorisation; the calls' own limits.
inline const TTemposEnvio kSemEspera{.esperaAutorizacao = 0};
// No pause, and two seconds for each call: for a stand-in that delays or
// drops its answer.
inline const TTemposEnvio kTemposCurtos{.esperaAutorizacao = 0, .autorizacao = {2000, 2000}, .consulta = {2000, 2000}};

class TEstradaEnvio {
 public:
  // `prefixoNs2`: the stand-in answers with the NF-e elements prefixed "ns2:".
  // `instalacao`: where the installation lives.
  // `segundosConexaoOciosa`: how long the stand-in keeps an idle connection.
  explicit TEstradaEnvio(bool prefixoNs2 = false, const TOpcoesInstalacao& instalacao = {},
                         int segundosConexaoOciosa = tezmo::fakes::TConfiguracaoFakeSefaz{}.SegundosConexaoOciosa);
  ~TEstradaEnvio();
  TEstradaEnvio(const TEstradaEnvio&) = delete;
  TEstradaEnvio& operator=(const TEstradaEnvio&) = delete;

  TInstalacaoTeste& Instalacao() { return instalacao_; }
  tezmo::fakes::FakeSefaz& Sefaz() { return *sefaz_; }
  AutoridadeTeste& Autoridade() { return autoridade_; }
  const CertificadoTeste& CertificadoServidor() const { return servidor_; }
  // A Zandor stand-in with the stand-ins' server certificate, which the
  // installation's PATH_CA trusts.
  tezmo::fakes::FakeZandor NovoZandor() const;

  // A company (ID_SERVER 1, ID_INSTANCIA 1) of state `uf`, homologation,
  // with its certificate loaded into the server's dictionary unless
  // `carregaCertificado` is false.
  void InsereEmpresa(const std::string& cnpj, bool carregaCertificado = true, int uf = 35);
  // Points state 35 at the stand-in's 4.00 or 3.10 services (set 1) and
  // its contingency services (set 2, "svc").
  void ConfiguraEnderecos(const std::string& layout);
  // The 27 states and the web-service sets a new installation gets (db/webservices-sefaz.sql,
  // written as the start-up writes it, every state given its authoriser's
  // sets), versions as shipped, and every address of a service the
  // stand-in offers pointed at it: https://127.0.0.1:P/{pro|hom}/COD/service.
  void ConjuntosDaSefaz();

  // A work row "ENVIO" of the company with the NF-e in XML_ORIGINAL.
  std::int64_t InsereEnvio(const std::string& xml, int situacao, const std::string& versao = "4.00",
                           const std::string& chave = kChave400, const std::string& cnpj = kCnpjEmpresa,
                           const std::string& recibo = "", const std::string& email = "");
  // An operation object for the row, as the pipeline makes it, with no
  // pause before the authorisation (or the waits and limits `tempos`): its
  // context opened with the row and the company's certificate, whatever
  // they hold, and `espera` as its waiter when given (the scheduler's
  // otherwise).
  std::unique_ptr<TPexoEnvio> Operacao(std::int64_t sequencia, const TTemposEnvio& tempos = kSemEspera,
                                       TEspera espera = {});
  // The table's step `passo` of the kind run on the row as the pipeline
  // runs it (its opening included).
  TResultadoOperacao Executa(TPassoDoTipo TTipoRequisicao::*passo, std::int64_t sequencia,
                             const std::string& tipoKind = "ENVIO");
  // What the pipeline gives a runner for the row: the configuration
  // database and the program's clock and waiter (Agendador()).
  TContextoOperacao Pedido(std::int64_t sequencia);
  // One tick of the running server, activated as at start-up (/AUTO), over
  // what the database holds, with the kinds of `catalogo`; its event lines go to `saida`.
  void TiqueDoServidor(TSaidaEventosTeste& saida, TCatalogoPexo catalogo = CatalogoPexo());
  // The program's scheduler: its clock, and the pauses it was asked for.
  TAgendadorTeste& Agendador() { return agendador_; }

  std::string Coluna(std::int64_t sequencia, const std::string& coluna);
  int Situacao(std::int64_t sequencia) { return std::stoi(Coluna(sequencia, "SITUACAO")); }
  // The return lines written, in order.
  std::vector<std::string> Linhas();
  // The finalisation's step for a row that keeps its ERP line: written
  // with the row's end; false when the row keeps none.
  bool RespondePendente(std::int64_t sequencia);
  // The stored nfeProc of the company's document (empty when none).
  std::string XmlNota(const std::string& cnpj = kCnpjEmpresa);
  int QuantidadeNotas();

 private:
  ContextoTeste contexto_;  // the road is one run of the program
  TInstalacaoTeste instalacao_;
  PastaTemporaria pastaCertificados_;
  AutoridadeTeste autoridade_;
  CertificadoTeste servidor_;
  TAgendadorTeste agendador_;
  std::unique_ptr<tezmo::fakes::FakeSefaz> sefaz_;
};

// Fields of a ";"-separated line (an empty last field counts).
std::vector<std::string> Campos(const std::string& linha);

// Whether the XML validates against the official schema of that file name.
bool ValidaSchema(const std::string& xml, const std::string& arquivoSchema, std::string& erros);

}  // namespace tezmo::test
