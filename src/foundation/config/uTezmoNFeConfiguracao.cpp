#include "foundation/config/uTezmoNFeConfiguracao.h"

#include <filesystem>

#include "foundation/config/uSenhaProtegida.h"
#include "foundation/config/uTezmoNFeAtualizaBanco.h"
#include "foundation/dados/uDialetoSql.h"
#include "foundation/texto/uCodePage.h"
#include "foundation/texto/uIniFile.h"
#include "foundation/texto/uPastaPrograma.h"

TConfigNFe::TConfigNFe()
    : FBancoSrv(std::make_unique<TBanco>()), FBancoTezmo(std::make_unique<TBanco>()) {
  std::error_code ignorado;
  std::filesystem::create_directories(PastaPrograma() + "Log", ignorado);
  std::filesystem::create_directories(PastaPrograma() + "Work", ignorado);
}

TConfigNFe::~TConfigNFe() {
  FBancoSrv.reset();
  FBancoTezmo.reset();
}

std::string TextoDoArquivoConexao(const std::string& valor) {
  if (Utf16ToUtf8(Utf8ToUtf16(valor)) == valor) return valor;
  return AnsiToUtf8(valor);
}

void TConfigNFe::LeConexao() {
  const TIniFile ini(PastaPrograma() + kArquivoConexao);
  const auto ReadString = [&ini](const char* secao, const char* chave) {
    return TextoDoArquivoConexao(ini.ReadString(secao, chave));
  };
  std::string falhaSenha;
  const auto le = [&](TBanco& banco, const char* secao) {
    banco.SetTipo(StringToTipoBanco(ReadString(secao, "Tipo")));
    banco.SetHost(ReadString(secao, "Host"));
    banco.SetDataBase(ReadString(secao, "DataBase"));
    banco.SetUsuario(ReadString(secao, "Usuario"));
    try {
      banco.SetSenha(RevelaSenha(ReadString(secao, "Senha")));
    } catch (const ESenhaProtegida& erro) {
      banco.SetSenha("");
      if (falhaSenha.empty())
        falhaSenha = std::string("Senha da seção ") + secao + " de " + ini.NomeArquivo() +
                     ": " + erro.what();
    }
  };
  le(*FBancoTezmo, "BANCO_TEZMO");
  le(*FBancoSrv, "BANCO_SVR");
  FPathAtualizacao = ReadString("CONFIG", "PATH_UPDATE");
  FPastaSchema = ReadString("CONFIG", "PATH_SCHEMA");
  FPathCa = ReadString("CONFIG", "PATH_CA");
  FDiasLog = 0;
  const std::string dias = ReadString("CONFIG", "DIAS_LOG");
  if (!dias.empty() && dias.size() <= 5 && dias.find_first_not_of("0123456789") == std::string::npos)
    FDiasLog = std::stoi(dias);
  if (!falhaSenha.empty()) throw ESenhaProtegida(falhaSenha);
}

double TConfigNFe::GetVersaoBanco() { return LeVersaoBanco(*FBancoSrv); }

bool TConfigNFe::AtualizaVersao(double versao) {
  return AtualizaVersaoBanco(*FBancoSrv, versao, FMensagemErro);
}

TTipoBanco StringToTipoBanco(const std::string& banco) {
  if (banco == "ORACLE") return tbOracle;
  if (banco == "SQLSERVER") return tbSqlServer;
  if (banco == "SQLITE") return tbSQLite;
  if (banco == "INFORMIX") return tbInformix;
  return tbOutro;
}

std::string FormataEmissor(const std::string& cnpj, const std::string& server,
                           const std::string& instancia) {
  return cnpj + "@" + server + "@" + instancia;
}

std::string OrigemConexao(const TBanco& banco, const char* secao) {
  const std::string arquivo = PastaPrograma() + kArquivoConexao;
  std::error_code erro;
  std::string texto = " - Arquivo de conexão: " + arquivo;
  if (!std::filesystem::exists(arquivo, erro)) texto += " (não encontrado)";
  texto += " - Seção " + std::string(secao) + ": ";
  if (banco.Tipo() == tbOutro) return texto + "Tipo não informado ou desconhecido";
  texto += "Tipo=" + NomeTipoBanco(banco.Tipo());
  if (!banco.Host().empty()) texto += ", Host=" + banco.Host();
  return texto + ", DataBase=" + (banco.DataBase().empty() ? "(vazio)" : banco.DataBase());
}
