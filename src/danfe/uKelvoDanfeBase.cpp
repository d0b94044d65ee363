/*
 * Turns a bound NF-e into a prepared DANFE and delivers it as a PDF file, a CUPS job, a QPrinter
 * job or a preview. The setters fill fields; the first output runs Prepara, which gathers them
 * into a TEntradaDanfe and builds paginas_, and later outputs reuse those pages. Properties
 * therefore have to be set before the first output, since a later change rebuilds neither paginas_
 * nor pdf_. The file and the CUPS queue share the bytes of Pdf(), while the QPrinter and the
 * preview have the pages drawn again.
 */
#include "danfe/uKelvoDanfeBase.h"

#include <cups/cups.h>

#include <QApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <stdexcept>

#include "danfe/uDanfeCampos.h"
#include "danfe/uDanfeFormatos.h"
#include "danfe/uRelatorioPdf.h"
#include "foundation/log/uTezmoNFeLog.h"
#include "foundation/xml/uXmlFramework.h"

namespace {

// Any format Qt reads (BMP, PNG, JPEG, GIF, ...); null when none does.
QImage LeImagem(const std::string& bytes) {
  return QImage::fromData(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

// The strict reading, used for the watermark; SetLogotipo calls LeImagem directly so that it can
// go on without a picture.
QImage CarregaBitmap(const std::string& bytes) {
  QImage imagem = LeImagem(bytes);
  if (imagem.isNull()) throw std::runtime_error("Bitmap image is not valid");
  return imagem;
}

}  // namespace

TfrmKelvoDanfeBase::TfrmKelvoDanfeBase(const char* versao, TLayoutDanfe layout)
    : versao_(versao), layout_(layout) {}

void TfrmKelvoDanfeBase::SetXML(const std::string& xml) {
  FXML = xml;
  std::string texto = SeparaTagXml(xml, "nfeProc", true);
  if (texto.empty()) {
    const std::string nfe = SeparaTagXml(xml, "NFe", true);
    if (!nfe.empty()) {
      texto = std::string("<nfeProc versao=\"") + versao_ + "\" xmlns=\"" + nfedom::kNFeNamespace + "\">" + nfe +
              "</nfeProc>";
    }
  }
  // The stored text is UTF-8 and is parsed as such.
  if (!texto.empty()) Vincula(nfedom::ParseDocument(texto));
  // Runs even when nothing was bound, so a key given earlier through SetChaveNfe is replaced here;
  // call that setter after SetXML.
  FChaveNFe = Copia(IdInfNFe(), 3, 44);
}

void TfrmKelvoDanfeBase::SetLogotipo(const std::string& bytes) {
  if (!bytes.empty()) {
    logo_ = LeImagem(bytes);
    // a program without its log folder still draws the DANFE
    if (logo_.isNull()) GravaLogSemFalha("Logotipo da empresa em formato não reconhecido: DANFE sem logotipo");
  }
  FLogotipo = bytes;
}

void TfrmKelvoDanfeBase::SetMarcaDagua(const std::string& bytes) {
  if (!bytes.empty()) marcaDagua_ = CarregaBitmap(bytes);
  FMarcaDagua = bytes;
}

std::string TfrmKelvoDanfeBase::DadoAdicional() { return ::DadoAdicional(LeDados()); }

void TfrmKelvoDanfeBase::ImprimeProdutosNotaFiscal() {
  // A null paginas_ is the only sign that preparation is still due. If Prepara throws, it stays
  // null and the next output tries again.
  if (!paginas_) Prepara();
}

void TfrmKelvoDanfeBase::Prepara() {
  relatorio::CarregaFontesRelatorio();
  TEntradaDanfe entrada;
  entrada.dados = LeDados();
  entrada.chave = FChaveNFe;
  // A normal emission has no contingency code.
  if (entrada.dados.tpEmis != "1") entrada.dadoAdicional = ::DadoAdicional(entrada.dados);
  entrada.logotipo = logo_;
  entrada.marcaDagua = FImpMarcaAguaCancel;
  entrada.imagemMarcaDagua = marcaDagua_;
  entrada.layout = layout_;
  // How many item rows fit depends on the blocks this document needs, so BlocosDanfe runs first
  // and its limits for the first and the later pages drive PreencheItensDanfe.
  const TBlocosDanfe blocos = BlocosDanfe(entrada.dados);
  paginas_ = std::make_unique<TPaginasDanfe>(
      entrada, PreencheItensDanfe(entrada.dados.itens, {blocos.linhasPrimeira, blocos.linhasDemais}));
}

const std::vector<TLinhaDanfe>& TfrmKelvoDanfeBase::Linhas() {
  ImprimeProdutosNotaFiscal();
  return paginas_->Linhas();
}

int TfrmKelvoDanfeBase::NumeroPaginas() {
  ImprimeProdutosNotaFiscal();
  return paginas_->Quantidade();
}

void TfrmKelvoDanfeBase::DesenhaPagina(QPainter& painter, int indice) {
  ImprimeProdutosNotaFiscal();
  relatorio::DesenhaPagina(painter, *paginas_, indice);
}

const std::string& TfrmKelvoDanfeBase::Pdf() {
  ImprimeProdutosNotaFiscal();
  // An empty pdf_ means not made yet; several copies or a print after a save reuse the same bytes.
  if (pdf_.empty())
    pdf_ = relatorio::RelatorioPdf(*paginas_, {"Nota Fiscal Eletrônica", "NFe", "TezmoNFe", "TezmoNFe DANFE"});
  return pdf_;
}

void TfrmKelvoDanfeBase::SaveToFile(const std::string& caminho) {
  // Pdf() is called inside the try, so an error while preparing the report also gets the file's
  // path added.
  try {
    relatorio::GravaArquivoPdf(caminho, Pdf());
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(std::string(e.what()) + " - PDF: [" + caminho + "]");
  }
}

// The document's PDF goes to the queue as it is, the file's own bytes: no
// painting and no font embedding per copy. The queue's options (lpoptions)
// go with it, as lp sends them.
void TfrmKelvoDanfeBase::Print(const std::string& impressora) {
  // CUPS finds the default destination for a null name only.
  cups_dest_t* destino =
      cupsGetNamedDest(CUPS_HTTP_DEFAULT, impressora.empty() ? nullptr : impressora.c_str(), nullptr);
  if (!destino) {
    throw std::runtime_error(impressora.empty() ? "Nenhuma impressora padrão no sistema de impressão: " +
                                                      std::string(cupsLastErrorString())
                                                : "Impressora não disponível: " + impressora + " - " +
                                                      cupsLastErrorString());
  }
  // Copied because the destination is freed before the job is created, and the name is needed up
  // to the last call.
  const std::string fila = destino->name;
  const std::string& pdf = Pdf();
  const std::string titulo = "DANFE " + FChaveNFe;
  cups_option_t* opcoes = nullptr;
  int quantas = 0;
  for (int i = 0; i < destino->num_options; ++i)
    quantas = cupsAddOption(destino->options[i].name, destino->options[i].value, quantas, &opcoes);
  // Added after the queue's own options because cupsAddOption replaces an option of the same name:
  // a queue set to Letter still gets A4.
  quantas = cupsAddOption("media", "A4", quantas, &opcoes);
  cupsFreeDests(1, destino);
  const int trabalho = cupsCreateJob(CUPS_HTTP_DEFAULT, fila.c_str(), titulo.c_str(), quantas, opcoes);
  cupsFreeOptions(quantas, opcoes);
  // The steps depend on each other and the chain stops at the first that fails. A job number of 0
  // means that CUPS created none.
  const bool enviado =
      trabalho > 0 &&
      cupsStartDocument(CUPS_HTTP_DEFAULT, fila.c_str(), trabalho, titulo.c_str(), CUPS_FORMAT_PDF, 1) ==
          HTTP_STATUS_CONTINUE &&
      cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.data(), pdf.size()) == HTTP_STATUS_CONTINUE &&
      cupsFinishDocument(CUPS_HTTP_DEFAULT, fila.c_str()) == IPP_STATUS_OK;
  if (!enviado) {
    // Read before the cancel request, which would put its own result in place of the cause.
    const std::string erro = cupsLastErrorString();
    // Without this, a job created but not completely sent would stay in the queue.
    if (trabalho > 0) cupsCancelJob2(CUPS_HTTP_DEFAULT, fila.c_str(), trabalho, 0);
    throw std::runtime_error("Impressão não enviada para a impressora " + fila + ": " + erro);
  }
}

void TfrmKelvoDanfeBase::Print(QPrinter& impressora) {
  ImprimeProdutosNotaFiscal();
  // Full page puts the origin at the paper's corner rather than at the printable area's. The page
  // setup comes before DesenhaRelatorio, whose painter opens the first page at once.
  impressora.setFullPage(true);
  relatorio::PaginaA4SemMargens(impressora, paginas_->Paisagem());
  relatorio::DesenhaRelatorio(impressora, *paginas_);
}

// Runs inside a Qt signal, so a failure comes back as text; PreviewModal throws it once the dialog
// has closed.
std::string TfrmKelvoDanfeBase::DesenhaPrevia(QPrinter* impressora) noexcept {
  try {
    ImprimeProdutosNotaFiscal();
    relatorio::DesenhaRelatorio(*impressora, *paginas_);
    return {};
  } catch (const std::exception& e) {
    return e.what();
  }
}

void TfrmKelvoDanfeBase::PreviewModal() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    throw std::runtime_error("A visualização do DANFE precisa de uma QApplication");
  }
  // Prepared before the dialog exists, so a document that cannot be laid out throws straight to
  // the caller, and the orientation is known for the printer.
  ImprimeProdutosNotaFiscal();
  QPrinter printer(QPrinter::HighResolution);
  printer.setFullPage(true);
  relatorio::PaginaA4SemMargens(printer, paginas_->Paisagem());
  QPrintPreviewDialog dialogo(&printer);
  std::string erro;
  // No exception may leave the slot: the error is kept and thrown after the dialog.
  QObject::connect(&dialogo, &QPrintPreviewDialog::paintRequested,
                   [this, &erro](QPrinter* p) { erro = DesenhaPrevia(p); });
  dialogo.exec();
  if (!erro.empty()) throw std::runtime_error(erro);
}
