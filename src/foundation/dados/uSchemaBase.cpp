#include "foundation/dados/uSchemaBase.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "foundation/dados/uDadosConexao.h"
#include "foundation/dados/uEscritaSchemaBase.h"
#include "foundation/dados/uScriptSql.h"
#include "foundation/dados/uTipoBanco.h"
#include "foundation/texto/uContextoPrograma.h"
#include "foundation/texto/uTexto.h"

namespace {

// The table a CREATE TABLE statement names ("" for another statement).
std::string TabelaCriada(const std::string& comando) {
  std::string palavras[3];
  std::size_t i = 0;
  for (std::string& palavra : palavras) {
    i = comando.find_first_not_of(" \t\r\n", i);
    if (i == std::string::npos) return "";
    const std::size_t fim = std::min(comando.find_first_of(" \t\r\n(", i), comando.size());
    palavra = comando.substr(i, fim - i);
    i = fim;
  }
  if (!IguaisSemCaixa(palavras[0], "create") || !IguaisSemCaixa(palavras[1], "table")) return "";
  return palavras[2];
}

// The schemas written in this program context, by kind: the context's
// table may hold rows of its own.
struct TSchemasEscritos {
  std::mutex trava;
  std::map<TTipoBanco, std::string> scripts;
};

}  // namespace

const std::string& ScriptSchemaBase(TTipoBanco tipo) {
  const TDescritorTipoBanco* descritor = DescritorTipoBanco(tipo);
  if (!descritor) throw EErroBanco("Sem schema base para o tipo de banco " + NomeTipoBanco(tipo));
  // Written once per run, a kind the first time it is asked for.
  TSchemasEscritos& escritos = TContextoPrograma::Atual().Parte<TSchemasEscritos>();
  std::lock_guard trava(escritos.trava);
  auto achado = escritos.scripts.find(tipo);
  if (achado == escritos.scripts.end())
    achado = escritos.scripts.emplace(tipo, EscreveSchemaBase(TabelasBase(), *descritor)).first;
  return achado->second;
}

std::string ComandoCriaTabela(TTipoBanco tipo, const std::string& tabela) {
  for (const std::string& comando : SeparaComandosSql(ScriptSchemaBase(tipo)))
    if (IguaisSemCaixa(TabelaCriada(comando), tabela)) return comando;
  throw EErroBanco("O schema base do tipo de banco " + NomeTipoBanco(tipo) + " não cria a tabela " + tabela);
}
