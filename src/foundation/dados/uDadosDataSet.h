#pragma once
// Data-access layer: the data set, rows held in memory with a cursor, fields
// by name, row editing and cached updates.
//
// A TDataSet is filled when it opens (TQuery: from its select;
// TClientDataSet: from its provider query) and keeps every row. The cursor
// moves with First/Next/Prior/Last/SetRecNo; Eof() is true past the last
// row. Fields are read through the current row:
//   q.FieldByName("CNPJ").AsString(), .AsInteger(), .AsFloat(),
//   .AsDateTime(), .AsBytes() (blobs), .IsNull().
//
// Editing: Edit(), Insert()/Append(), field setters, Post() or Cancel();
// Delete() removes the current row. Each posted change goes to
//  - the database at once, when CachedUpdates() is false;
//  - the change log, when CachedUpdates() is true; ApplyUpdates(max) then
//    sends the pending changes: max 0 is all or nothing inside one
//    transaction (at the first refusal everything written is undone and every
//    change stays pending); max -1 tries each change on its own, the saved
//    ones leave the log and the refused ones stay; a max above 0 allows that
//    many refusals in one transaction. CancelUpdates() drops every pending
//    change and shows the rows as last fetched or saved.
// Changes are written by generated statements on UpdateTableName() (by
// default the first table after "from" of the select): an insert writes the
// assigned fields, an update the changed fields marked pfInUpdate, and both
// update and delete find the row by the values its key fields (pfInKey or
// KeyFields()) had when fetched or last saved; a statement that does not
// touch exactly one row is refused. All values are bound as parameters.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/dados/uDadosConexao.h"
#include "foundation/dados/uDadosValor.h"

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// How a field takes part in generated update statements.
enum TProviderFlag : unsigned { pfInUpdate = 1, pfInWhere = 2, pfInKey = 4 };
using TProviderFlags = unsigned;

class TDataSet;

class TField {
 public:
  TField(TDataSet& dataSet, int indice, std::string nome, TTipoCampo tipo);

  const std::string& FieldName() const { return nome_; }
  TTipoCampo DataType() const { return tipo_; }
  int Index() const { return indice_; }
  TProviderFlags ProviderFlags() const { return flags_; }
  void SetProviderFlags(TProviderFlags flags) { flags_ = flags; }

  // Value in the current row (see TValor for the conversions); null on an
  // empty data set. Reading a field of a closed data set throws.
  const TValor& Value() const;
  bool IsNull() const { return Value().IsNull(); }
  std::string AsString() const { return Value().AsString(); }
  int AsInteger() const { return Value().AsInteger(); }
  std::int64_t AsLargeInt() const { return Value().AsLargeInt(); }
  double AsFloat() const { return Value().AsFloat(); }
  TDateTime AsDateTime() const { return Value().AsDateTime(); }
  bool AsBoolean() const { return Value().AsBoolean(); }
  std::string AsBytes() const { return Value().AsString(); }
  // Value in the current row as last fetched or saved (null on a row being
  // inserted): what the edits since then started from.
  const TValor& OldValue() const;

  // Setters need the data set in edit or insert state (EErroBanco
  // otherwise). The value keeps the kind it is given.
  void SetValue(TValor valor);
  void SetAsString(const std::string& texto);
  void SetAsMemo(const std::string& texto);
  void SetAsInteger(std::int64_t valor);
  void SetAsFloat(double valor);
  void SetAsDateTime(TDateTime valor);
  void SetAsBytes(const std::string& bytes);
  void Clear();  // null

 private:
  TDataSet& dataSet_;
  int indice_;
  std::string nome_;
  TTipoCampo tipo_;
  TProviderFlags flags_ = pfInUpdate | pfInWhere;
};

using TEventoDataSet = std::function<void(TDataSet&)>;

// The first table named after "from" in a select ("" when there is none).
std::string TabelaDoSelect(const std::string& sql);

class TDataSet {
 public:
  TDataSet();
  virtual ~TDataSet();
  TDataSet(const TDataSet&) = delete;
  TDataSet& operator=(const TDataSet&) = delete;

  void Open();   // fills the rows (Carrega), then runs AfterOpen
  void Close();  // drops rows, fields and pending changes
  // Fetches the rows again, keeping RecNo where it can; refused while
  // changes are pending.
  void Refresh();
  bool Active() const { return estado_ != dsInactive; }
  void SetActive(bool ativo) { ativo ? Open() : Close(); }
  TDataSetState State() const { return estado_; }

  // Cursor.
  void First();
  void Next();
  void Prior();
  void Last();
  bool Eof() const;
  bool Bof() const;
  bool IsEmpty() const { return RecordCount() == 0; }
  int RecordCount() const;  // visible rows (deleted rows excluded)
  int RecNo() const;        // 1-based; 0 when empty
  void SetRecNo(int numero);
  // Moves to the first row whose field reads `valor` as text; false (and
  // the cursor where it was) when there is none.
  bool Locate(const std::string& campo, const std::string& valor);

  // Fields of the open data set.
  int FieldCount() const { return static_cast<int>(campos_.size()); }
  TField& Fields(int indice) { return *campos_.at(indice); }
  TField& FieldByName(const std::string& nome);  // throws when missing
  TField* FindField(const std::string& nome);    // nullptr when missing

  // Editing.
  void Edit();
  void Insert();  // a new row before the current one
  void Append();  // a new row at the end
  void Post();
  void Cancel();
  void Delete();

  // Cached updates.
  bool CachedUpdates() const { return cached_; }
  void SetCachedUpdates(bool ligado) { cached_ = ligado; }
  // Returns the number of changes refused (see the header comment).
  int ApplyUpdates(int maxErros = -1);
  void CancelUpdates();
  int ChangeCount() const;
  // Message of the last change the database refused ("" when none).
  const std::string& UltimoErroAtualizacao() const { return ultimoErro_; }

  // Where generated statements write; defaults as the header comment says.
  std::string UpdateTableName() const;
  void SetUpdateTableName(const std::string& tabela) { tabelaAtualizacao_ = tabela; }
  // Key fields separated by ";" (adds pfInKey to them at open), "" for none.
  const std::string& KeyFields() const { return camposChave_; }
  void SetKeyFields(const std::string& campos) { camposChave_ = campos; }

  void SetAfterOpen(TEventoDataSet evento) { afterOpen_ = std::move(evento); }
  void SetAfterPost(TEventoDataSet evento) { afterPost_ = std::move(evento); }
  void SetAfterCancel(TEventoDataSet evento) { afterCancel_ = std::move(evento); }
  void SetAfterDelete(TEventoDataSet evento) { afterDelete_ = std::move(evento); }

 protected:
  // Fetches the columns and rows of the data set.
  virtual TResultado Carrega() = 0;
  // The connection changes are written on.
  virtual std::shared_ptr<TConexao> ConexaoAtualizacao() const = 0;
  // The table changes are written to when SetUpdateTableName gave none.
  virtual std::string TabelaAtualizacaoPadrao() const = 0;
  // Lets a subclass copy field settings (flags) after the fields exist.
  virtual void CamposCriados() {}

 private:
  friend class TField;
  struct TLinha;
  const TValor& ValorAtual(int campo) const;
  const TValor& ValorGravado(int campo) const;
  void AtribuiValor(int campo, TValor valor);
  TLinha* LinhaAtual() const;
  const std::vector<TLinha*>& Visiveis() const;
  void MudouVisiveis() { visiveisValidos_ = false; }
  void NovaLinha(std::size_t posicao);
  void Registra(TLinha* linha);
  void RemoveLinha(TLinha* linha);
  void AplicaLinha(TConexao& conexao, TLinha& linha);
  void AceitaLinha(TLinha* linha);
  void ExigeAberto() const;
  void TerminaEdicao();
  void AjustaCursor();

  TDataSetState estado_ = dsInactive;
  std::vector<std::unique_ptr<TField>> campos_;
  std::vector<std::unique_ptr<TLinha>> linhas_;  // every row, deleted ones too
  std::vector<TLinha*> ordem_;                   // rows in display order
  mutable std::vector<TLinha*> visiveis_;        // ordem_ without deleted rows
  mutable bool visiveisValidos_ = false;
  std::vector<TLinha*> registro_;                // change log, in change order
  int cursor_ = 0;                               // index into Visiveis()
  bool eof_ = true;
  bool bof_ = true;
  std::vector<TValor> antesDaEdicao_;
  bool cached_ = false;
  std::string ultimoErro_;
  std::string tabelaAtualizacao_;
  std::string camposChave_;
  TEventoDataSet afterOpen_, afterPost_, afterCancel_, afterDelete_;
};
