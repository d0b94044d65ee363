/*
 * Writes the connection file from command-line options. The values already in the file are loaded
 * as a starting point, each option overwrites one of them, and the passwords are then taken from
 * the environment. Both databases are validated before anything reaches the disk; after that the
 * password key is prepared and the connection file is written last. Each failure is reported on
 * the error stream and ends the run with its own status, so a wrong option leaves the existing
 * file as it was.
 */
#include "config/uConexaoLinhaComando.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <ostream>

#include "desktop/uTezmoNFeConfigConexao.h"
#include "foundation/config/uSenhaProtegida.h"
#include "foundation/dados/uTipoBanco.h"
#include "foundation/texto/uPastaPrograma.h"
#include "foundation/texto/uTexto.h"

namespace {

// The labels of the kinds that name their server, "SQL Server e Informix".
std::string TiposComHost() {
  std::string texto;
  // The separator is added from the second label on, when the text is no longer empty.
  for (const TDescritorTipoBanco& descritor : DescritoresTipoBanco())
    if (descritor.usaHost) texto += (texto.empty() ? "" : " e ") + std::string(descritor.rotulo);
  return texto;
}

}  // namespace

std::string UsoConexao() {
  return std::string(
    "uso: TezmoNFeConfig --conexao [OPÇÕES]\n"
    "Grava o arquivo de conexão TezmoNFeConexao.dat na pasta do programa (instalado pelo pacote: em\n") +
    kPastaConfiguracaoPacote + ", e a chave das senhas em " + kPastaDadosPacote + "), sem janela.\n" +
    std::string(
    "Uma opção não dada fica como está no arquivo, quando ele já existe.\n"
    "  Banco de configuração (BANCO_SVR):\n"
    "    --tipo ") + PalavrasTipoBanco("|") + "\n" +
    "    --host SERVIDOR          (" + TiposComHost() + ")\n" +
    "    --banco NOME             (para SQLite, o caminho do arquivo do banco)\n"
    "    --usuario USUÁRIO        (a senha vem da variável TEZMO_NFE_SENHA_BANCO)\n"
    "  Banco de integração do ERP (BANCO_TEZMO), o mesmo de configuração quando\n"
    "  nenhuma destas é dada:\n"
    "    --erp-tipo, --erp-host, --erp-banco, --erp-usuario\n"
    "                             (a senha vem da variável TEZMO_NFE_SENHA_ERP)\n"
    "    --mesmo-banco            o banco de integração é o de configuração\n"
    "  Pastas (seção CONFIG):\n"
    "    --pasta-atualizacao PASTA    (PATH_UPDATE)\n"
    "    --pasta-schema PASTA         (PATH_SCHEMA)\n"
    "    --arquivo-ca ARQUIVO.pem     (PATH_CA)\n"
    "    --dias-log DIAS              (DIAS_LOG: dias de log diário que o servidor guarda)\n"
    "  Chave das senhas (TezmoNFe.chave, feita quando falta, legível só pelo dono):\n"
    "    --usuario-servico USUÁRIO    rodando como root, a chave fica deste usuário, o que\n"
    "                                 roda o servidor (sem a opção: tezmo, quando existe)\n"
    "Sem opções, --conexao abre a janela \"Configura conexão\" sobre o arquivo.\n"
    "Saída: 0 gravado, 1 não gravado (o arquivo ou a chave das senhas), 2 opção ou valor inválido.\n";
}

namespace {

// The database's fields an option sets: the kind is given as its file text.
using TAjuste = std::function<bool(TDadosBanco&, const std::string&)>;

// Keyed by the option name without its "--" or "--erp-" prefix, so one table serves both
// databases. A setter returns false to refuse the value; only the kind can be refused.
const std::map<std::string, TAjuste>& AjustesDoBanco() {
  static const std::map<std::string, TAjuste> ajustes = {
      {"tipo",
       [](TDadosBanco& banco, const std::string& valor) {
         // The word is upper-cased before the look-up, so "sqlite" and "SQLITE" are the same. A
         // refused word has already replaced the kind with tbOutro, which does no harm because the
         // caller stops there.
         banco.tipo = TipoBancoDaPalavra(Maiusculas(valor));
         return banco.tipo != tbOutro;
       }},
      {"host", [](TDadosBanco& banco, const std::string& valor) { return banco.host = valor, true; }},
      {"banco", [](TDadosBanco& banco, const std::string& valor) { return banco.dataBase = valor, true; }},
      {"usuario", [](TDadosBanco& banco, const std::string& valor) { return banco.usuario = valor, true; }},
  };
  return ajustes;
}

// DIAS_LOG as the server reads it: up to five digits, and at least one day.
bool DiasDeLogValidos(const std::string& valor) {
  // The order of the tests protects std::stoi, which throws on an empty or non-numeric text and on
  // overflow; five digits always fit an int. "00007" passes as 7, "00000" is refused.
  return !valor.empty() && valor.size() <= 5 && valor.find_first_not_of("0123456789") == std::string::npos &&
         std::stoi(valor) > 0;
}

void SenhaDoAmbiente(TDadosBanco& banco, const char* variavel) {
  // An unset variable keeps the password read from the file; one that is set but empty replaces it
  // with an empty password.
  if (const char* senha = std::getenv(variavel)) banco.senha = senha;
}

// The user the service runs as, in the unit the installation puts in place.
constexpr const char* kUsuarioServicoPadrao = "tezmo";

std::string NomeDoUsuario(uid_t uid) {
  // An id without an account is shown as its number, since a process can run under such an id.
  const struct passwd* conta = getpwuid(uid);
  return conta ? conta->pw_name : std::to_string(uid);
}

// Makes the key file when missing and, run as root, gives it to the
// service's user (`nomeado`, or kUsuarioServicoPadrao when that user
// exists). Status 0, or 1 or 2 (a user that does not exist, or one a
// program not run as root cannot give the key to), said on `erros`.
int PreparaChaveDoServico(const std::optional<std::string>& nomeado, std::ostream& saida, std::ostream& erros) {
  // Whether the name was given matters below: an unknown user is an error when named, but the
  // default user may be missing.
  const std::string nome = nomeado.value_or(kUsuarioServicoPadrao);
  const struct passwd* conta = getpwnam(nome.c_str());
  if (!conta && nomeado) {
    erros << "Usuário do serviço desconhecido: [" << nome << "]\n";
    return 2;
  }
  std::optional<TUsuarioChave> servico;
  // The owner stays empty when the service's user is the one running the program, as the key then
  // needs no new owner. It also stays empty when a non-root run finds the default user under
  // another id: only a named user turns that into status 2.
  if (conta && conta->pw_uid != geteuid()) {
    if (geteuid() == 0) {
      servico = TUsuarioChave{conta->pw_uid, conta->pw_gid};
    } else if (nomeado) {
      erros << "Só o root dá a chave das senhas a outro usuário: rode como root, ou como o usuário " << nome
            << "\n";
      return 2;
    }
  }
  bool criada = false;
  try {
    // The result tells a key made now from one that was already there, which only changes the
    // message.
    criada = PreparaChaveSenha(servico);
  } catch (const ESenhaProtegida& erro) {
    erros << "Falha ao preparar a chave das senhas: " << erro.what() << "\n";
    return 1;
  }
  // Without a separate owner the message names the effective user, the one the files of this
  // process are created under.
  const std::string dono = servico ? nome : NomeDoUsuario(geteuid());
  saida << "Chave das senhas " << (criada ? "criada" : "mantida") << ": " << ArquivoChaveSenha() << " (do usuário "
        << dono << ")\n";
  // A named user that does not exist has already returned 2, so a missing account here is the
  // default one.
  if (!conta && geteuid() == 0)
    saida << "O usuário " << nome << " não existe: a chave fica do root; dê a chave ao usuário que roda o servidor "
          << "com --usuario-servico USUÁRIO\n";
  return 0;
}

}  // namespace

int GravaConexaoPorOpcoes(const std::vector<std::string>& opcoes, const std::string& arquivo, std::ostream& saida,
                          std::ostream& erros) {
  if (opcoes.empty()) {
    erros << UsoConexao();
    return 2;
  }
  if (opcoes.front() == "--help") {
    saida << UsoConexao();
    return 0;
  }
  const TDadosConexao lida = LeDadosConexao(arquivo);
  TDadosBanco configuracao = lida.configuracao;
  // This working copy exists even when the file has no separate integration database;
  // integracaoApartada alone decides whether it is written.
  TDadosBanco integracao = lida.Integracao();
  bool integracaoApartada = lida.integracao.has_value();
  std::optional<std::string> usuarioServico;
  // Keyed by the full option, unlike the database setters, so "--erp-pasta-schema" matches neither
  // table and is refused.
  std::map<std::string, std::string> pastas = {
      {"--pasta-atualizacao", lida.pastaAtualizacao},
      {"--pasta-schema", lida.pastaSchema},
      {"--arquivo-ca", lida.arquivoCa},
      {"--dias-log", lida.diasLog},
  };
  // Options apply from left to right and a repeated one overwrites the earlier value.
  for (std::size_t i = 0; i < opcoes.size(); ++i) {
    const std::string& opcao = opcoes[i];
    // This option takes no value, so it is handled before the look-ahead. The last word wins: an
    // "--erp-" option after it separates the databases again, while one before it is dropped.
    if (opcao == "--mesmo-banco") {
      integracaoApartada = false;
      continue;
    }
    const bool doErp = opcao.rfind("--erp-", 0) == 0;
    // "--erp-host" loses 6 characters and "--host" loses 2, and both leave "host".
    const std::string nome = opcao.substr(doErp ? 6 : 2);
    const auto ajuste = AjustesDoBanco().find(nome);
    const auto pasta = pastas.find(opcao);
    const bool usuario = opcao == "--usuario-servico";
    // The prefix is tested as well because the name was cut by position: "xxhost" would also leave
    // "host" and find a setter.
    if (opcao.rfind("--", 0) != 0 || (ajuste == AjustesDoBanco().end() && pasta == pastas.end() && !usuario)) {
      erros << "Opção desconhecida: [" << opcao << "]\n" << UsoConexao();
      return 2;
    }
    if (i + 1 >= opcoes.size()) {
      erros << "Falta o valor da opção " << opcao << "\n";
      return 2;
    }
    // The next argument is consumed whatever it looks like, so a value may itself begin with "--".
    const std::string& valor = opcoes[++i];
    if (usuario) {
      usuarioServico = valor;
      continue;
    }
    if (opcao == "--dias-log" && !DiasDeLogValidos(valor)) {
      erros << "Valor inválido da opção --dias-log: [" << valor << "] (um número inteiro de dias, de 1 a 99999)\n";
      return 2;
    }
    // An option that is not a folder must have a setter here, because the check above let nothing
    // else through, so the iterator can be used.
    if (pasta != pastas.end()) {
      pasta->second = valor;
    } else if (!ajuste->second(doErp ? integracao : configuracao, valor)) {
      erros << "Tipo de banco desconhecido: [" << valor << "] (" << PalavrasTipoBanco(" ou ") << ")\n";
      return 2;
    }
    // One accepted "--erp-" option is enough to separate the databases; the fields not given keep
    // what the working copy started with.
    if (doErp) integracaoApartada = true;
  }
  // This runs before the SQLite step below, which clears the password again for a database kept in
  // a file.
  SenhaDoAmbiente(configuracao, kVariavelSenhaBanco);
  SenhaDoAmbiente(integracao, kVariavelSenhaErp);
  // A file is for SQLite: no host, user or password, as the dialog writes it.
  for (TDadosBanco* banco : {&configuracao, &integracao})
    if (BancoEmArquivo(banco->tipo)) *banco = TDadosBanco{banco->tipo, "", banco->dataBase, "", ""};
  // With no separate integration database the field is left empty and the working copy is
  // discarded.
  const TDadosConexao dados{configuracao,
                            integracaoApartada ? std::optional<TDadosBanco>(integracao) : std::nullopt,
                            pastas["--pasta-atualizacao"], pastas["--pasta-schema"], pastas["--arquivo-ca"],
                            pastas["--dias-log"]};

  // Prints the reason with the name of the database at fault, and for a password also the variable
  // that supplies it, since no option sets one.
  const auto valida = [&](const TDadosBanco& banco, const char* qual, const char* variavelSenha) {
    const auto falha = ValidaDadosConexao(banco);
    if (!falha) return true;
    erros << falha->mensagem << " (" << qual << ")";
    if (falha->campo == TCampoConexao::Senha) erros << " A senha vem da variável " << variavelSenha << ".";
    erros << "\n";
    return false;
  };
  if (!valida(dados.configuracao, "banco de configuração", kVariavelSenhaBanco)) return 2;
  // The integration database is checked only when it is separate; otherwise the first check has
  // covered it.
  if (dados.integracao && !valida(*dados.integracao, "banco de integração do ERP", kVariavelSenhaErp)) return 2;
  // The key comes before the file, whose passwords are stored protected. A failure here leaves the
  // connection file untouched.
  if (const int status = PreparaChaveDoServico(usuarioServico, saida, erros)) return status;
  try {
    // If this fails, the key prepared above stays in place and a new run finds it.
    GravaArquivoConexao(arquivo, dados);
  } catch (const std::exception& erro) {
    erros << "Falha ao gravar a configuração de conexão: " << erro.what() << "\n";
    return 1;
  }
  saida << "Arquivo de conexão gravado: " << arquivo << "\n";
  return 0;
}
