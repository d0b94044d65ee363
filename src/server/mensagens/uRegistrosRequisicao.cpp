/*
 * Reduces a request's lines to one line per record asked for and reads fields from it by name. The
 * constructor does all the selecting and refusing, and the readers then work on the stored map
 * alone. The free functions at the end scan raw text without that map, so they still answer for a
 * request the constructor refuses.
 */
#include "server/mensagens/uRegistrosRequisicao.h"

#include <stdexcept>

#include "foundation/requisicao/uErroPexo.h"
#include "foundation/texto/uPexoCodigos.h"

TRegistrosRequisicao::TRegistrosRequisicao(const std::vector<std::string>& linhas, const TLayoutTxt& layout,
                                           std::initializer_list<TRegistroLido> lidos)
    : FLayout(layout) {
  for (const TRegistroLido& lido : lidos) {
    const std::string registro = lido.registro;
    // Creates the entry even when no line matches, which lets Linha tell a record that is absent
    // (empty) from one never asked for (exception).
    std::string& escolhida = FLinhas[registro];
    for (const std::string& linha : linhas) {
      if (SeparaCampos(linha, 1, ';') != registro) continue;
      // With lines "2100;a" and "2100;b", Unica raises at the second, while Ultima lets it
      // overwrite the first.
      if (!escolhida.empty() && lido.copia == TCopiaRegistro::Unica)
        throw EErroPexo(TCodigoPexo::cpMontagemXml, "Registro " + registro + " repetido");
      escolhida = linha;
    }
  }
}

const std::string& TRegistrosRequisicao::Linha(const std::string& registro) const {
  const auto lida = FLinhas.find(registro);
  if (lida == FLinhas.end()) throw std::logic_error("Registro " + registro + " fora da leitura da requisição");
  return lida->second;
}

std::string TRegistrosRequisicao::Valor(const std::string& registro, const std::string& campo) const {
  const std::string& linha = Linha(registro);
  return linha.empty() ? std::string() : RetornaValorCampo(FLayout, linha, campo, ';');
}

std::string CampoEcoado(std::string_view texto, const TLayoutTxt& layout, std::string_view registro,
                        const std::string& campo) {
  constexpr std::size_t kTamanhoEcoado = 60;
  const std::string linha = PrimeiraLinhaDoRegistro(texto, registro);
  return linha.empty() ? std::string() : RetornaValorCampo(layout, linha, campo, ';').substr(0, kTamanhoEcoado);
}

std::string PrimeiraLinhaDoRegistro(std::string_view texto, std::string_view registro) {
  std::string achada;
  PercorreLinhas(texto, [&](std::string_view linha) {
    // The walk runs through every line, so the test for empty is what keeps the first match from
    // being replaced.
    if (achada.empty() && RegistroDaLinha(linha) == registro) achada = linha;
  });
  return achada;
}
