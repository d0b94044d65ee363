#pragma once
// Every question and message box a screen shows goes through a Prompter, so
// that the screens' tests answer them from a script instead of a modal loop.
// PrompterQt is the real one: QMessageBox, QInputDialog and QFileDialog.

#include <optional>
#include <string>

class QWidget;

class Prompter {
 public:
  virtual ~Prompter() = default;
  // Information box with an OK button.
  virtual void Informa(const std::string& texto) = 0;
  // Warning box with an OK button.
  virtual void Avisa(const std::string& texto) = 0;
  // Yes/No question; true for Yes. Enter answers Yes, or No when
  // `padraoNao` (a question whose Yes should be a deliberate choice).
  virtual bool Confirma(const std::string& texto, bool padraoNao = false) = 0;
  // A line of text (masked when `senha`), starting with `inicial`; nothing
  // when cancelled.
  virtual std::optional<std::string> PedeTexto(const std::string& titulo, const std::string& rotulo,
                                               bool senha, const std::string& inicial = {}) = 0;
  // A folder; empty when cancelled.
  virtual std::string EscolhePasta(const std::string& titulo, const std::string& inicial) = 0;
  // A file to read or to write (`filtro` as "XML (*.xml)"; `sufixo` is added
  // to a typed name without one); empty when cancelled. SalvaArquivo does
  // not ask about an existing file: the caller does.
  virtual std::string AbreArquivo(const std::string& titulo, const std::string& filtro) = 0;
  virtual std::string SalvaArquivo(const std::string& titulo, const std::string& nomeSugerido,
                                   const std::string& filtro, const std::string& sufixo) = 0;
};

class PrompterQt : public Prompter {
 public:
  // The boxes are modal over `pai` (may be null) and carry the
  // application's display name as their title.
  explicit PrompterQt(QWidget* pai = nullptr) : pai_(pai) {}
  void SetPai(QWidget* pai) { pai_ = pai; }

  void Informa(const std::string& texto) override;
  void Avisa(const std::string& texto) override;
  bool Confirma(const std::string& texto, bool padraoNao = false) override;
  std::optional<std::string> PedeTexto(const std::string& titulo, const std::string& rotulo,
                                       bool senha, const std::string& inicial = {}) override;
  std::string EscolhePasta(const std::string& titulo, const std::string& inicial) override;
  std::string AbreArquivo(const std::string& titulo, const std::string& filtro) override;
  std::string SalvaArquivo(const std::string& titulo, const std::string& nomeSugerido,
                           const std::string& filtro, const std::string& sufixo) override;

 private:
  QWidget* pai_;
};
