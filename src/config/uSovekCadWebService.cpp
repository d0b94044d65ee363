/*
 * Edits the web-service sets, with a grid of the records and a detail area holding one tab per
 * environment. One service table drives both the model's columns and the editors on the tabs, so
 * an editor's field name always has a column behind it. The rows come from a query in the shared
 * data module, which must exist before the form is built. Showing the form opens that query and
 * reloads the model; closing the form closes it.
 */
#include "config/uSovekCadWebService.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "desktop/uBarraNavegacao.h"
#include "desktop/uEditoresDados.h"
#include "desktop/uTextoQt.h"
#include "foundation/config/uTezmoWebService.h"
#include "foundation/config/udmTezmoNFeConfiguracao.h"

namespace {

// The services the screen edits, in its order, each with the column of the
// web-service set that holds its address and version.
struct TServico {
  const char* rotulo;
  TColunaWeb coluna;
};

// A line added here yields four columns and four editors: address and version, in each
// environment. The database table must have those columns too.
const TServico kServicos[] = {
    {"Eventos (RecepcaoEvento):", TColunaWeb::RecepcaoEvento},
    {"Consulta Protocolo (NfeConsultaProtocolo):", TColunaWeb::NfeConsultaProtocolo},
    {"Status do Serviço (NfeStatusServico):", TColunaWeb::NfeStatusServico},
    {"Autorização (NFeAutorizacao):", TColunaWeb::NfeAutorizacao},
    {"Retorno de Autorização (NFeRetAutorizacao):", TColunaWeb::NfeRetAutorizacao},
    {"Inutilização (NfeInutilizacao):", TColunaWeb::NfeInutilizacao},
    {"Download (NfeDownloadNF):", TColunaWeb::NfeDownloadNF},
    {"Distribuição DFe (NFeDistribuicaoDFe):", TColunaWeb::NfeDistribuicaoDFe},
};

// "PRO_NFEAUTORIZACAO" and the like.
std::string NomeColuna(const char* prefixo, const TServico& servico) {
  // The enum value is used as an index, so kColunasServicoWeb must keep the order of TColunaWeb.
  return prefixo + std::string(kColunasServicoWeb[static_cast<size_t>(servico.coluna)]);
}

// Gives 35 columns: 3 fixed ones plus 2 environments x 8 services x 2 fields.
std::vector<CachedTableModel::Coluna> Colunas() {
  std::vector<CachedTableModel::Coluna> colunas = {{"COD_WEBSERVICE", Q("Cód."), true},
                                                   {"DES_WEBSERVICE", Q("WebService"), true},
                                                   {"TIPO_AUTORIZADOR", Q("Tipo do autorizado")}};
  for (const char* prefixo : {"PRO_", "HOM_"})
    for (const TServico& servico : kServicos) {
      const std::string coluna = NomeColuna(prefixo, servico);
      colunas.push_back({coluna, QString::fromStdString(coluna)});
      colunas.push_back({coluna + "_VER", QString::fromStdString(coluna + "_VER")});
    }
  return colunas;
}

}  // namespace

// Pairs of shown text and stored code. The codes are not consecutive (2 is followed by 6), so a
// position in the list must not be taken for a code.
const std::vector<std::pair<QString, QString>>& TiposAutorizador() {
  static const std::vector<std::pair<QString, QString>> tipos = {{Q("Sefaz UF"), "0"},
                                                                 {Q("Sefaz Virtual"), "1"},
                                                                 {Q("Ambiente Nacional"), "2"},
                                                                 {Q("SVC AN"), "6"},
                                                                 {Q("SVC RS"), "7"}};
  return tipos;
}

TfrmSovekCadWebService::TfrmSovekCadWebService(Prompter& prompter, QWidget* pai)
    : TfrmTezmoNFePadrao(dmTezmoNFeConfiguracao->qryWebServices, Colunas(), {0, 1}, true, prompter, pai) {
  setWindowTitle(Q("Cadastro de WebServices"));
  // Sets are neither added nor removed on this screen; code and description are read-only below
  // for the same records.
  Navegador().actIncluir().setVisible(false);
  Navegador().actExcluir().setVisible(false);
  grdCadastro().horizontalHeader()->resizeSection(0, 60);

  auto* layout = new QVBoxLayout(&Detalhe());
  layout->setContentsMargins(4, 4, 4, 4);
  auto* topo = new QGridLayout;
  auto* codigo = new QLineEdit(&Detalhe());
  auto* descricao = new QLineEdit(&Detalhe());
  codigo->setReadOnly(true);
  descricao->setReadOnly(true);
  codigo->setMaximumWidth(80);
  topo->addWidget(new QLabel(Q("Código:"), &Detalhe()), 0, 0);
  topo->addWidget(codigo, 0, 1);
  topo->addWidget(new QLabel(Q("Descrição:"), &Detalhe()), 0, 2);
  topo->addWidget(descricao, 0, 3);
  tipo_ = new GrupoRadio(Q("Tipo do autorizado:"), TiposAutorizador(), 3, &Detalhe());
  topo->addWidget(tipo_, 1, 0, 1, 4);
  topo->setColumnStretch(3, 1);
  layout->addLayout(topo);
  Liga(*codigo, "COD_WEBSERVICE", "text");
  Liga(*descricao, "DES_WEBSERVICE", "text");
  Liga(*tipo_, "TIPO_AUTORIZADOR");
  // The group consists of several buttons, so each one is registered with the navigator on its
  // own.
  for (QAbstractButton* botao : tipo_->Botoes()) Navegador().AcompanhaEditor(*botao);

  ambientes_ = new QTabWidget(&Detalhe());
  ambientes_->addTab(CriaAba("PRO_"), Q("Produção"));
  ambientes_->addTab(CriaAba("HOM_"), Q("Homologação"));
  layout->addWidget(ambientes_, 1);
}

// Builds one environment's page, a row per service, and binds each editor to its column: with
// "PRO_" the address goes to a column such as PRO_NFEAUTORIZACAO and the version to the same name
// plus "_VER".
QWidget* TfrmSovekCadWebService::CriaAba(const char* prefixo) {
  // Created without a parent because addTab hands the page to the tab widget, which then owns it
  // and the editors inside.
  auto* aba = new QWidget;
  auto* grade = new QGridLayout(aba);
  int linha = 0;
  for (const TServico& servico : kServicos) {
    const std::string coluna = NomeColuna(prefixo, servico);
    auto* endereco = new QLineEdit(aba);
    auto* versao = new QLineEdit(aba);
    versao->setMaximumWidth(60);
    grade->addWidget(new QLabel(Q(servico.rotulo), aba), linha, 0);
    grade->addWidget(endereco, linha, 1);
    grade->addWidget(new QLabel(Q("Versão Cabeçalho"), aba), linha, 2);
    grade->addWidget(versao, linha, 3);
    Liga(*endereco, coluna, "text");
    Liga(*versao, coluna + "_VER", "text");
    // Kept by column name for Editor(); the page owns the widgets, so these pointers are not to be
    // deleted.
    editores_.emplace_back(coluna, endereco);
    editores_.emplace_back(coluna + "_VER", versao);
    ++linha;
  }
  grade->setColumnStretch(1, 1);
  // After the loop linha is the first free row, 8 for eight services. Giving it the stretch keeps
  // the rows together at the top.
  grade->setRowStretch(linha, 1);
  return aba;
}

// Finds the address and version editors only; any other name, such as "COD_WEBSERVICE", gives a
// null pointer that the caller must check for.
QLineEdit* TfrmSovekCadWebService::Editor(const std::string& campo) const {
  for (const auto& [coluna, editor] : editores_)
    if (coluna == campo) return editor;
  return nullptr;
}

void TfrmSovekCadWebService::FormShow() {
  // Each showing starts on the production tab, whichever one was left open.
  ambientes_->setCurrentIndex(0);
  TQuery& servicos = dmTezmoNFeConfiguracao->qryWebServices;
  if (!servicos.Active()) servicos.Open();
  // Reloaded even when the query was already open, so the grid does not keep rows from an earlier
  // showing.
  Modelo().Recarrega();
}

// Closing the query makes the next FormShow open it again instead of reusing the old result.
void TfrmSovekCadWebService::FormClose() { dmTezmoNFeConfiguracao->qryWebServices.Close(); }
