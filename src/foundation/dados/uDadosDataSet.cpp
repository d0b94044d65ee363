/*
 * Keeps the fetched rows in memory, moves a cursor over them and turns edits into insert, update
 * and delete statements. A posted row is written at once or, with cached updates, noted in a
 * change log that ApplyUpdates writes and CancelUpdates undoes. Three lists share the rows:
 * linhas_ owns them, ordem_ gives the display order including deleted ones, and registro_ is the
 * log. The cursor counts only visible rows, so a change to what is visible must be followed by
 * MudouVisiveis and, when rows may vanish, by AjustaCursor.
 */
#include "foundation/dados/uDadosDataSet.h"

#include <algorithm>
#include <cctype>
#include <regex>

#include "foundation/texto/uApara.h"
#include "foundation/texto/uTexto.h"

std::string TabelaDoSelect(const std::string& sql) {
  // Takes the name after the first "from" that has one: "select * from QZEV_ESTADOS order by
  // COD_UF" gives QZEV_ESTADOS, and a join gives its first table.
  static const std::regex padrao(R"(\bfrom\s+([A-Za-z_][A-Za-z0-9_$.]*))", std::regex::icase);
  std::smatch achado;
  return std::regex_search(sql, achado, padrao) ? achado[1].str() : "";
}

// One row: its current values, the values it had when fetched or last saved
// (by which updates and deletes find it) and where it stands in the change
// log.
struct TDataSet::TLinha {
  // An inserted row stays Inserida through later edits until it is saved, so it reaches the
  // database as a single insert.
  enum TSituacao { Inalterada, Alterada, Inserida, Excluida };
  std::vector<TValor> valores;
  std::vector<TValor> originais;
  std::vector<bool> atribuidos;  // fields set since the row was inserted
  TSituacao situacao = Inalterada;
  bool emInsercao = false;  // inserted and not yet posted
};

// ---- TField ---------------------------------------------------------------

TField::TField(TDataSet& dataSet, int indice, std::string nome, TTipoCampo tipo)
    : dataSet_(dataSet), indice_(indice), nome_(std::move(nome)), tipo_(tipo) {}

// A field stores no value of its own; it reads the row under the cursor, so the same TField
// follows the navigation.
const TValor& TField::Value() const { return dataSet_.ValorAtual(indice_); }
const TValor& TField::OldValue() const { return dataSet_.ValorGravado(indice_); }
void TField::SetValue(TValor valor) { dataSet_.AtribuiValor(indice_, std::move(valor)); }
void TField::SetAsString(const std::string& texto) { SetValue(TValor::Texto(texto)); }
void TField::SetAsMemo(const std::string& texto) { SetValue(TValor::Memo(texto)); }
void TField::SetAsInteger(std::int64_t valor) { SetValue(TValor::Inteiro(valor)); }
void TField::SetAsFloat(double valor) { SetValue(TValor::Real(valor)); }
void TField::SetAsDateTime(TDateTime valor) { SetValue(TValor::DataHora(valor)); }
void TField::SetAsBytes(const std::string& bytes) { SetValue(TValor::Bytes(bytes)); }
void TField::Clear() { SetValue(TValor()); }

// ---- TDataSet: opening and cursor -----------------------------------------

TDataSet::TDataSet() = default;
TDataSet::~TDataSet() = default;

void TDataSet::Open() {
  if (Active()) return;
  TResultado resultado = Carrega();
  for (std::size_t i = 0; i < resultado.campos.size(); ++i)
    campos_.push_back(std::make_unique<TField>(*this, static_cast<int>(i), resultado.campos[i].nome,
                                               resultado.campos[i].tipo));
  std::string chaves = camposChave_;
  // "CNPJ;ID" is cut at 4 and then at its end, 7; the next start, 8, ends the loop. Names that
  // match no column are ignored.
  for (std::size_t inicio = 0; inicio <= chaves.size();) {
    const std::size_t fim = std::min(chaves.find(';', inicio), chaves.size());
    if (TField* campo = FindField(Apara(chaves.substr(inicio, fim - inicio))))
      campo->SetProviderFlags(campo->ProviderFlags() | pfInKey);
    inicio = fim + 1;
  }
  CamposCriados();
  for (auto& valores : resultado.linhas) {
    auto linha = std::make_unique<TLinha>();
    // Copied before the next line moves the values away.
    linha->originais = valores;
    linha->valores = std::move(valores);
    linha->atribuidos.assign(campos_.size(), false);
    ordem_.push_back(linha.get());
    linhas_.push_back(std::move(linha));
  }
  MudouVisiveis();
  // The state changes before First, which refuses a closed set, and the handler runs last, when
  // fields, rows and cursor are ready.
  estado_ = dsBrowse;
  First();
  if (afterOpen_) afterOpen_(*this);
}

// Drops pending changes and an unfinished edit without saving them. The fields are destroyed too,
// so a TField obtained earlier must be looked up again after reopening.
void TDataSet::Close() {
  estado_ = dsInactive;
  campos_.clear();
  ordem_.clear();
  registro_.clear();
  linhas_.clear();
  antesDaEdicao_.clear();
  MudouVisiveis();
  cursor_ = 0;
  eof_ = bof_ = true;
}

void TDataSet::Refresh() {
  ExigeAberto();
  TerminaEdicao();
  if (ChangeCount() > 0) throw EErroBanco("Há alterações pendentes: salve ou cancele antes de atualizar");
  const int posicao = RecNo();
  Close();
  Open();
  // The position is kept by number, not by key: from row 8, with 5 rows fetched again, the cursor
  // lands on row 5.
  if (posicao > 0 && RecordCount() > 0) SetRecNo(std::min(posicao, RecordCount()));
}

const std::vector<TDataSet::TLinha*>& TDataSet::Visiveis() const {
  // Rebuilt only when marked stale, so code that alters ordem_ or marks a row Excluida has to call
  // MudouVisiveis.
  if (!visiveisValidos_) {
    visiveis_.clear();
    for (TLinha* linha : ordem_)
      if (linha->situacao != TLinha::Excluida) visiveis_.push_back(linha);
    visiveisValidos_ = true;
  }
  return visiveis_;
}

int TDataSet::RecordCount() const { return Active() ? static_cast<int>(Visiveis().size()) : 0; }

int TDataSet::RecNo() const { return RecordCount() == 0 ? 0 : cursor_ + 1; }

TDataSet::TLinha* TDataSet::LinhaAtual() const {
  const auto& visiveis = Visiveis();
  return visiveis.empty() ? nullptr : visiveis[cursor_];
}

void TDataSet::AjustaCursor() {
  const int total = RecordCount();
  // With three rows and the cursor at 2, removing the last leaves two rows and moves the cursor to
  // 1.
  cursor_ = std::clamp(cursor_, 0, std::max(0, total - 1));
  if (total == 0) eof_ = bof_ = true;
}

void TDataSet::ExigeAberto() const {
  if (!Active()) throw EErroBanco("Operação não permitida: o conjunto de dados está fechado");
}

// Navigation and saving first post an edit in progress.
void TDataSet::TerminaEdicao() {
  if (estado_ == dsEdit || estado_ == dsInsert) Post();
}

void TDataSet::First() {
  ExigeAberto();
  TerminaEdicao();
  cursor_ = 0;
  bof_ = true;
  eof_ = RecordCount() == 0;
}

void TDataSet::Next() {
  ExigeAberto();
  TerminaEdicao();
  if (cursor_ + 1 < RecordCount()) {
    ++cursor_;
    eof_ = false;
  } else {
    // The end is reported only by a Next that cannot move: with three rows the third call sets it,
    // so a loop on Eof also visits the last row.
    eof_ = true;
  }
  bof_ = false;
}

void TDataSet::Prior() {
  ExigeAberto();
  TerminaEdicao();
  if (cursor_ > 0) {
    --cursor_;
    bof_ = false;
  } else {
    bof_ = true;
  }
  eof_ = RecordCount() == 0;
}

void TDataSet::Last() {
  ExigeAberto();
  TerminaEdicao();
  cursor_ = std::max(0, RecordCount() - 1);
  eof_ = true;
  bof_ = RecordCount() == 0;
}

bool TDataSet::Eof() const { return !Active() || eof_; }
bool TDataSet::Bof() const { return !Active() || bof_; }

void TDataSet::SetRecNo(int numero) {
  ExigeAberto();
  TerminaEdicao();
  // Numbers start at 1, so an empty set refuses any of them.
  if (numero < 1 || numero > RecordCount())
    throw EErroBanco("Registro " + std::to_string(numero) + " fora do conjunto de dados");
  cursor_ = numero - 1;
  eof_ = bof_ = false;
}

bool TDataSet::Locate(const std::string& campo, const std::string& valor) {
  ExigeAberto();
  TerminaEdicao();
  const int indice = FieldByName(campo).Index();
  const auto& visiveis = Visiveis();
  for (std::size_t i = 0; i < visiveis.size(); ++i) {
    // The comparison is exact, on the text form of the value. Without a match the cursor stays,
    // though an edit in progress has already been posted.
    if (visiveis[i]->valores[indice].AsString() != valor) continue;
    cursor_ = static_cast<int>(i);
    eof_ = bof_ = false;
    return true;
  }
  return false;
}

TField* TDataSet::FindField(const std::string& nome) {
  for (auto& campo : campos_)
    if (IguaisSemCaixa(campo->FieldName(), nome)) return campo.get();
  return nullptr;
}

TField& TDataSet::FieldByName(const std::string& nome) {
  ExigeAberto();
  if (TField* campo = FindField(nome)) return *campo;
  throw EErroBanco("Campo [" + nome + "] não encontrado");
}

const TValor& TDataSet::ValorAtual(int campo) const {
  ExigeAberto();
  // An empty set reads as null instead of failing; static, so that the returned reference stays
  // valid.
  static const TValor nulo;
  const TLinha* linha = LinhaAtual();
  return linha ? linha->valores[campo] : nulo;
}

const TValor& TDataSet::ValorGravado(int campo) const {
  ExigeAberto();
  static const TValor nulo;
  const TLinha* linha = LinhaAtual();
  return linha ? linha->originais[campo] : nulo;
}

// ---- TDataSet: editing ----------------------------------------------------

void TDataSet::AtribuiValor(int campo, TValor valor) {
  if (estado_ != dsEdit && estado_ != dsInsert)
    throw EErroBanco("O conjunto de dados não está em edição: campo [" + campos_[campo]->FieldName() + "]");
  TLinha* linha = LinhaAtual();
  linha->valores[campo] = std::move(valor);
  // A field set to null also counts as assigned, unlike one never touched, and is therefore named
  // in the insert.
  linha->atribuidos[campo] = true;
}

void TDataSet::Edit() {
  ExigeAberto();
  // A second Edit must not take a new snapshot, or Cancel would return to half-edited values.
  if (estado_ == dsEdit || estado_ == dsInsert) return;
  if (RecordCount() == 0) {
    Append();
    return;
  }
  antesDaEdicao_ = LinhaAtual()->valores;
  estado_ = dsEdit;
}

void TDataSet::Insert() {
  ExigeAberto();
  TerminaEdicao();
  TLinha* atual = LinhaAtual();
  // The place is looked up in ordem_ because deleted rows still occupy it: with A deleted and B
  // shown at cursor 0, B is at index 1, and the new row goes there and shows at cursor 0.
  NovaLinha(atual ? std::find(ordem_.begin(), ordem_.end(), atual) - ordem_.begin() : ordem_.size());
}

void TDataSet::Append() {
  ExigeAberto();
  TerminaEdicao();
  cursor_ = RecordCount();  // the new row comes after the last one
  NovaLinha(ordem_.size());
}

// An empty row at `posicao` of the display order, in insert state; the
// cursor already points where it will show.
void TDataSet::NovaLinha(std::size_t posicao) {
  auto linha = std::make_unique<TLinha>();
  linha->valores.assign(campos_.size(), TValor());
  linha->originais = linha->valores;
  linha->atribuidos.assign(campos_.size(), false);
  linha->situacao = TLinha::Inserida;
  linha->emInsercao = true;
  ordem_.insert(ordem_.begin() + static_cast<std::ptrdiff_t>(posicao), linha.get());
  linhas_.push_back(std::move(linha));
  MudouVisiveis();
  estado_ = dsInsert;
  eof_ = bof_ = false;
}

void TDataSet::Post() {
  if (estado_ != dsEdit && estado_ != dsInsert) return;
  TLinha* linha = LinhaAtual();
  const TLinha::TSituacao antes = linha->situacao;
  // An edit that changed nothing stays Inalterada: no SQL is sent and nothing is logged, but the
  // AfterPost handler still runs.
  if (estado_ == dsEdit && linha->situacao == TLinha::Inalterada && linha->valores != linha->originais)
    linha->situacao = TLinha::Alterada;
  if (cached_) {
    linha->emInsercao = false;
    if (linha->situacao != TLinha::Inalterada) Registra(linha);
  } else {
    try {
      AplicaLinha(*ConexaoAtualizacao(), *linha);
    } catch (...) {
      linha->situacao = antes;  // stays in edit or insert state
      throw;
    }
    linha->emInsercao = false;
    AceitaLinha(linha);
  }
  // Back to browse before the handler is called, so it can apply the updates or reopen the edit
  // without posting twice.
  estado_ = dsBrowse;
  antesDaEdicao_.clear();
  if (afterPost_) afterPost_(*this);
}

void TDataSet::Cancel() {
  if (estado_ != dsEdit && estado_ != dsInsert) return;
  TLinha* linha = LinhaAtual();
  if (estado_ == dsInsert && linha->emInsercao) {
    RemoveLinha(linha);
  } else if (estado_ == dsEdit) {
    // Only this edit is undone: a change posted earlier and still pending keeps its values and its
    // place in the log.
    linha->valores = antesDaEdicao_;
  }
  antesDaEdicao_.clear();
  estado_ = dsBrowse;
  AjustaCursor();
  if (afterCancel_) afterCancel_(*this);
}

void TDataSet::Delete() {
  ExigeAberto();
  if (estado_ == dsInsert) {
    // The row was never posted, so this is a cancel: AfterCancel fires, not AfterDelete.
    Cancel();
    return;
  }
  if (estado_ == dsEdit) {
    // The unfinished edit is dropped rather than posted, which would write a row about to be
    // deleted.
    LinhaAtual()->valores = antesDaEdicao_;
    estado_ = dsBrowse;
  }
  TLinha* linha = LinhaAtual();
  if (!linha) throw EErroBanco("Não há registro para excluir");
  if (cached_) {
    // The database never had this row, so it disappears without SQL and leaves the log.
    if (linha->situacao == TLinha::Inserida) {
      RemoveLinha(linha);
    } else {
      // Hidden but kept in ordem_, so that CancelUpdates can show it again in its old place.
      linha->situacao = TLinha::Excluida;
      Registra(linha);
      MudouVisiveis();
    }
  } else {
    const TLinha::TSituacao antes = linha->situacao;
    linha->situacao = TLinha::Excluida;
    try {
      AplicaLinha(*ConexaoAtualizacao(), *linha);
    } catch (...) {
      linha->situacao = antes;  // the row stays as it was, whatever refused it
      throw;
    }
    RemoveLinha(linha);
  }
  AjustaCursor();
  if (afterDelete_) afterDelete_(*this);
}

void TDataSet::Registra(TLinha* linha) {
  // A row is logged once, at its first change, so changes are applied in that order even when the
  // row is edited again or deleted later.
  if (std::find(registro_.begin(), registro_.end(), linha) == registro_.end()) registro_.push_back(linha);
}

void TDataSet::RemoveLinha(TLinha* linha) {
  // The plain pointers go before the owner in linhas_ destroys the row; the caller must not use
  // `linha` afterwards.
  ordem_.erase(std::remove(ordem_.begin(), ordem_.end(), linha), ordem_.end());
  registro_.erase(std::remove(registro_.begin(), registro_.end(), linha), registro_.end());
  linhas_.erase(std::remove_if(linhas_.begin(), linhas_.end(), [&](const auto& l) { return l.get() == linha; }),
                linhas_.end());
  MudouVisiveis();
}

// A saved row: its values become the ones later changes are keyed by.
void TDataSet::AceitaLinha(TLinha* linha) {
  if (linha->situacao == TLinha::Excluida) {
    RemoveLinha(linha);
    return;
  }
  linha->originais = linha->valores;
  linha->atribuidos.assign(campos_.size(), false);
  linha->situacao = TLinha::Inalterada;
  registro_.erase(std::remove(registro_.begin(), registro_.end(), linha), registro_.end());
}

// ---- TDataSet: writing changes ---------------------------------------------

std::string TDataSet::UpdateTableName() const {
  return tabelaAtualizacao_.empty() ? TabelaAtualizacaoPadrao() : tabelaAtualizacao_;
}

// Writes one row's change as a single statement with its values as parameters. It leaves the row's
// state alone: the caller calls AceitaLinha or RemoveLinha once the write counts.
void TDataSet::AplicaLinha(TConexao& conexao, TLinha& linha) {
  if (linha.situacao == TLinha::Inalterada) return;
  const std::string tabela = UpdateTableName();
  if (tabela.empty()) throw EErroBanco("Não foi possível identificar a tabela a atualizar");
  TParams params;
  std::string sql;

  auto valor = [&](const std::string& nome, const TField& campo, const TValor& v) {
    TParam& p = params.Add(nome);
    p.SetValue(v);
    p.SetDataType(campo.DataType());
    // New values are named V and original ones K plus the field index, so a changed key can appear
    // on both sides: "set CNPJ = :V2 where CNPJ = :K2".
    return ":" + nome;
  };
  auto condicaoChave = [&]() {
    std::string onde;
    for (const auto& campo : campos_) {
      if (!(campo->ProviderFlags() & pfInKey)) continue;
      const TValor& original = linha.originais[campo->Index()];
      onde += onde.empty() ? " where " : " and ";
      // In SQL "= null" matches no row, so a null key needs "is null".
      onde += original.IsNull() ? campo->FieldName() + " is null"
                                : campo->FieldName() + " = " + valor("K" + std::to_string(campo->Index()), *campo, original);
    }
    // Without this refusal the statement would have no "where" and touch the whole table.
    if (onde.empty()) throw EErroBanco("Não há campos chave para localizar o registro em [" + tabela + "]");
    return onde;
  };

  if (linha.situacao == TLinha::Inserida) {
    std::string colunas, valores;
    for (const auto& campo : campos_) {
      // Fields never assigned are left out, so the database can fill in its own defaults.
      if (!(campo->ProviderFlags() & pfInUpdate) || !linha.atribuidos[campo->Index()]) continue;
      if (!colunas.empty()) colunas += ", ", valores += ", ";
      colunas += campo->FieldName();
      valores += valor("V" + std::to_string(campo->Index()), *campo, linha.valores[campo->Index()]);
    }
    if (colunas.empty()) throw EErroBanco("Registro novo sem nenhum campo preenchido em [" + tabela + "]");
    sql = "insert into " + tabela + " (" + colunas + ") values (" + valores + ")";
    conexao.Executa(sql, params);
    return;
  }
  if (linha.situacao == TLinha::Alterada) {
    std::string atribuicoes;
    for (const auto& campo : campos_) {
      const int i = campo->Index();
      // Only columns that differ are sent, so an update does not overwrite what others wrote to
      // the remaining ones.
      if (!(campo->ProviderFlags() & pfInUpdate) || linha.valores[i] == linha.originais[i]) continue;
      if (!atribuicoes.empty()) atribuicoes += ", ";
      atribuicoes += campo->FieldName() + " = " + valor("V" + std::to_string(i), *campo, linha.valores[i]);
    }
    // A row edited back to its original values needs no statement; returning normally lets the
    // caller take it out of the log.
    if (atribuicoes.empty()) return;
    sql = "update " + tabela + " set " + atribuicoes + condicaoChave();
  } else {
    sql = "delete from " + tabela + condicaoChave();
  }
  const std::int64_t afetadas = conexao.Executa(sql, params);
  // 0 means no row has the original key any more; 2 or more means the key fields do not single out
  // one row.
  if (afetadas != 1)
    throw EErroBanco("A gravação em [" + tabela + "] afetou " + std::to_string(afetadas) +
                     " registros em vez de 1: o registro foi alterado ou excluído por outro usuário");
}

// Returns how many rows were refused and keeps the last message in ultimoErro_. A negative limit
// saves each row independently; otherwise the rows share a transaction, undone when refusals
// exceed the limit.
int TDataSet::ApplyUpdates(int maxErros) {
  ExigeAberto();
  TerminaEdicao();
  if (registro_.empty()) return 0;
  TConexao& conexao = *ConexaoAtualizacao();
  // A copy, because AceitaLinha removes rows from registro_ during the loops.
  const std::vector<TLinha*> pendentes = registro_;
  std::vector<TLinha*> gravadas;
  int erros = 0;

  if (maxErros < 0) {
    for (TLinha* linha : pendentes) {
      try {
        AplicaLinha(conexao, *linha);
        AceitaLinha(linha);
      } catch (const std::exception& erro) {
        ++erros;
        ultimoErro_ = erro.what();
      }
    }
  } else {
    // Inside a caller's transaction, commit and rollback are left to the caller.
    const bool transacaoPropria = !conexao.InTransaction();
    if (transacaoPropria) conexao.StartTransaction();
    for (TLinha* linha : pendentes) {
      try {
        AplicaLinha(conexao, *linha);
        gravadas.push_back(linha);
      } catch (const std::exception& erro) {
        ++erros;
        ultimoErro_ = erro.what();
        // With a limit of 0 the first refusal stops the loop; with 2 the third does, while two
        // refusals let the others be committed and stay pending themselves.
        if (erros > maxErros) break;
      }
    }
    if (erros > maxErros) {
      if (transacaoPropria) conexao.Rollback();
      MudouVisiveis();
      AjustaCursor();
      return erros;
    }
    if (transacaoPropria) {
      try {
        conexao.Commit();
      } catch (...) {
        // A refused commit leaves the transaction open: undo it, so that the
        // changes stay pending and nothing waits half-written on the connection.
        try {
          conexao.Rollback();
        } catch (const EErroBanco&) {
          // The database may have ended it already.
        }
        throw;
      }
    }
    // Accepted only now: had it been done in the loop, a rollback would leave rows marked as saved
    // that the database does not hold.
    for (TLinha* linha : gravadas) AceitaLinha(linha);
  }
  MudouVisiveis();
  AjustaCursor();
  return erros;
}

void TDataSet::CancelUpdates() {
  ExigeAberto();
  // The edit is undone here rather than through Cancel, whose AfterCancel handler may itself call
  // CancelUpdates.
  if (estado_ == dsEdit || estado_ == dsInsert) {
    TLinha* linha = LinhaAtual();
    if (estado_ == dsEdit) linha->valores = antesDaEdicao_;
    estado_ = dsBrowse;
    antesDaEdicao_.clear();
    // A row not yet posted is not in the log, so the loop below would miss it.
    if (linha->emInsercao) RemoveLinha(linha);
  }
  const std::vector<TLinha*> pendentes = registro_;
  for (TLinha* linha : pendentes) {
    if (linha->situacao == TLinha::Inserida) {
      RemoveLinha(linha);
      continue;
    }
    // This restores deleted rows as well: once Inalterada, they are visible again.
    linha->valores = linha->originais;
    linha->atribuidos.assign(campos_.size(), false);
    linha->situacao = TLinha::Inalterada;
  }
  registro_.clear();
  MudouVisiveis();
  AjustaCursor();
}

// Counts rows, not operations: a row edited three times counts once, and an edit not yet posted
// adds nothing.
int TDataSet::ChangeCount() const { return static_cast<int>(registro_.size()); }
