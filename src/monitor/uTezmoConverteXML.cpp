/*
 * Turns the received NF-e files of one folder into the ERP's text files and writes the outcomes to
 * a memo. A click runs btnSalvaNFeClick, which checks the folder, reads its XML files in name
 * order and hands those with a closing nfeProc tag to MontaTxt. MontaTxt proves and converts the
 * document, asks BuscaPathTxt for the addressee's folder and writes there; refusals and failures
 * come back as text, so the loop goes on. The companies that onShown reads stay in empresas_ for
 * every look-up of the run.
 */
#include "monitor/uTezmoConverteXML.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "desktop/uAplicacaoDesktop.h"
#include "desktop/uClock.h"
#include "desktop/uPrompter.h"
#include "desktop/uSeletorPasta.h"
#include "desktop/uTextoQt.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "monitor/uConexaoMonitor.h"
#include "monitor/uConversaoMonitor.h"
#include "xml2txt/uConversaoEntrada.h"
#include "xml2txt/uDestinoNfe.h"
#include "xml2txt/uNfeView.h"
#include "xml2txt/uProvaNfeRecebida.h"

namespace {

// The *.xml files of the folder itself (the extension in any case), by name.
std::vector<std::filesystem::path> ArquivosXml(const std::string& pasta) {
  std::vector<std::filesystem::path> arquivos;
  // A folder that cannot be opened or walked throws here, outside the per-file try of
  // btnSalvaNFeClick, and so ends the whole run.
  for (const auto& entrada : std::filesystem::directory_iterator(pasta)) {
    std::string extensao = entrada.path().extension().string();
    // The lambda takes unsigned char because tolower is undefined for a negative char, which an
    // accented byte may be.
    std::transform(extensao.begin(), extensao.end(), extensao.begin(), [](unsigned char c) { return std::tolower(c); });
    std::error_code erro;
    // With an error code, an entry whose status cannot be read counts as not regular and is left
    // out instead of throwing; so is a folder named like "notas.xml".
    if (extensao == ".xml" && entrada.is_regular_file(erro)) arquivos.push_back(entrada.path());
  }
  // The iterator promises no order; sorting makes the memo follow the same order at each run.
  std::sort(arquivos.begin(), arquivos.end());
  return arquivos;
}

// The converter's failure text without the prefix the memo line adds itself.
std::string MotivoFalha(const std::string& xMotivo) {
  static const std::string prefixo = "Erro ao montar TXT da nota - ";
  // rfind from position 0 can match only at the start: "Erro ao montar TXT da nota - sem item"
  // gives "sem item", and MontaTxt's catch puts the prefix back once.
  return xMotivo.rfind(prefixo, 0) == 0 ? xMotivo.substr(prefixo.size()) : xMotivo;
}

}  // namespace

// The widgets get this screen as parent, so Qt deletes them with it; the prompter and the clock
// are held by reference and must outlive it.
TfrmTezmoConverteXML::TfrmTezmoConverteXML(Prompter& prompter, const Clock& relogio, QWidget* pai)
    : TTelaMonitor(pai),
      prompter_(prompter),
      relogio_(relogio),
      edtPastaEntrada_(new SeletorPasta(prompter, QString::fromUtf8("Pasta de XML de NF-e"), this)),
      btnSalvaNFe_(new QPushButton(QString::fromUtf8("Converte"), this)),
      mmoLog_(new QPlainTextEdit(this)) {
  edtPastaEntrada_->Campo().setObjectName("edtPastaEntrada");
  btnSalvaNFe_->setObjectName("btnSalvaNFe");
  mmoLog_->setObjectName("mmoLog");
  mmoLog_->setReadOnly(true);
  // A line is long (two keys and a path): wrapped, its ending stays in sight.
  mmoLog_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  mmoLog_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

  auto* topo = new QHBoxLayout;
  topo->addWidget(new QLabel(QString::fromUtf8("Pasta de XML de NF-e:"), this));
  topo->addWidget(edtPastaEntrada_, 1);
  topo->addWidget(btnSalvaNFe_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addLayout(topo);
  layout->addWidget(mmoLog_, 1);

  // btnSalvaNFeClick leaves by exception when the folder is refused, and Qt does not support
  // exceptions thrown out of a slot, hence the wrapper.
  connect(btnSalvaNFe_, &QPushButton::clicked, this, [this] { ExecutaProtegido([this] { btnSalvaNFeClick(); }); });
}

void TfrmTezmoConverteXML::onShown() {
  edtPastaEntrada_->SetPasta("");
  mmoLog_->clear();
  // Read at each showing, so that a changed entry folder counts in the next run; if the read
  // throws, the earlier list stays.
  empresas_ = LeEmpresas(ConexaoMonitor());
}

void TfrmTezmoConverteXML::btnSalvaNFeClick() {
  const std::string pasta = edtPastaEntrada_->Pasta();
  if (pasta.empty()) {
    prompter_.Informa("Pasta de XML de NF-e não informada!");
    edtPastaEntrada_->Campo().setFocus();
    // The user has already been told, so the exception only ends the run; the memo of the previous
    // run is still untouched.
    throw EAbortSilencioso();
  }
  std::error_code erro;
  // With an error code, a path that cannot be examined is reported as not found instead of
  // throwing.
  if (!std::filesystem::is_directory(pasta, erro)) {
    prompter_.Informa("Pasta de XML de NF-e não encontrada: [" + pasta + "]");
    edtPastaEntrada_->Campo().setFocus();
    throw EAbortSilencioso();
  }
  mmoLog_->clear();
  // Painted now (not through the event loop, which would run other events
  // in the middle of the run): the run holds the window until it ends.
  mmoLog_->repaint();
  mmoLog_->appendPlainText(QString::fromUtf8("Iniciando processamento"));
  mmoLog_->appendPlainText(QString());
  // The list is complete before the first conversion, so a file written during the run is not
  // picked up by it.
  for (const std::filesystem::path& arquivo : ArquivosXml(pasta)) {
    std::string xml;
    try {
      xml = LeArquivoXml(arquivo.string());
    } catch (const std::runtime_error& erro) {
      // One file that cannot be read (too large, gone) does not stop the run.
      mmoLog_->appendPlainText(Q("Arquivo: [" + arquivo.filename().string() + "] - Ignorado - " + erro.what()));
      continue;
    }
    // A plain text search before any parsing: a file without this exact closing tag is passed over
    // and leaves no line in the memo.
    if (xml.find("</nfeProc>") == std::string::npos) continue;
    mmoLog_->appendPlainText(Q(MontaTxt(arquivo.string(), xml)));
  }
  mmoLog_->appendPlainText(QString());
  mmoLog_->appendPlainText(QString::fromUtf8("Fim do processamento"));
}

std::string TfrmTezmoConverteXML::MontaTxt(const std::string& arquivo, const std::string& xml) {
  // Declared outside the try so that the catch can still name the file, key and addressee once
  // they are known.
  std::string linha;
  try {
    const xml2txt::TProvaNfe prova = xml2txt::ProvaNfeRecebida(xml, ConfiguracaoNFe->PathCa());
    const xml2txt::NfeView& nfe = *prova.nfe;
    std::string chave;
    std::string destinatario;
    if (nfe.NfeAutorizada()) {
      const std::string id = nfe.Texto(nfe.Raiz(), "NFe/infNFe/@Id");
      // The Id is "NFe" followed by the 44-digit key: of its 47 characters, those from index 3 to
      // 46 are taken. An Id of three characters or fewer gives an empty key, as substr would throw
      // on a start past the end.
      chave = id.size() > 3 ? id.substr(3, 44) : std::string();
      destinatario = xml2txt::DestinatarioDaNfe(nfe);
      linha = "Arquivo: [" + std::filesystem::path(arquivo).filename().string() + "] - NF-e: [" + chave +
              "] - Destinatario: [" + destinatario + "]";
    }
    // Tested before Aceita so that a document failure is worded as an error by the catch, while
    // the other failures become a refusal.
    if (prova.falha == xml2txt::TFalhaProva::Documento) throw std::runtime_error(prova.motivo);
    if (!prova.Aceita()) return linha + " - NF-e recusada - [" + prova.motivo + "]";
    const xml2txt::ResultadoEntrada resultado =
        xml2txt::ConverteNfeRecebida(nfe, xml2txt::LayoutDoTexto(xml), xml2txt::Variant::Folder);
    if (!resultado.Sucesso) {
      // A failure with a reason goes through the catch for its wording; one without a reason gets
      // the plain sentence below.
      if (!resultado.XMotivo.empty()) throw std::runtime_error(MotivoFalha(resultado.XMotivo));
      return linha + " - Não foi possível converter a NF-e";
    }
    // Nothing is written until the proof, the conversion and this look-up have all succeeded.
    const std::string pastaEntrada = BuscaPathTxt(destinatario);
    if (pastaEntrada.empty())
      return linha + " - Pasta de notas de entrada para a empresa: [" + destinatario +
             "] não encontrada ou não informada.";
    const TTxtEntrada txt = GravaTxtEntrada(prompter_, pastaEntrada, chave, resultado.Linhas, relogio_.Agora());
    // An existing file is not an error: the line gives its path and says it was kept.
    if (!txt.gravado) return linha + " - Arquivo já existe e foi mantido: [" + txt.arquivo + "]";
    return linha + " - Convertido: [" + txt.arquivo + "]";
  } catch (const std::exception& erro) {
    return linha + " - Erro ao montar TXT da nota - [" + erro.what() + "]";
  }
}

std::string TfrmTezmoConverteXML::BuscaPathTxt(const std::string& cnpj) {
  // An unset optional means not read yet; a list that was read and came out empty is not read
  // again.
  if (!empresas_) empresas_ = LeEmpresas(ConexaoMonitor());
  for (const TEmpresaMonitor& empresa : *empresas_)
    if (empresa.cnpj == cnpj) return empresa.pastaEntrada;
  // Also the result in effect when the first matching company has a blank folder, which is why
  // MontaTxt uses one message for both cases.
  return {};
}
