#pragma once
// Schema version of the configuration database (VERSAO_DB of the parameter
// row) and the built-in steps that raise it to 3.30. The base tables exist
// before the programs first run; the steps add columns and indexes, re-key
// one table and record the version:
//   3.00  TIPO_INTEGRACAO, URL_ZANDOR, URL_ATUALIZACAO, VERSAO_DB of
//         qzev_parametros, then VERSAO_DB = 3.00
//   3.10  indexes isituacao (qzev_reqandamento) and istatus (qzeventrada),
//         then VERSAO_DB = 3.10
//   3.20  danfe_nfe of qzevnotas (the kind's large-object type), then
//         VERSAO_DB = 3.20
//   3.30  qzevnotas keyed by the access key as well (ID_EMPRESA, ID_NFCAPA,
//         CHAVE_NFE), so two NF-e of a company that share the invoice id
//         (the cNF) are both stored: the table of the kind's base schema is
//         made as QZEV_NOTAS_CHAVE, every row copied into it (a missing key
//         as an empty text), the old table dropped and the new one renamed,
//         then VERSAO_DB = 3.30, all in one transaction (on Oracle, whose
//         DDL commits by itself, a stop half-way leaves the rows in one of
//         the two tables and the next start says which statement failed).
//         The rows go over in parts, in the order of the old key, each
//         followed by the caller's word on the progress (TAoAndarAtualizacao):
//         a year of documents takes minutes, which a service manager must be
//         told, and a stop asked meanwhile rolls the copy back
// A step whose object is already there (a repeated run after a stop) is
// logged and passed over, as each kind words that error.
// Besides the versioned steps, the server's own tables are created whenever
// they are missing: QZEV_SERVIDOR (the server that holds the database,
// server/esteira/uPosseBanco.h), QZEV_LEITURA_ENTRADA (the intake's reads of
// the inbox rows), QZEV_TENTATIVAS (the next attempt of each waiting work
// row, server/esteira/uNovasTentativas.h), QZEV_PAUSAS (the pauses SEFAZ
// asked of a company's calls, server/esteira/uPausasGravadas.h),
// QZEV_VEZ_DFE (the DF-e rotation's turn, server/esteira/uVezDFe.h) and
// QZEV_DFE_PENDENTES (the received DF-e documents not yet handled,
// server/dfe/uDFePendentes.h).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/dados/uTezmoNFeBanco.h"
#include "foundation/texto/uResultadoOperacao.h"

// The version the steps bring the schema to.
inline constexpr double kVersaoBancoAtual = 3.30;

// A version text such as "3.00" or "3,00", read without any locale.
// None when the text is not a plain decimal number.
std::optional<double> LeNumeroVersao(const std::string& texto);

// A version as "0.00" with a point ("3.20").
std::string FormataVersao(double versao);

// One schema step: its version and its statement, without terminator.
// A step `comOAnterior` runs in the transaction of the step before it: the
// group is done whole or not at all, and a failure of any of its statements
// (also one whose object already exists) fails the upgrade. A step with
// `partesDe`, an insert ... select from that table, runs once per part of
// the table's rows, by ranges of its (ID_EMPRESA, ID_NFCAPA) in their order
// (the range's condition appended as its where), and checks that every row
// went over.
struct TPassoVersao {
  std::string versao;
  std::string comando;
  bool comOAnterior = false;
  std::string partesDe = {};
};

// How many rows of the copied table one part takes: some 13 MB of the
// documents' XML and DANFE, a fraction of a second.
inline constexpr std::size_t kLinhasPorParteAtualizacao = 200;

// Where a step of parts stands, said before its first part and after each:
// one line for the service manager's status, the share copied, and the most
// the upgrade may take until it speaks again (the next part, or after the
// last one the statements and the commit that close the transaction).
struct TAndamentoAtualizacao {
  std::string situacao;
  int percentual = 0;
  double segundosAteOProximo = 0;
};
// The caller's ear for the progress; false asks the upgrade to stop: the
// transaction is rolled back and the upgrade fails with
// kTextoAtualizacaoInterrompida.
using TAoAndarAtualizacao = std::function<bool(const TAndamentoAtualizacao&)>;

inline constexpr const char* kTextoAtualizacaoInterrompida =
    "Atualização do banco interrompida pela parada pedida: a transação foi desfeita e nada mudou; a atualização "
    "é refeita desde o início no próximo início";

// The steps in the order they run, written for the given kind (the
// large-object type of the DANFE column, the table of the kind's base
// schema and the statement that renames a table differ between kinds).
std::vector<TPassoVersao> PassosVersaoBanco(TTipoBanco tipo);

// True when the database's error message says that the step's column or
// index already exists, in the words of the given kind.
bool ErroObjetoJaExiste(const std::string& mensagem, TTipoBanco tipo);

// VERSAO_DB of the row COD_PARAMETRO = 0, read as a number; 2.0 when there
// is no row, the value is empty or not a number, or the read fails.
double LeVersaoBanco(TBanco& banco);

// Runs every step whose version is above `versao`, in order, on the
// database. See TConfigNFe::AtualizaVersao; the result's text is the
// message of the step that failed, or of the last step passed over.
// `aoAndar` hears the progress of a step of parts and may stop it.
TResultadoOperacao AtualizaVersaoBanco(TBanco& banco, double versao, const TAoAndarAtualizacao& aoAndar = {});

// The server's own tables, which the start-up creates when missing with
// the kind's statement of its base schema (foundation/dados/uSchemaBase.h):
// QZEV_SERVIDOR, one row (ID_SERVIDOR 1) naming the server that holds the
// database (HOST, PROCESSO, IDENTIFICACAO), since when (INICIO), its last
// renewal (RENOVACAO) and until when it holds (VALIDADE);
// QZEV_LEITURA_ENTRADA, the intake's own record of the inbox rows it is
// reading (foundation/requisicao/uSituacaoEntrada.h): one row per ID_ENVIO
// with LEITURAS, the reads begun, or the mark of a row taken there;
// QZEV_TENTATIVAS, one row per waiting work row (SEQUENCIA), the state it
// waits in (SITUACAO), the attempts made there (TENTATIVAS), since when it
// waits there (DESDE, the end of its first attempt) and its next attempt
// (PROXIMA); QZEV_PAUSAS, one row per company (CNPJ) and service address
// (ENDERECO) whose calls SEFAZ paused, until FIM; QZEV_VEZ_DFE, one row
// (ID_VEZ 1) naming the company (CNPJ) whose DF-e pass comes next in the
// rotation; QZEV_DFE_PENDENTES, the received DF-e documents not yet handled
// (server/dfe/uDFePendentes.h).
inline constexpr const char* kTabelasDoServidor[] = {"QZEV_SERVIDOR", "QZEV_LEITURA_ENTRADA", "QZEV_TENTATIVAS",
                                                     "QZEV_PAUSAS",   "QZEV_VEZ_DFE",         "QZEV_DFE_PENDENTES"};

// The index of qzevnotas by DATA_EMISSAO, made whenever it is missing
// (VerificaVersaoBanco): the monitor lists the issued NF-e newest first.
inline constexpr const char* kIndiceNotasEmissao = "inotas_emissao";

// Binds to their place the companies' passwords protected before values
// were bound (PASSWD_CERTIFICADO and SENHA_EMAIL of QZEV_EMPRESAS in the
// unbound "enc:" form): each is decrypted with the installation's key and
// written back protected for its column and company, only while the row
// still holds the value read. A value that cannot be decrypted here (no key
// file, another installation's key) is left as it is, still read, and said
// through `registra` (never the value); plain and bound values are not
// touched. Returns how many values it bound.
int VinculaSenhasEmpresas(TBanco& banco, const std::function<void(const std::string&)>& registra);

class TConfigNFe;

// What the server's and the configuration program's start-up do right after
// opening the configuration database: report "Verificando versão do
// Banco...", the version read and, below 3.30, the upgrade and its outcome;
// then, unless the upgrade failed, bind the companies' unbound passwords
// (VinculaSenhasEmpresas), mend the event service's version of sets an
// earlier installation wrote (CorrigeVersaoEventosSefaz) and, while
// QZEV_WEBSERVICE is empty, install the shipped web-service sets
// (uWebServicesSefaz.h), reporting each; and, whatever became of those,
// create QZEV_SERVIDOR, QZEV_LEITURA_ENTRADA, QZEV_TENTATIVAS, QZEV_PAUSAS,
// QZEV_VEZ_DFE and QZEV_DFE_PENDENTES when they are missing (a failure there is reported)
// and, unless the upgrade failed, the index kIndiceNotasEmissao.
// Each line goes through `registra`; a failure is reported, not raised.
// Returns false when the upgrade, the mend, the installation or a table
// failed (True when nothing had to be done). `aoAndar` goes to the upgrade.
bool VerificaVersaoBanco(TConfigNFe& configuracao, const std::function<void(const std::string&)>& registra,
                         const TAoAndarAtualizacao& aoAndar = {});
