/*
 * Builds a menu button around a QAction that holds its text, name and hint, and routes each
 * trigger through logging and the protected runner.
 */
#include "desktop/uBotaoMenu.h"

#include <QAction>
#include <QToolButton>

#include "desktop/uAplicacaoDesktop.h"

QToolButton* CriaBotaoMenu(QWidget& janela, QWidget& menu, const TBotaoMenu& dados, std::function<void()> aoAcionar) {
  auto* acao = new QAction(QString::fromUtf8(dados.titulo), &janela);
  acao->setObjectName(dados.acao);
  acao->setStatusTip(QString::fromUtf8(dados.dica));
  auto* botao = new QToolButton(&menu);
  botao->setDefaultAction(acao);
  botao->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // Using the window as context ends the connection when the window is destroyed.
  QObject::connect(acao, &QAction::triggered, &janela, [acao, aoAcionar = std::move(aoAcionar)] {
    RegistraAcaoExecutada(acao->objectName());
    ExecutaProtegido(aoAcionar);
  });
  return botao;
}
