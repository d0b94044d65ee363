/*
 * Fills the two database objects and the CONFIG settings from the connection file, and words the
 * messages used when a connection fails. LeConexao stores every value it reads before it reports a
 * password that could not be revealed. The schema methods work on the configuration database alone
 * and hand over to the upgrade code. OrigemConexao and CorrecaoConexao judge by the kind and path
 * already stored in the TBanco, so LeConexao has to run before them.
 */
#include "foundation/config/uTezmoNFeConfiguracao.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "foundation/config/uSenhaProtegida.h"
#include "foundation/config/uTezmoNFeAtualizaBanco.h"
#include "foundation/dados/uDialetoSql.h"
#include "foundation/dados/uTipoBanco.h"
#include "foundation/texto/uCodePage.h"
#include "foundation/texto/uIniFile.h"
#include "foundation/texto/uPastaPrograma.h"
#include "foundation/texto/uTexto.h"

TConfigNFe::TConfigNFe()
    : FBancoSrv(std::make_unique<TBanco>()), FBancoTezmo(std::make_unique<TBanco>()) {
  // The error_code overloads do not throw on a filesystem error, so a program folder that cannot
  // be written does not stop the object from being built.
  std::error_code ignorado;
  std::filesystem::create_directories(PastaPrograma() + "Log", ignorado);
  std::filesystem::create_directories(PastaPrograma() + "Work", ignorado);
}

TConfigNFe::~TConfigNFe() {
  // Left to themselves the members would go in reverse order of declaration, FBancoTezmo first;
  // the explicit resets put the configuration database first.
  FBancoSrv.reset();
  FBancoTezmo.reset();
}

std::string TextoDoArquivoConexao(const std::string& valor) {
  // Valid UTF-8 survives the trip to UTF-16 and back unchanged. A lone Windows-1252 byte such as
  // E7 (ç) does not, which sends the value to AnsiToUtf8.
  if (Utf16ToUtf8(Utf8ToUtf16(valor)) == valor) return valor;
  return AnsiToUtf8(valor);
}

void TConfigNFe::LeConexao() {
  const TIniFile ini(PastaConfiguracao() + kArquivoConexao);
  const auto ReadString = [&ini](const char* secao, const char* chave) {
    return TextoDoArquivoConexao(ini.ReadString(secao, chave));
  };
  std::string falhaSenha;
  const auto le = [&](TBanco& banco, const char* secao) {
    // The kind goes in first because the DataBase step below asks banco.Tipo() whether the value
    // is a file path.
    banco.SetTipo(StringToTipoBanco(ReadString(secao, "Tipo")));
    banco.SetHost(ReadString(secao, "Host"));
    // A database that is a file (SQLite's): a relative one is the program's.
    const std::string dataBase = ReadString(secao, "DataBase");
    banco.SetDataBase(BancoEmArquivo(banco.Tipo()) ? CaminhoNaPastaPrograma(dataBase) : dataBase);
    banco.SetUsuario(ReadString(secao, "Usuario"));
    try {
      banco.SetSenha(RevelaSenha(ReadString(secao, "Senha"), LugarSenhaConexao(secao)));
    } catch (const ESenhaProtegida& erro) {
      // Drops the password of an earlier read, which would otherwise stay beside the new host and
      // user. Only the first failure is kept: when both sections fail, BANCO_TEZMO is the one
      // named.
      banco.SetSenha("");
      if (falhaSenha.empty())
        falhaSenha = std::string("Senha da seção ") + secao + " de " + ini.NomeArquivo() +
                     ": " + erro.what();
    }
  };
  le(*FBancoTezmo, "BANCO_TEZMO");
  le(*FBancoSrv, "BANCO_SVR");
  FPathAtualizacao = CaminhoNaPastaPrograma(ReadString("CONFIG", "PATH_UPDATE"));
  FPastaSchema = CaminhoNaPastaPrograma(ReadString("CONFIG", "PATH_SCHEMA"));
  FPathCa = CaminhoNaPastaPrograma(ReadString("CONFIG", "PATH_CA"));
  FDiasLog = 0;
  const std::string dias = ReadString("CONFIG", "DIAS_LOG");
  // Five digits at most keep stoi within 99999, so it cannot overflow; "-3", "30d" or "100000"
  // leaves the 0 set above.
  if (!dias.empty() && dias.size() <= 5 && dias.find_first_not_of("0123456789") == std::string::npos)
    FDiasLog = std::stoi(dias);
  FEsperasPorAutorizador = 0;
  const std::string esperas = ReadString("CONFIG", "ESPERAS_POR_AUTORIZADOR");
  // Same rule with three digits: "999" is taken, "1000" leaves 0.
  if (!esperas.empty() && esperas.size() <= 3 && esperas.find_first_not_of("0123456789") == std::string::npos)
    FEsperasPorAutorizador = std::stoi(esperas);
  if (!falhaSenha.empty()) throw ESenhaProtegida(falhaSenha);
}

double TConfigNFe::GetVersaoBanco() { return LeVersaoBanco(*FBancoSrv); }

TResultadoOperacao TConfigNFe::AtualizaVersao(double versao, const TAoAndarAtualizacao& aoAndar) {
  return AtualizaVersaoBanco(*FBancoSrv, versao, aoAndar);
}

TTipoBanco StringToTipoBanco(const std::string& banco) { return TipoBancoDaPalavra(banco); }

std::string FormataEmissor(const std::string& cnpj, const std::string& server,
                           const std::string& instancia) {
  return cnpj + "@" + server + "@" + instancia;
}

std::string FaltaBancoConfiguracao(TBanco& banco) {
  try {
    // A missing connection takes the same path as a failed query, so it too comes back as text.
    // The count itself is ignored: an empty table passes.
    if (!banco.Conexao()) throw EErroBanco("sem conexão");
    banco.Conexao()->Consulta("select count(*) from QZEV_PARAMETROS");
    return "";
  } catch (const std::exception& erro) {
    const std::string onde = BancoEmArquivo(banco.Tipo()) ? "o arquivo " + banco.DataBase() : "o banco";
    return onde + " não contém um banco de configuração do sistema (tabela QZEV_PARAMETROS: " + erro.what() +
           ")";
  }
}

std::string OrigemConexao(const TBanco& banco, const char* secao) {
  const std::string arquivo = PastaConfiguracao() + kArquivoConexao;
  std::error_code erro;
  std::string texto = " - Arquivo de conexão: " + arquivo;
  const bool existe = std::filesystem::exists(arquivo, erro);
  if (!existe) texto += " (não encontrado)";
  texto += " - Seção " + std::string(secao) + ": ";
  if (banco.Tipo() == tbOutro) {
    if (!existe) return texto + "Tipo não informado ou desconhecido";
    // What the file holds, against what is expected of it.
    const TIniFile ini(arquivo);
    const std::vector<std::string> secoes = ini.Secoes();
    const bool temSecao = std::any_of(secoes.begin(), secoes.end(),
                                      [&](const std::string& lida) { return IguaisSemCaixa(lida, secao); });
    if (!temSecao) {
      std::string lidas;
      for (const std::string& lida : secoes) lidas += (lidas.empty() ? "" : ", ") + lida;
      return texto + "não encontrada no arquivo (seções lidas: " + (lidas.empty() ? "nenhuma" : lidas) + ")";
    }
    // The file is read again because the TBanco holds only tbOutro, not the word that led to it. A
    // known word in another letter case also ends here as unknown.
    const std::string tipo = TextoDoArquivoConexao(ini.ReadString(secao, "Tipo"));
    return texto + (tipo.empty() ? "Tipo não informado" : "Tipo=" + tipo + " desconhecido") +
           " (valores aceitos: " + PalavrasTipoBanco() + ")";
  }
  texto += "Tipo=" + NomeTipoBanco(banco.Tipo());
  if (!banco.Host().empty()) texto += ", Host=" + banco.Host();
  return texto + ", DataBase=" + (banco.DataBase().empty() ? "(vazio)" : banco.DataBase());
}

std::string CorrecaoConexao(const TBanco& banco, const char* secao) {
  if (banco.Tipo() == tbSQLite && !banco.DataBase().empty()) {
    const std::filesystem::path arquivo(banco.DataBase());
    const std::string pasta = arquivo.parent_path().string();
    std::error_code erro;
    // The folder is tested before the file, since a writable file is not enough when the log
    // cannot be created beside it. A folder or file that does not exist passes both tests and ends
    // at the section's message, where the path can be corrected.
    if (std::filesystem::is_directory(pasta, erro) && access(pasta.c_str(), W_OK) != 0)
      return " - corrija a permissão da pasta " + pasta +
             ": o usuário do servidor precisa gravar nela (o SQLite mantém ali o log do banco, " +
             arquivo.filename().string() + "-wal)";
    if (std::filesystem::exists(arquivo, erro) && access(banco.DataBase().c_str(), W_OK) != 0)
      return " - corrija a permissão do arquivo " + banco.DataBase() + ": o usuário do servidor precisa gravar nele";
  }
  return " - corrija a seção " + std::string(secao) + " de " + kArquivoConexao;
}
