#pragma once
// A Prompter for the screens' tests: records every prompt in order and
// answers from the queues the test filled (an empty queue answers No,
// cancel or an empty name).
#include <deque>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "desktop/uPrompter.h"

namespace tezmo::test {

struct Aviso {
  std::string tipo;  // "informa", "avisa", "confirma", "texto", "pasta", "abre", "salva"
  std::string texto;
  bool operator==(const Aviso&) const = default;
};

inline void PrintTo(const Aviso& aviso, std::ostream* saida) { *saida << aviso.tipo << ": " << aviso.texto; }

class PrompterRoteiro : public Prompter {
 public:
  std::vector<Aviso> avisos;
  std::deque<bool> confirmacoes;
  std::deque<std::optional<std::string>> textos;
  std::deque<std::string> arquivos;  // answers of EscolhePasta, AbreArquivo, SalvaArquivo
  std::vector<std::string> filtros;  // the filter of each AbreArquivo

  void Informa(const std::string& texto) override { avisos.push_back({"informa", texto}); }
  void Avisa(const std::string& texto) override { avisos.push_back({"avisa", texto}); }
  std::vector<bool> padroesNao;      // the default of each question: No (true) or Yes
  std::vector<std::string> rotulos;  // the label of each PedeTexto
  std::vector<std::string> iniciais; // the text each PedeTexto starts with

  bool Confirma(const std::string& texto, bool padraoNao = false) override {
    avisos.push_back({"confirma", texto});
    padroesNao.push_back(padraoNao);
    return Proximo(confirmacoes, false);
  }
  std::optional<std::string> PedeTexto(const std::string& titulo, const std::string& rotulo, bool,
                                       const std::string& inicial = {}) override {
    avisos.push_back({"texto", titulo});
    rotulos.push_back(rotulo);
    iniciais.push_back(inicial);
    return Proximo(textos, std::optional<std::string>());
  }
  std::string EscolhePasta(const std::string& titulo, const std::string&) override {
    avisos.push_back({"pasta", titulo});
    return Proximo(arquivos, std::string());
  }
  std::string AbreArquivo(const std::string& titulo, const std::string& filtro) override {
    avisos.push_back({"abre", titulo});
    filtros.push_back(filtro);
    return Proximo(arquivos, std::string());
  }
  std::string SalvaArquivo(const std::string& titulo, const std::string&, const std::string&,
                           const std::string&) override {
    avisos.push_back({"salva", titulo});
    return Proximo(arquivos, std::string());
  }

 private:
  template <class T>
  static T Proximo(std::deque<T>& fila, T padrao) {
    if (fila.empty()) return padrao;
    T valor = fila.front();
    fila.pop_front();
    return valor;
  }
};

}  // namespace tezmo::test
