#include "server/esteira/uRelatorPexo.h"

std::string TextoFalhaExecucao(const std::exception_ptr& erro) {
  try {
    std::rethrow_exception(erro);
  } catch (const std::exception& e) {
    return std::string("Falha de execução: [") + e.what() + "]";
  } catch (...) {
    return "Falha de execução: [erro desconhecido]";
  }
}

void TRelatorPexo::Protegido(const std::function<void()>& acao) {
  try {
    acao();
  } catch (...) {
    EventosException(std::current_exception());
  }
}
