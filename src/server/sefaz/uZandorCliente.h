#pragma once
// The client of the Zandor document-integration service, used instead of
// SEFAZ when the integration kind is "M": an HTTP POST of a JSON text to the
// service's base address plus a path, whose reply (one JSON object) is read
// into a TValorRetorno.
//
//   const std::string corpo = MontaJsonZandor(kJsonZandorConsulta,
//       {{"@AMBIENTE@", "2"}, {"@CNPJ@", cnpj}, {"@SERIE@", "1"}, {"@NUMERO@", "15"}});
//   TValorRetorno retorno;
//   EnviaZandor(webService.Endereco(TColunaWeb::NfeConsultaProtocolo), corpo, retorno);

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "foundation/xml/NFeUtil.h"
#include "server/sefaz/uHttpPost.h"

// Paths below the base address (UrlZandor, which ends with "/").
inline constexpr const char* kZandorAutoriza = "NFe/Autoriza";
inline constexpr const char* kZandorConsulta = "NFe/Consulta";
inline constexpr const char* kZandorInutiliza = "NFe/Inutiliza";
// (an event's path is its type's row, foundation/requisicao/uTiposEvento.h)
inline constexpr const char* kZandorConsultaStatus = "Zandor/Consulta_Status";

// Request bodies. The service expects the XML documents raw between single
// quotes, as here; every other value stands in a JSON string or is a number.
inline constexpr const char* kJsonZandorAutoriza = R"({"GeraDanfe":"false","DevolveXml":"true","xml":'@XML_NFE@'})";
inline constexpr const char* kJsonZandorConsulta =
    R"({"tpDANFE":"2","DevolveXml":"true","tpAmb":@AMBIENTE@,"CNPJ": "@CNPJ@","serie": "@SERIE@","nNF": "@NUMERO@"})";
inline constexpr const char* kJsonZandorEvento = R"({"DevolveXml": "true","xml": '@XML_EVENTO@'})";
inline constexpr const char* kJsonZandorInutiliza =
    R"({"DevolveXml": "true","CNPJ": "@CNPJ@","nNFIni": "@NF_INI@","nNFFin": "@NF_FIN@","serie": "@NF_SERIE@",)"
    R"("ano": "@ANO@","xJust": "@JUST@","tpAmb": "@TPAMB@"})";

// Fills the placeholders ("@NAME@") of a body template, each in all its
// occurrences, letter case ignored; a placeholder without a value stays. A
// value inside a double-quoted JSON string is JSON-escaped; inside the
// single-quoted XML form it goes in as it is; standing bare (a number) it
// must be a number, or std::invalid_argument is thrown.
std::string MontaJsonZandor(const std::string& modelo,
                            const std::vector<std::pair<std::string, std::string>>& valores);

class EErroZandor : public std::runtime_error {
 public:
  explicit EErroZandor(const std::string& mensagem, bool podeTerChegado = true, bool pelaParada = false)
      : std::runtime_error(mensagem), podeTerChegado_(podeTerChegado), naParada_(pelaParada) {}
  // Whether the service may have received the request, whether it did not
  // go out because the process is stopping, and whether the stop cut it
  // short at all (see EErroHttp).
  bool PodeTerChegado() const { return podeTerChegado_; }
  bool PelaParada() const { return naParada_ && !podeTerChegado_; }
  bool NaParada() const { return naParada_; }

 private:
  bool podeTerChegado_;
  bool naParada_;
};

// Posts the body to `url` ("application/json", accepting "text/html, */*")
// and reads the reply into `retorno` with JSonToObj. The service is reached
// over https only, its certificate checked as SEFAZ's are (the system's
// store and the PEM bundle `arquivoCa`, when named): its replies carry the
// authorised NF-e and its protocol, which no one on the way may forge. An
// address that is not https://, a refused connection, a time-out, an HTTP
// status other than 2xx or a reply that is not a JSON object throws
// EErroZandor with the reason.
void EnviaZandor(const std::string& url, const std::string& corpo, TValorRetorno& retorno,
                 const std::string& arquivoCa, const TTemposHttp& tempos = TTemposHttp());
