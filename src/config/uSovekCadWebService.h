#pragma once
// The web-service sets screen "Cadastro de WebServices": for each set of
// QZEV_WEBSERVICE (through the data module's qryWebServices, saved at each
// post) the kind of authorizer and, for production and homologation, the
// address and header version of each service. Sets are neither added nor
// removed here, and their code and description are read-only.

#include <QString>
#include <utility>
#include <vector>

#include "config/uTezmoNFePadrao.h"

class GrupoRadio;
class QTabWidget;

// The kinds of authorizer: caption and stored TIPO_AUTORIZADOR.
const std::vector<std::pair<QString, QString>>& TiposAutorizador();

class TfrmSovekCadWebService : public TfrmTezmoNFePadrao {
  Q_OBJECT

 public:
  explicit TfrmSovekCadWebService(Prompter& prompter, QWidget* pai = nullptr);

  void FormShow() override;
  void FormClose() override;

  GrupoRadio& rdgTipoAutorizador() { return *tipo_; }
  QTabWidget& pgcAmbientes() { return *ambientes_; }
  // The address or version editor of a column ("PRO_NFEAUTORIZACAO").
  QLineEdit* Editor(const std::string& campo) const;

 private:
  QWidget* CriaAba(const char* prefixo);

  GrupoRadio* tipo_;
  QTabWidget* ambientes_;
  std::vector<std::pair<std::string, QLineEdit*>> editores_;
};
