#include "monitor/uRimuMovientacao.h"

#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>
#include <map>
#include <stdexcept>

#include "desktop/uAplicacaoDesktop.h"
#include "foundation/config/udmTezmoNFeConfiguracao.h"
#include "foundation/dados/uDadosQuery.h"
#include "foundation/xml/uXmlFramework.h"

namespace {

// The first `largura` characters of a UTF-8 text.
std::string Corta(const std::string& texto, std::size_t largura) {
  std::size_t caracteres = 0;
  for (std::size_t i = 0; i < texto.size(); ++i) {
    if ((static_cast<unsigned char>(texto[i]) & 0xC0) == 0x80) continue;
    if (caracteres++ == largura) return texto.substr(0, i);
  }
  return texto;
}

TValor TextoCortado(TField& campo, std::size_t largura) {
  if (campo.IsNull()) return {};
  return TValor::Texto(Corta(campo.AsString(), largura));
}

std::vector<ColunaRowSet> Colunas() {
  const Qt::Alignment centro = Qt::AlignCenter;
  const Qt::Alignment esquerda = Qt::AlignLeft | Qt::AlignVCenter;
  std::vector<ColunaRowSet> colunas(kColunasMovimentacao);
  colunas[kColunaTipo] = {"Tipo", FormataTexto, esquerda, centro};
  colunas[kColunaInstancia] = {QString::fromUtf8("Instância"), FormataTexto};
  colunas[kColunaBase] = {"Base", FormataTexto};
  colunas[kColunaChave] = {"Chave", FormataTexto};
  colunas[kColunaEmitente] = {"CNPJ Emitente", FormataTexto, esquerda, centro};
  colunas[kColunaDataHora] = {"Data/Hora", FormataDataHora, centro, centro};
  colunas[kColunaStatus] = {"Status", FormataTexto, centro, centro};
  colunas[kColunaDescricao] = {QString::fromUtf8("Descrição"), FormataTexto};
  colunas[kColunaSituacao] = {QString::fromUtf8("Situação"), FormataTexto};
  return colunas;
}

}  // namespace

std::string RotuloTipoKind(const std::string& tipoKind, const std::string& xmlEnviado) {
  static const std::map<std::string, std::string> rotulos = {
      {"ENVIO", "Autorização de uso"}, {"CANCELAMENTO", "Cancelamento"},
      {"INUTILIZACAO", "Inutilização"}, {"AQUISICAO", "Envio de Email"},
      {"CONSULTA", "Consulta"},         {"IMPRESSAO", "Impressão"}};
  static const std::map<std::string, std::string> sufixos = {
      {"110111", "-Cancelamento"},           {"110110", "-Carta de Correção"},
      {"210200", "-Confirmação da Operação"}, {"210210", "-Ciência da Operação"},
      {"210240", "-Operação não Realizada"},  {"210220", "-Desconhecimento da Operação"}};
  if (tipoKind == "EVENTO") {
    const auto sufixo = sufixos.find(SeparaTagXml(xmlEnviado, "tpEvento", false));
    return "Eventos" + (sufixo == sufixos.end() ? std::string() : sufixo->second);
  }
  const auto rotulo = rotulos.find(tipoKind);
  return rotulo == rotulos.end() ? tipoKind : rotulo->second;
}

std::vector<LinhaRowSet> LeMovimentacao(const std::shared_ptr<TConexao>& conexao) {
  TQuery qryAux(conexao);
  qryAux.SQL().Add("select SEQUENCIA, TIPO_KIND, KIND, ID_ENVIO, CHAVE_NFE, ID_SERVER, ID_INSTANCIA, ");
  qryAux.SQL().Add("       EMITENTE, DATA_HORA, CODIGO_STATUS, DESCR_STATUS, XML_ENVIADO, ");
  qryAux.SQL().Add("       EMAIL_ENVIO, SITUACAO ");
  qryAux.SQL().Add("  from qzev_reqandamento ");
  qryAux.SQL().Add(" where situacao < 9");
  qryAux.SQL().Add("   and (tipo_kind <> 'CANCINUT' and situacao <> 1)");
  qryAux.SQL().Add("FOR READ ONLY");
  qryAux.Open();
  std::vector<LinhaRowSet> linhas;
  while (!qryAux.Eof()) {
    LinhaRowSet linha(kColunasMovimentacao);
    linha[kColunaTipo] = TValor::Texto(
        Corta(RotuloTipoKind(qryAux.FieldByName("TIPO_KIND").AsString(),
                             qryAux.FieldByName("XML_ENVIADO").AsString()),
              35));
    linha[kColunaInstancia] = TextoCortado(qryAux.FieldByName("ID_SERVER"), 50);
    linha[kColunaBase] = TextoCortado(qryAux.FieldByName("ID_INSTANCIA"), 50);
    linha[kColunaChave] = TextoCortado(qryAux.FieldByName("CHAVE_NFE"), 50);
    linha[kColunaEmitente] = TextoCortado(qryAux.FieldByName("EMITENTE"), 14);
    if (!qryAux.FieldByName("DATA_HORA").IsNull())
      linha[kColunaDataHora] = TValor::DataHora(qryAux.FieldByName("DATA_HORA").AsDateTime());
    if (!qryAux.FieldByName("CODIGO_STATUS").IsNull())
      linha[kColunaStatus] = TValor::Inteiro(qryAux.FieldByName("CODIGO_STATUS").AsInteger());
    linha[kColunaDescricao] = TextoCortado(qryAux.FieldByName("DESCR_STATUS"), 200);
    if (!qryAux.FieldByName("SITUACAO").IsNull())
      linha[kColunaSituacao] = TValor::Inteiro(qryAux.FieldByName("SITUACAO").AsInteger());
    linhas.push_back(std::move(linha));
    qryAux.Next();
  }
  qryAux.Close();
  return linhas;
}

TfrmRimuMovientacao::TfrmRimuMovientacao(QWidget* pai)
    : TTelaMonitor(pai), cdsMovimentacao_(Colunas(), this), grdCadastro_(new QTableView(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(grdCadastro_);
  QFont fonte = grdCadastro_->font();
  fonte.setPointSizeF(fonte.pointSizeF() * 0.9);
  grdCadastro_->setFont(fonte);
  ConfiguraGradeSomenteLeitura(*grdCadastro_);
  grdCadastro_->setModel(&cdsMovimentacao_);
  grdCadastro_->setColumnHidden(kColunaSituacao, true);

  // Widths from the longest value of each column in the grid's font: the
  // whole label, key, CNPJ and date-time always show.
  QHeaderView& cabecalho = *grdCadastro_->horizontalHeader();
  cabecalho.setSectionsMovable(false);
  cabecalho.setMinimumSectionSize(60);
  const QFontMetrics medida = grdCadastro_->fontMetrics();
  const auto largura = [&](const char* exemplo) { return medida.horizontalAdvance(QString::fromUtf8(exemplo)) + 16; };
  const struct {
    int coluna, largura;
    QHeaderView::ResizeMode modo;
  } larguras[] = {{kColunaTipo, largura("Eventos-Desconhecimento da Operação"), QHeaderView::Fixed},
                  {kColunaInstancia, 100, QHeaderView::Fixed},
                  {kColunaBase, 100, QHeaderView::Fixed},
                  {kColunaChave, largura("00000000000000000000000000000000000000000000"), QHeaderView::Interactive},
                  {kColunaEmitente, largura("00000000000000"), QHeaderView::Interactive},
                  {kColunaDataHora, largura("00/00/0000 00:00:00"), QHeaderView::Interactive},
                  {kColunaStatus, 60, QHeaderView::Fixed},
                  {kColunaDescricao, 194, QHeaderView::Stretch}};
  for (const auto& l : larguras) {
    cabecalho.resizeSection(l.coluna, l.largura);
    cabecalho.setSectionResizeMode(l.coluna, l.modo);
  }

  tmrMovimento_.setInterval(2500);
  connect(&tmrMovimento_, &QTimer::timeout, this, &TfrmRimuMovientacao::tmrMovimentoTimer);
}

void TfrmRimuMovientacao::tmrMovimentoTimer() {
  ExecutaProtegido([this] { AtualizaRegistros(); });
}

void TfrmRimuMovientacao::AtualizaRegistros() {
  cdsMovimentacao_.Limpa();
  if (!dmTezmoNFeConfiguracao) throw std::logic_error("Módulo de configuração não criado");
  cdsMovimentacao_.SetLinhas(LeMovimentacao(dmTezmoNFeConfiguracao->qryEmpresas.Connection()));
}
