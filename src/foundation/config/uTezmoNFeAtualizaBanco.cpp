#include "foundation/config/uTezmoNFeAtualizaBanco.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <utility>
#include <vector>

#include "foundation/config/uSenhaProtegida.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/config/uWebServicesSefaz.h"
#include "foundation/dados/uDadosConexao.h"
#include "foundation/dados/uDadosTransacao.h"
#include "foundation/dados/uSchemaBase.h"
#include "foundation/dados/uTipoBanco.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/texto/uTexto.h"

namespace {

// Versions compared in hundredths, so that 3.1 read from a database and the
// step text "3.10" are the same version.
long long Centesimos(double versao) { return std::llround(versao * 100.0); }

// True when `numero` stands in the text as a number of its own (no digit
// right before or after it), as a database's error code does.
bool TemNumero(const std::string& texto, const std::string& numero) {
  const auto digito = [](char c) { return c >= '0' && c <= '9'; };
  for (auto pos = texto.find(numero); pos != std::string::npos; pos = texto.find(numero, pos + 1)) {
    const bool antes = pos > 0 && digito(texto[pos - 1]);
    const size_t fim = pos + numero.size();
    const bool depois = fim < texto.size() && digito(texto[fim]);
    if (!antes && !depois) return true;
  }
  return false;
}

// The stop the caller asked through its progress: the transaction is
// rolled back on the way out.
struct EAtualizacaoInterrompida {};

using TRelogio = std::chrono::steady_clock;

double SegundosDesde(TRelogio::time_point inicio) {
  return std::chrono::duration<double>(TRelogio::now() - inicio).count();
}

constexpr double kMinimoSegundos = 60;

// The step of parts: its table's keys read in their order, then the
// statement once per range of kLinhasPorParteAtualizacao rows, the caller
// told after each (before the transaction it was told the copy begins: a
// stop asked after that word is seen once a part went over, and undoes it).
// The time it is given until the next word: four times the longest part so
// far (a minute at least), and after the last part three times the whole
// copy (the drop of the old table, which reads it, and the commit).
double ExecutaEmPartes(TConexao& conexao, const TPassoVersao& passo, const std::string& terminador,
                       const TAoAndarAtualizacao& aoAndar) {
  const TResultado chaves =
      conexao.Consulta("select ID_EMPRESA, ID_NFCAPA from " + passo.partesDe + " order by ID_EMPRESA, ID_NFCAPA");
  const std::size_t total = chaves.linhas.size();
  const auto avisa = [&](std::size_t feitas, double segundos) {
    if (!aoAndar) return;
    const int percentual = total == 0 ? 100 : static_cast<int>(feitas * 100 / total);
    const bool segue = aoAndar({.situacao = "Atualizando o banco para " + FormataVersao(kVersaoBancoAtual) +
                                            ": copiando " + passo.partesDe + " - " + std::to_string(feitas) +
                                            " de " + std::to_string(total) + " linhas (" +
                                            std::to_string(percentual) + "%)",
                                .percentual = percentual,
                                .segundosAteOProximo = segundos});
    if (!segue) throw EAtualizacaoInterrompida{};
  };
  const TRelogio::time_point inicioCopia = TRelogio::now();
  double maiorParte = 0;
  std::int64_t copiadas = 0;
  for (std::size_t inicio = 0; inicio < total; inicio += kLinhasPorParteAtualizacao) {
    const std::size_t ultima = std::min(total, inicio + kLinhasPorParteAtualizacao) - 1;
    TParams params;
    params.Add("EMPRESA_ATE").SetAsString(chaves.linhas[ultima][0].AsString());
    params.Add("NFCAPA_ATE").SetAsInteger(chaves.linhas[ultima][1].AsLargeInt());
    std::string condicao = "(ID_EMPRESA < :EMPRESA_ATE or (ID_EMPRESA = :EMPRESA_ATE and ID_NFCAPA <= :NFCAPA_ATE))";
    if (inicio > 0) {
      params.Add("EMPRESA_APOS").SetAsString(chaves.linhas[inicio - 1][0].AsString());
      params.Add("NFCAPA_APOS").SetAsInteger(chaves.linhas[inicio - 1][1].AsLargeInt());
      condicao += " and (ID_EMPRESA > :EMPRESA_APOS or (ID_EMPRESA = :EMPRESA_APOS and ID_NFCAPA > :NFCAPA_APOS))";
    }
    const TRelogio::time_point inicioParte = TRelogio::now();
    copiadas += conexao.Executa(passo.comando + " where " + condicao + terminador, params);
    maiorParte = std::max(maiorParte, SegundosDesde(inicioParte));
    const bool ultimaParte = ultima + 1 == total;
    avisa(std::min<std::size_t>(total, static_cast<std::size_t>(copiadas)),
          ultimaParte ? std::max(kMinimoSegundos, 3 * SegundosDesde(inicioCopia))
                      : std::max(kMinimoSegundos, 4 * maiorParte));
  }
  // A key read twice or a range that missed rows would lose documents.
  if (copiadas != static_cast<std::int64_t>(total))
    throw EErroBanco("cópia incompleta de " + passo.partesDe + ": " + std::to_string(copiadas) + " de " +
                     std::to_string(total) + " linhas");
  return SegundosDesde(inicioCopia);
}

// A copy on SQLite, whose WAL holds every page the transaction writes until
// a checkpoint copies them into the file. While it runs: the pages the drop
// of the old table frees are not overwritten with zeros (secure_delete
// FAST: the same rows are in the new table, and zeroing them would write
// the table once more), and no checkpoint runs inside the commit, where
// nobody could be told. After the commit the caller is told, the WAL copied
// into the file and emptied (its room given back), and the connection's
// settings restored.
class TCopiaSqlite {
 public:
  explicit TCopiaSqlite(TConexao& conexao)
      : conexao_(conexao),
        apagaSeguro_(Pragma("secure_delete")),
        autoCheckpoint_(Pragma("wal_autocheckpoint")),
        paginasAntes_(std::stoll(Pragma("page_count"))) {
    conexao_.Consulta("PRAGMA secure_delete = FAST");
    conexao_.Consulta("PRAGMA wal_autocheckpoint = 0");
  }
  TCopiaSqlite(const TCopiaSqlite&) = delete;
  TCopiaSqlite& operator=(const TCopiaSqlite&) = delete;
  ~TCopiaSqlite() {
    try {
      conexao_.Consulta("PRAGMA secure_delete = " + apagaSeguro_);
      conexao_.Consulta("PRAGMA wal_autocheckpoint = " + autoCheckpoint_);
    } catch (const std::exception&) {
      // The connection is the start-up's; a setting left is no failure of the upgrade.
    }
  }

  // The copy committed: the checkpoint writes into the file as many bytes
  // as the copy added, given the longest of a minute, four times the copy
  // and those bytes at 20 MB/s.
  void GravaNoArquivo(const TAoAndarAtualizacao& aoAndar, double segundosCopia) {
    constexpr double kBytesPorSegundoLento = 20.0 * 1024 * 1024;
    const double bytes = static_cast<double>(std::stoll(Pragma("page_count")) - paginasAntes_) *
                         static_cast<double>(std::stoll(Pragma("page_size")));
    // Committed: a stop asked now is seen by the start-up after it.
    if (aoAndar)
      static_cast<void>(aoAndar({.situacao = "Atualizando o banco para " + FormataVersao(kVersaoBancoAtual) +
                                              ": gravando a cópia no arquivo do banco",
                                 .percentual = 100,
                                 .segundosAteOProximo = std::max({kMinimoSegundos, 4 * segundosCopia,
                                                                  bytes / kBytesPorSegundoLento})}));
    try {
      conexao_.Consulta("PRAGMA wal_checkpoint(TRUNCATE)");
    } catch (const std::exception&) {
      // The copy is committed; SQLite copies its WAL into the file later.
    }
  }

 private:
  std::string Pragma(const std::string& nome) {
    const TResultado valor = conexao_.Consulta("PRAGMA " + nome);
    return valor.linhas.empty() ? "0" : valor.linhas.front().front().AsString();
  }

  TConexao& conexao_;
  const std::string apagaSeguro_, autoCheckpoint_;
  const long long paginasAntes_;
};

}  // namespace

std::optional<double> LeNumeroVersao(const std::string& texto) {
  std::string numero = texto;
  const auto virgula = numero.find(',');
  if (virgula != std::string::npos) numero[virgula] = '.';
  if (numero.empty() || numero.find_first_not_of("0123456789.") != std::string::npos) return std::nullopt;
  const auto fim = numero.data() + numero.size();
  double versao = 0;
  const auto [resto, erro] = std::from_chars(numero.data(), fim, versao);
  if (erro != std::errc() || resto != fim) return std::nullopt;
  return versao;
}

std::string FormataVersao(double versao) {
  const long long c = Centesimos(versao);
  char texto[32];
  std::snprintf(texto, sizeof texto, "%s%lld.%02lld", c < 0 ? "-" : "", std::llabs(c) / 100,
                std::llabs(c) % 100);
  return texto;
}

std::vector<TPassoVersao> PassosVersaoBanco(TTipoBanco tipo) {
  // A kind without a row takes the dialect the system writes, Informix's.
  const TDescritorTipoBanco* descritor = DescritorTipoBanco(tipo);
  if (!descritor) descritor = DescritorTipoBanco(tbInformix);
  const std::string tipoBytes(descritor->tipoBytes);
  std::vector<TPassoVersao> passos = {
      {"3.00", "alter table qzev_parametros ADD tipo_integracao char(1) DEFAULT 'D'"},
      {"3.00", "alter table qzev_parametros ADD url_zandor varchar(200)"},
      {"3.00", "alter table qzev_parametros ADD url_atualizacao varchar(200)"},
      {"3.00", "alter table qzev_parametros ADD versao_db numeric(4,2)"},
      {"3.00", "update qzev_parametros set versao_db = 3.00"},
      {"3.10", "create index isituacao on qzev_reqandamento(situacao)"},
      {"3.10", "create index istatus on qzeventrada(status)"},
      {"3.10", "update qzev_parametros set versao_db = 3.10"},
      {"3.20", "alter table qzevnotas add danfe_nfe " + tipoBytes},
      {"3.20", "update qzev_parametros set versao_db = 3.20"},
  };
  // qzevnotas under its key: the base schema's table, filled from the old one.
  constexpr const char* kNova = "QZEV_NOTAS_CHAVE";
  const std::string cria = TrocaSemCaixa(ComandoCriaTabela(descritor->tipo, "qzevnotas"), "qzevnotas", kNova);
  const std::string colunas =
      "ID_EMPRESA, ID_NFCAPA, XML, DATA_EMISSAO, qtd_impressa, CNPJ, CHAVE_NFE, NRO_DOCUMENTO, SERIE_DOCUMENTO,"
      " XML_CANC, XML_EVENTO, danfe_nfe";
  const std::string renomeia =
      PreencheMarcadores(std::string(descritor->renomeiaTabela), {{"@ANTIGA@", kNova}, {"@NOVA@", "qzevnotas"}});
  for (TPassoVersao passo : std::initializer_list<TPassoVersao>{
           {"3.30", cria},
           {"3.30", std::string("alter table ") + kNova + " add danfe_nfe " + tipoBytes, true},
           {"3.30",
            std::string("insert into ") + kNova + " (" + colunas +
                ") select ID_EMPRESA, ID_NFCAPA, XML, DATA_EMISSAO, qtd_impressa, CNPJ, coalesce(CHAVE_NFE, ''),"
                " NRO_DOCUMENTO, SERIE_DOCUMENTO, XML_CANC, XML_EVENTO, danfe_nfe from qzevnotas",
            true, "qzevnotas"},
           {"3.30", "drop table qzevnotas", true},
           {"3.30", renomeia, true},
           {"3.30", "update qzev_parametros set versao_db = 3.30", true},
       })
    passos.push_back(std::move(passo));
  return passos;
}

bool ErroObjetoJaExiste(const std::string& mensagem, TTipoBanco tipo) {
  const TDescritorTipoBanco* descritor = DescritorTipoBanco(tipo);
  if (!descritor) descritor = DescritorTipoBanco(tbInformix);  // the dialect the system writes
  for (std::string_view texto : descritor->textosJaExiste)
    if (Contem(mensagem, std::string(texto))) return true;
  for (std::string_view numero : descritor->numerosJaExiste)
    if (TemNumero(mensagem, std::string(numero))) return true;
  return false;
}

double LeVersaoBanco(TBanco& banco) {
  try {
    if (!banco.Conexao()) return 2.0;
    const TResultado consulta = banco.Conexao()->Consulta(
        CompatibilizaBanco("select versao_db   from qzev_parametros  where cod_parametro = 0", banco.Tipo()));
    if (consulta.linhas.empty() || consulta.linhas.front().front().IsNull()) return 2.0;
    return consulta.linhas.front().front().AsFloat();
  } catch (const std::exception&) {
    // No table, no column, a value that is not a number.
    return 2.0;
  }
}

TResultadoOperacao AtualizaVersaoBanco(TBanco& banco, double versao, const TAoAndarAtualizacao& aoAndar) {
  std::string passadoPorCima;
  const TDescritorTipoBanco* descritor = DescritorTipoBanco(banco.Tipo());
  const std::string terminador = descritor && !descritor->aceitaPontoEVirgula ? "" : ";";
  const std::vector<TPassoVersao> passos = PassosVersaoBanco(banco.Tipo());
  for (std::size_t i = 0; i < passos.size();) {
    // The step and those that run in its transaction.
    std::size_t fim = i + 1;
    while (fim < passos.size() && passos[fim].comOAnterior) ++fim;
    const TPassoVersao& passo = passos[i];
    const std::size_t inicio = i;
    i = fim;
    const double versaoPasso = LeNumeroVersao(passo.versao).value_or(99.0);
    if (Centesimos(versaoPasso) <= Centesimos(versao)) continue;

    const std::string* executando = &passo.comando;
    // A long copy is announced before its transaction waits for the
    // database; a stop asked before it begins nothing.
    const auto copia = std::find_if(passos.begin() + static_cast<std::ptrdiff_t>(inicio),
                                    passos.begin() + static_cast<std::ptrdiff_t>(fim),
                                    [](const TPassoVersao& p) { return !p.partesDe.empty(); });
    const bool temCopia = copia != passos.begin() + static_cast<std::ptrdiff_t>(fim);
    if (aoAndar && temCopia &&
        !aoAndar({.situacao = "Atualizando o banco para " + FormataVersao(kVersaoBancoAtual) + ": copiando " +
                              copia->partesDe + " - início",
                  .percentual = 0,
                  .segundosAteOProximo = kMinimoSegundos}))
      return {.sucesso = false, .xMotivo = kTextoAtualizacaoInterrompida};
    try {
      if (!banco.Conexao()) throw EErroBanco("Comando sem conexão com o banco de dados");
      TConexao& conexao = *banco.Conexao();
      if (fim - inicio == 1 && passo.partesDe.empty()) {
        conexao.Executa(passo.comando + terminador);
      } else {
        std::optional<TCopiaSqlite> copiaSqlite;
        if (temCopia && banco.Tipo() == tbSQLite) copiaSqlite.emplace(conexao);
        double segundosCopia = 0;
        EmTransacao(conexao, [&] {
          for (std::size_t j = inicio; j < fim; ++j) {
            executando = &passos[j].comando;
            if (passos[j].partesDe.empty())
              conexao.Executa(passos[j].comando + terminador);
            else
              segundosCopia += ExecutaEmPartes(conexao, passos[j], terminador, aoAndar);
          }
        });
        if (copiaSqlite) copiaSqlite->GravaNoArquivo(aoAndar, segundosCopia);
      }
    } catch (const EAtualizacaoInterrompida&) {
      return {.sucesso = false, .xMotivo = kTextoAtualizacaoInterrompida};
    } catch (const std::exception& erro) {
      const std::string mensagem = erro.what();
      if (fim - inicio == 1 && ErroObjetoJaExiste(mensagem, banco.Tipo())) {
        passadoPorCima = "Comando não executado ao atualizar versão do banco: [" + mensagem + "] - Cmd: [" +
                         passo.comando + "]";
        GravaLog(passadoPorCima);
        continue;
      }
      return {.sucesso = false,
              .xMotivo = "Erro ao atualizar versão do banco: [" + mensagem + "] - Cmd: [" + *executando + "]"};
    }
  }
  return {.sucesso = true, .xMotivo = passadoPorCima};
}

namespace {

// A table of the server's own, created when a query of it fails, with the
// statement of the kind's base schema.
bool CriaTabela(TBanco& banco, const std::string& tabela, const std::function<void(const std::string&)>& registra) {
  try {
    if (!banco.Conexao()) throw std::runtime_error("banco de configuração não conectado");
    try {
      banco.Conexao()->Consulta("select count(*) from " + tabela + " where 1 = 0");
      return true;
    } catch (const EErroBanco&) {
      // Missing: created below (a failure there says why).
    }
    banco.Conexao()->Executa(ComandoCriaTabela(banco.Tipo(), tabela));
    return true;
  } catch (const std::exception& erro) {
    registra("Erro ao criar a tabela " + tabela + ": [" + erro.what() + "]");
    return false;
  }
}

// The index the monitor reads its list of issued NF-e in (the newest
// first), made when missing: a list of years of documents opens on today's
// without sorting them all.
bool CriaIndiceNotas(TBanco& banco, const std::function<void(const std::string&)>& registra) {
  try {
    if (!banco.Conexao()) throw std::runtime_error("banco de configuração não conectado");
    banco.Conexao()->Executa(std::string("create index ") + kIndiceNotasEmissao + " on qzevnotas(data_emissao)");
    return true;
  } catch (const std::exception& erro) {
    if (ErroObjetoJaExiste(erro.what(), banco.Tipo())) return true;
    registra(std::string("Erro ao criar o índice ") + kIndiceNotasEmissao + ": [" + erro.what() + "]");
    return false;
  }
}

// The shipped web-service sets, written while QZEV_WEBSERVICE is empty.
bool InstalaWebServices(TBanco& banco, const std::function<void(const std::string&)>& registra) {
  try {
    if (!banco.Conexao()) throw std::runtime_error("banco de configuração não conectado");
    const TWebServicesInstalados instalados = InstalaWebServicesSefaz(*banco.Conexao());
    if (instalados.conjuntos > 0)
      registra("Webservices da SEFAZ instalados: " + std::to_string(instalados.conjuntos) +
               " conjuntos, com os webservices de " + std::to_string(instalados.estados) + " estados");
    return true;
  } catch (const std::exception& erro) {
    registra(std::string("Erro ao instalar os webservices da SEFAZ: [") + erro.what() + "]");
    return false;
  }
}

// The event service's version of sets written before it named the road.
bool CorrigeVersaoEventos(TBanco& banco, const std::function<void(const std::string&)>& registra) {
  try {
    if (!banco.Conexao()) throw std::runtime_error("banco de configuração não conectado");
    const int corrigidos = CorrigeVersaoEventosSefaz(*banco.Conexao());
    if (corrigidos > 0)
      registra("Versão do webservice de eventos corrigida de 1.00 para 4.00 (NFeRecepcaoEvento4): " +
               std::to_string(corrigidos) + " ambiente(s) de conjuntos de webservices");
    return true;
  } catch (const std::exception& erro) {
    registra(std::string("Erro ao corrigir a versão do webservice de eventos: [") + erro.what() + "]");
    return false;
  }
}

}  // namespace

int VinculaSenhasEmpresas(TBanco& banco, const std::function<void(const std::string&)>& registra) {
  int vinculadas = 0;
  try {
    if (!banco.Conexao()) throw std::runtime_error("banco de configuração não conectado");
    TConexao& conexao = *banco.Conexao();
    const TResultado empresas = conexao.Consulta(
        std::string("select CNPJ, ID_SERVER, ID_INSTANCIA, ") + kColunaSenhaCertificado + ", " + kColunaSenhaEmail +
        " from QZEV_EMPRESAS");
    for (const std::vector<TValor>& linha : empresas.linhas) {
      const std::string cnpj = linha[0].AsString(), idServer = linha[1].AsString(), idInstancia = linha[2].AsString();
      for (const auto& [coluna, indice] : {std::pair{kColunaSenhaCertificado, 3}, std::pair{kColunaSenhaEmail, 4}}) {
        const std::string armazenada = linha[indice].AsString();
        if (!EhSenhaSemLugar(armazenada)) continue;
        const TLugarSenha lugar = LugarSenhaEmpresa(coluna, cnpj, idServer, idInstancia);
        try {
          TParams params;
          params.Add("NOVA").SetAsString(SenhaNoLugar(armazenada, lugar, lugar));
          params.Add("CNPJ").SetAsString(cnpj);
          params.Add("ID_SERVER").SetAsString(idServer);
          params.Add("ID_INSTANCIA").SetAsString(idInstancia);
          params.Add("LIDA").SetAsString(armazenada);
          if (conexao.Executa(std::string("update QZEV_EMPRESAS set ") + coluna + " = :NOVA where CNPJ = :CNPJ" +
                                  " and ID_SERVER = :ID_SERVER and ID_INSTANCIA = :ID_INSTANCIA and " + coluna +
                                  " = :LIDA",
                              params) == 1)
            ++vinculadas;
        } catch (const ESenhaProtegida& erro) {
          registra("Senha não vinculada ao seu lugar (continua sendo lida; é vinculada quando a empresa for gravada "
                   "no TezmoNFeConfig): " + std::string(erro.what()));
        }
      }
    }
  } catch (const std::exception& erro) {
    registra(std::string("Erro ao vincular as senhas das empresas ao seu lugar: [") + erro.what() + "]");
  }
  if (vinculadas > 0)
    registra("Senhas das empresas vinculadas ao seu lugar (coluna e empresa): " + std::to_string(vinculadas));
  return vinculadas;
}

bool VerificaVersaoBanco(TConfigNFe& configuracao, const std::function<void(const std::string&)>& registra,
                         const TAoAndarAtualizacao& aoAndar) {
  registra("Verificando versão do Banco...");
  const double versao = configuracao.VersaoBanco();
  registra("Versão atual do Banco: " + FormataVersao(versao));
  bool atualizou = true;
  if (Centesimos(versao) < Centesimos(kVersaoBancoAtual)) {
    registra("Atualizando versão do Banco para versão: " + FormataVersao(kVersaoBancoAtual));
    const TResultadoOperacao atualizacao = configuracao.AtualizaVersao(versao, aoAndar);
    atualizou = atualizacao.sucesso;
    registra(atualizou ? "Atualização realizada com sucesso!" : atualizacao.xMotivo);
  }
  // A schema left half-way keeps its data as it is too.
  if (atualizou) VinculaSenhasEmpresas(configuracao.BancoSrv(), registra);
  const bool instalou = atualizou && CorrigeVersaoEventos(configuracao.BancoSrv(), registra) &&
                        InstalaWebServices(configuracao.BancoSrv(), registra);
  // The server's hold, its intake's reads, the next attempts of its waiting
  // rows and the pauses SEFAZ asked need their tables whatever became of
  // the steps.
  TBanco& banco = configuracao.BancoSrv();
  bool criou = true;
  for (const char* tabela : kTabelasDoServidor) criou = CriaTabela(banco, tabela, registra) && criou;
  if (atualizou) criou = CriaIndiceNotas(banco, registra) && criou;
  return criou && instalou;
}
