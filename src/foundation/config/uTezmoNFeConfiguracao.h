#pragma once
// The settings object of each program (global ConfiguracaoNFe): the two
// database connections read from the connection file TezmoNFeConexao.dat
// beside the program, the system parameters the server loads from the row 0
// of QZEV_PARAMETROS, the update and schema folders, and the schema version
// of the configuration database with its upgrade.
//
// The connection file (INI):
//   [CONFIG]       PATH_UPDATE, PATH_SCHEMA, PATH_CA, DIAS_LOG, ESPERAS_POR_AUTORIZADOR
//   [BANCO_TEZMO]  Tipo, Host, DataBase, Usuario, Senha   (integration database)
//   [BANCO_SVR]    Tipo, Host, DataBase, Usuario, Senha   (configuration database)
// Senha is kept in the protected form of uSenhaProtegida.h; a plain value,
// as older files hold it, is still read.

#include <memory>
#include <string>

#include "foundation/config/uEstadoConfiguracao.h"
#include "foundation/config/uTezmoNFeAtualizaBanco.h"
#include "foundation/dados/uTezmoNFeBanco.h"
#include "foundation/log/uTezmoNFeLog.h"  // ExecutandoBackup, scConfiguracao, GravaLog
#include "foundation/texto/uDataHora.h"
#include "foundation/texto/uResultadoOperacao.h"

// Name of the connection file in PastaConfiguracao().
inline constexpr const char* kArquivoConexao = "TezmoNFeConexao.dat";

class TConfigNFe {
 public:
  // Sets the creation values and makes the folders Log and Work beside the
  // program (failure is not reported here: the log reports it later).
  TConfigNFe();
  // Frees BancoSrv, then BancoTezmo.
  ~TConfigNFe();
  TConfigNFe(const TConfigNFe&) = delete;
  TConfigNFe& operator=(const TConfigNFe&) = delete;

  TBanco& BancoTezmo() { return *FBancoTezmo; }
  TBanco& BancoSrv() { return *FBancoSrv; }
  int IntervaloVerificacao() const { return FIntervaloVerificacao; }
  void SetIntervaloVerificacao(int valor) { FIntervaloVerificacao = valor; }
  int QuantidadeTimeOut() const { return FQuantidadeTimeOut; }
  void SetQuantidadeTimeOut(int valor) { FQuantidadeTimeOut = valor; }
  bool UsaParadaBackup() const { return FUsaParadaBackup; }
  void SetUsaParadaBackup(bool valor) { FUsaParadaBackup = valor; }
  TDateTime HoraIniBackup() const { return FHoraIniBackup; }
  void SetHoraIniBackup(TDateTime valor) { FHoraIniBackup = valor; }
  TDateTime HoraFimBackup() const { return FHoraFimBackup; }
  void SetHoraFimBackup(TDateTime valor) { FHoraFimBackup = valor; }
  const std::string& PathAtualizacao() const { return FPathAtualizacao; }
  void SetPathAtualizacao(const std::string& valor) { FPathAtualizacao = valor; }
  const std::string& PastaSchema() const { return FPastaSchema; }
  void SetPastaSchema(const std::string& valor) { FPastaSchema = valor; }
  // PEM bundle of further certificate authorities the server's TLS clients
  // trust beside the system's store (the SEFAZ chain is not in it); empty
  // when the connection file names none.
  const std::string& PathCa() const { return FPathCa; }
  void SetPathCa(const std::string& valor) { FPathCa = valor; }
  // Days of daily logs the server keeps (CONFIG/DIAS_LOG); 0, the value of
  // an empty or unreadable key, keeps them all.
  int DiasLog() const { return FDiasLog; }
  void SetDiasLog(int valor) { FDiasLog = valor; }
  // How many NF-e of one authoriser the server keeps in their waits at once
  // (CONFIG/ESPERAS_POR_AUTORIZADOR); 0, the value of an empty or
  // unreadable key, leaves the server's own number.
  int EsperasPorAutorizador() const { return FEsperasPorAutorizador; }
  void SetEsperasPorAutorizador(int valor) { FEsperasPorAutorizador = valor; }
  const std::string& TipoIntegracao() const { return FTipoIntegracao; }
  void SetTipoIntegracao(const std::string& valor) { FTipoIntegracao = valor; }
  const std::string& UrlZandor() const { return FUrlZandor; }
  void SetUrlZandor(const std::string& valor) { FUrlZandor = valor; }
  const std::string& UrlAtualizacao() const { return FUrlAtualizacao; }
  void SetUrlAtualizacao(const std::string& valor) { FUrlAtualizacao = valor; }
  // The schema version of the configuration database, asked at every read.
  double VersaoBanco() { return GetVersaoBanco(); }
  // Last message of the schema upgrade; never cleared by it.

  // Reads the connection file (Windows-1252, or UTF-8 when edited so) into
  // BancoTezmo, BancoSrv, PathAtualizacao, PastaSchema, PathCa and DiasLog.
  // A relative path (an SQLite DataBase, the three CONFIG paths) is taken
  // inside the program folder (CaminhoNaPastaPrograma), never the current
  // one. Every value is stored, empty ones included, so a key that
  // disappeared from the file empties its property. A missing file, section
  // or key reads as empty text (kind tbOutro). Opens and closes nothing.
  // A protected Senha that does not decrypt leaves that password empty and,
  // once every value is stored, throws ESenhaProtegida naming the section.
  void LeConexao();

  // VERSAO_DB of the parameter row on BancoSrv; 2.0 when it cannot be read.
  double GetVersaoBanco();
  // Runs on BancoSrv every schema step above `versao` (the version read
  // before). A success when each ran or its object already existed (logged
  // and passed over: the text is the last one's message); a failure at the
  // first other error, with its message.
  // `aoAndar` hears the progress of the long steps and may stop them
  // (AtualizaVersaoBanco).
  TResultadoOperacao AtualizaVersao(double versao, const TAoAndarAtualizacao& aoAndar = {});

 private:
  std::unique_ptr<TBanco> FBancoSrv;
  std::unique_ptr<TBanco> FBancoTezmo;
  int FQuantidadeTimeOut = 10;
  TDateTime FHoraFimBackup = 0;
  bool FUsaParadaBackup = false;
  int FIntervaloVerificacao = 5;
  TDateTime FHoraIniBackup = 0;
  std::string FPathAtualizacao;
  std::string FPastaSchema;
  std::string FPathCa;
  int FDiasLog = 0;
  int FEsperasPorAutorizador = 0;
  std::string FTipoIntegracao = "D";
  std::string FUrlZandor;
  std::string FUrlAtualizacao;
};

// The program's settings object, in the program's context; empty until the
// main window creates it.
inline constexpr TPonteiroNoContexto<TEstadoConfiguracao, TConfigNFe, &TEstadoConfiguracao::configuracao>
    ConfiguracaoNFe{};

// The kind named by a connection-file text: exactly the word of a kind's row
// (TipoBancoDaPalavra, foundation/dados/uTipoBanco.h; letter case counts);
// anything else is tbOutro.
TTipoBanco StringToTipoBanco(const std::string& banco);

// A value read from the connection file, as UTF-8. The connection dialog
// writes the file in Windows-1252; a file edited by hand may be UTF-8. A
// value that is not valid UTF-8 is read as Windows-1252 (plain ASCII reads
// the same either way).
std::string TextoDoArquivoConexao(const std::string& valor);

// Empty when the open database `banco` holds the system's tables (the
// parameters table QZEV_PARAMETROS answers); otherwise why it is no
// configuration database, naming the SQLite file (an empty file, another
// program's database) and the database's own message.
std::string FaltaBancoConfiguracao(TBanco& banco);

// Where a connection comes from, for the messages of its failures: the
// connection file (and "não encontrado" when it is missing), the section,
// the kind and the database's server and name or path. A kind not read says
// why: the section missing from the file (with the sections it holds), or
// the Tipo written there against the four accepted. Never user or password.
// Starts with " - ".
std::string OrigemConexao(const TBanco& banco, const char* secao);

// What the operator mends when the database did not open: for an SQLite
// file whose folder, or the file itself, this process may not write, that
// folder or file (SQLite keeps its log beside the file); otherwise the
// section of the connection file. Starts with " - corrija ".
std::string CorrecaoConexao(const TBanco& banco, const char* secao);

// The company key: CNPJ, ID_SERVER and ID_INSTANCIA joined by "@", as they
// come (no trimming), so "1" and "01" are different companies.
std::string FormataEmissor(const std::string& cnpj, const std::string& server,
                           const std::string& instancia);
