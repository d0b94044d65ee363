/*
 * Builds the JSON body of a Zandor call from a template and posts it. The template is walked once,
 * left to right, and the quoting around each placeholder decides how its value is written. The
 * post then fills the caller's TValorRetorno, or reports failure as an EErroZandor that tells
 * whether the request may have arrived.
 */
#include "server/sefaz/uZandorCliente.h"
#include "foundation/texto/uTexto.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <regex>

namespace {

// The value as the inside of a JSON string (quotes, backslashes and control
// characters escaped; invalid UTF-8 replaced).
std::string EscapaJson(const std::string& valor) {
  // The replace handler matters: with the default one, dump throws on invalid UTF-8. The outer
  // quotes are cut off because the template has its own: a"b is dumped as "a\"b" and returned as
  // a\"b.
  const std::string texto = nlohmann::json(valor).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return texto.substr(1, texto.size() - 2);
}

}  // namespace

std::string MontaJsonZandor(const std::string& modelo,
                            const std::vector<std::pair<std::string, std::string>>& valores) {
  // Only characters copied from the template change the context. A quote inside an inserted value
  // does not, and inserted text is never searched for placeholders.
  enum class TContexto { Fora, TextoJson, XmlCru } contexto = TContexto::Fora;
  static const std::regex numero(R"(-?[0-9]+(\.[0-9]+)?)");
  std::string corpo;
  for (size_t i = 0; i < modelo.size();) {
    bool substituido = false;
    for (const auto& [marcador, valor] : valores) {
      // The first marker in list order that matches here wins.
      if (!TemNaPosicaoSemCaixa(modelo, i, marcador)) continue;
      switch (contexto) {
        case TContexto::TextoJson: corpo += EscapaJson(valor); break;
        case TContexto::XmlCru: corpo += valor; break;
        case TContexto::Fora:
          // The whole value must match: -1.5 passes, while an empty value, +1 or 1e3 throws.
          if (!std::regex_match(valor, numero))
            throw std::invalid_argument("Valor não numérico para " + marcador + ": " + valor);
          corpo += valor;
          break;
      }
      i += marcador.size();
      substituido = true;
      break;
    }
    if (substituido) continue;
    const char c = modelo[i++];
    corpo += c;
    if (contexto == TContexto::Fora && c == '"') contexto = TContexto::TextoJson;
    else if (contexto == TContexto::Fora && c == '\'') contexto = TContexto::XmlCru;
    else if ((contexto == TContexto::TextoJson && c == '"') || (contexto == TContexto::XmlCru && c == '\''))
      contexto = TContexto::Fora;
  }
  return corpo;
}

void EnviaZandor(const std::string& url, const std::string& corpo, TValorRetorno& retorno,
                 const std::string& arquivoCa, const TTemposHttp& tempos) {
  // Refused before anything is sent, hence the false.
  if (!TemNaPosicaoSemCaixa(url, 0, "https://"))
    throw EErroZandor("O endereço do serviço Zandor deve começar com https:// (" + url + ")", false);
  TRequisicaoHttp requisicao;
  requisicao.Url = url;
  requisicao.Corpo = corpo;
  requisicao.Cabecalhos = {"Content-Type: application/json", "Accept: text/html, */*"};
  requisicao.ArquivoCa = arquivoCa;
  requisicao.Tempos = tempos;
  TRespostaHttp resposta;
  try {
    resposta = PostHttp(requisicao);
  } catch (const EErroHttp& e) {
    throw EErroZandor(e.what(), e.PodeTerChegado(), e.NaParada());
  }
  // From here on the service has answered, so the error keeps its default of a request that may
  // have arrived.
  if (resposta.Status < 200 || resposta.Status > 299)
    throw EErroZandor("O serviço Zandor respondeu HTTP " + std::to_string(resposta.Status) + " (" + url + ")");
  try {
    JSonToObj(resposta.Corpo, retorno);
  } catch (const std::exception& e) {
    throw EErroZandor("Resposta inválida do serviço Zandor (" + url + "): " + e.what());
  }
}
