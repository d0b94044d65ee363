#pragma once
// What the two DANFE forms share: their properties, the binding of the XML,
// the report's preparation (once per instance) and its outputs. The forms
// differ only in the document model they bind (TfrmKelvoDanfe: NF-e 3.10,
// TfrmKelvoDanfe400: NF-e 4.00) and the instalment labels' layout.
//
// Use (one instance per job; needs a QGuiApplication, QApplication for the
// preview):
//   TfrmKelvoDanfe400 danfe;
//   danfe.SetXML(nfeProcText);
//   danfe.SetLogotipo(logoBytes);
//   danfe.SetImpMarcaAguaCancel(cancelled);
//   danfe.Print("printer");            // one copy per call
//   danfe.SaveToFile("Work/x.pdf");
// The first output prepares the report (its rows and the bands its pages
// share); every output lays its pages out one at a time.

#include <memory>
#include <string>
#include <vector>

#include "danfe/uDanfeDados.h"
#include "danfe/uDanfeItens.h"
#include "danfe/uDanfeLayout.h"
#include "danfe/uRelatorioBandas.h"
#include "docmodel/nfedom.h"

class QPainter;
class QPrinter;

class TfrmKelvoDanfeBase {
 public:
  virtual ~TfrmKelvoDanfeBase() = default;
  TfrmKelvoDanfeBase(const TfrmKelvoDanfeBase&) = delete;
  TfrmKelvoDanfeBase& operator=(const TfrmKelvoDanfeBase&) = delete;

  // The NF-e or nfeProc text (UTF-8). The nfeProc element is bound, else the
  // NFe element wrapped in an nfeProc of the form's version, else nothing
  // changes; ChaveNfe becomes the key of infNFe's Id. A text that is not
  // well-formed throws nfedom::Error and changes nothing.
  const std::string& XML() const { return FXML; }
  void SetXML(const std::string& xml);
  // Picture bytes in any format Qt reads (the companies screen takes the
  // same); "" leaves the logo as it is. Bytes no format reads are logged and
  // the DANFE is drawn without a logo: a logo never stops a printing.
  const std::string& Logotipo() const { return FLogotipo; }
  void SetLogotipo(const std::string& bytes);
  // A picture printed at its own size instead of the built-in CANCELADO;
  // bytes no format reads throw std::runtime_error "Bitmap image is not valid".
  const std::string& MarcaDagua() const { return FMarcaDagua; }
  void SetMarcaDagua(const std::string& bytes);
  const std::string& ChaveNfe() const { return FChaveNFe; }
  void SetChaveNfe(const std::string& chave) { FChaveNFe = chave; }
  // Prints the cancellation watermark on every page.
  bool ImpMarcaAguaCancel() const { return FImpMarcaAguaCancel; }
  void SetImpMarcaAguaCancel(bool valor) { FImpMarcaAguaCancel = valor; }
  // Kept for the callers; the layout does not depend on it.
  bool ImprimeDesconto() const { return FImprimeDesconto; }
  void SetImprimeDesconto(bool valor) { FImprimeDesconto = valor; }

  // Reads the bound document and prepares the pages, the first time only.
  void ImprimeProdutosNotaFiscal();
  // The 36-digit contingency data code of the bound document.
  std::string DadoAdicional();

  // The prepared item rows and pages (preparing them when needed).
  const std::vector<TLinhaDanfe>& Linhas();
  int NumeroPaginas();

  // The bytes of the DANFE's PDF file, made once per instance.
  const std::string& Pdf();
  // Outputs. Each throws std::runtime_error when the device cannot be used.
  void SaveToFile(const std::string& caminho);       // PDF
  // One job of the PDF's bytes on that CUPS queue ("": the default one); a
  // job CUPS refuses throws with CUPS's cause.
  void Print(const std::string& impressora);
  void Print(QPrinter& impressora);                  // on a printer set up by the caller
  void PreviewModal();                               // needs a QApplication
  // What the preview paints on the printer it gives (its paintRequested):
  // every page; never throws, the error text or "" comes back.
  std::string DesenhaPrevia(QPrinter* impressora) noexcept;
  // Page `indice` (0-based) in design units on a painter already scaled.
  void DesenhaPagina(QPainter& painter, int indice);

 protected:
  TfrmKelvoDanfeBase(const char* versao, TLayoutDanfe layout);
  // Binds the parsed nfeProc document with the form's model.
  virtual void Vincula(const nfedom::DocumentPtr& documento) = 0;
  // The infNFe Id of the bound document.
  virtual std::string IdInfNFe() = 0;
  virtual TDadosDanfe LeDados() = 0;

 private:
  void Prepara();

  const char* versao_;
  TLayoutDanfe layout_;
  bool FImprimeDesconto = false;
  std::string FXML;
  std::string FChaveNFe;
  std::string FMarcaDagua;
  std::string FLogotipo;
  bool FImpMarcaAguaCancel = false;
  QImage logo_;
  QImage marcaDagua_;
  std::unique_ptr<TPaginasDanfe> paginas_;  // null until prepared
  std::string pdf_;
};

// A form over one document model: `TNfeProc` is the model's nfeProc handle,
// `Novo` and `Vincula` its entry points.
template <class TNfeProc, TNfeProc (*Novo)(), TNfeProc (*Vincular)(const nfedom::DocumentPtr&)>
class TfrmKelvoDanfeModelo : public TfrmKelvoDanfeBase {
 protected:
  TfrmKelvoDanfeModelo(const char* versao, TLayoutDanfe layout) : TfrmKelvoDanfeBase(versao, layout), FNFeProc(Novo()) {}
  void Vincula(const nfedom::DocumentPtr& documento) override { FNFeProc = Vincular(documento); }
  std::string IdInfNFe() override { return FNFeProc.NFe().InfNFe().Id(); }
  TDadosDanfe LeDados() override { return LeDadosDanfe(FNFeProc); }

 private:
  TNfeProc FNFeProc;  // the bound document
};
