#pragma once
// A Zandor document-integration service on loopback for the tests and the
// demo: HTTPS on 127.0.0.1 (an ephemeral port) with the server certificate
// it is given (one for 127.0.0.1), base address https://127.0.0.1:P/. Every request must be a POST with
// "Content-Type: application/json" and "Accept: text/html, */*"; the body is
// read leniently (the "xml" value is raw XML between single quotes, the rest
// strict JSON). Anything else, and a hit on a path the system never posts to
// (Zandor/Consulta_Status), is recorded as a violation.
//
// Answers by default: NFe/Autoriza 100 with the nfeProc (the NF-e posted plus
// a protocol) in XmlCompactado; NFe/Consulta 100 with that nfeProc for an
// NF-e it authorised (by CNPJ, serie, nNF; a denied one: the denial's code
// and its nfeProc), 217 otherwise; the three event
// paths 135 with chNFe, nProt and a procEventoNFe; NFe/Inutiliza 102 with ID,
// dhRetorno and nProt. Roteiriza queues other answers for a path.

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class SSLServer;
struct Request;
struct Response;
}  // namespace httplib

namespace tezmo::fakes {

struct TRequisicaoZandor {
  std::string Metodo, Caminho, ContentType, Accept, Corpo;
  std::map<std::string, std::string> Campos;  // the body's members, values as text
  std::string Xml;                            // the raw "xml" value, when there is one
  std::vector<std::string> Violacoes;
};

struct TRespostaZandor {
  int Status = 200;
  std::string Corpo;  // sent as it is
  std::string ContentType = "application/json";
  // In place of Corpo: a chunked body of this many bytes (a JSON object's
  // start, then blanks), made as it goes out.
  long long BytesGerados = 0;
  // The request is served as by default first (an NF-e authorised or
  // denied, and kept), and this answer goes in place of the default one: an
  // answer lost on its way.
  bool AposProcessar = false;
};

class FakeZandor {
 public:
  // The PEM texts of the server's certificate and its key.
  FakeZandor(const std::string& certificadoServidorPem, const std::string& chaveServidorPem);
  ~FakeZandor();
  FakeZandor(const FakeZandor&) = delete;
  FakeZandor& operator=(const FakeZandor&) = delete;

  int Porta() const { return porta_; }
  std::string UrlBase() const;  // ends with "/"

  void Roteiriza(const std::string& caminho, const TRespostaZandor& resposta);
  // The next NF-e posted to NFe/Autoriza has its use denied with this code
  // (110, 301, 302, 303), as SEFAZ denies it: its nfeProc carries the
  // denial's protocol, and NFe/Consulta answers that code with it.
  void DenegaProxima(const std::string& cStat);
  void Para();

  std::vector<TRequisicaoZandor> Requisicoes() const;
  std::vector<std::string> Violacoes() const;

 private:
  void Atende(const httplib::Request& requisicao, httplib::Response& resposta);
  std::string Responde(TRequisicaoZandor& requisicao, int& status);
  std::string NovoProtocolo();

  std::unique_ptr<httplib::SSLServer> servidor_;
  std::thread escuta_;
  int porta_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, std::deque<TRespostaZandor>> roteiros_;
  // The code and text of the next NFe/Autoriza's protocol: the denial
  // scripted (DenegaProxima), or 100.
  std::pair<std::string, std::string> ProximoUso();

  std::map<std::string, std::string> autorizadas_;  // "CNPJ|serie|nNF" -> nfeProc
  std::map<std::string, std::string> usos_;         // "CNPJ|serie|nNF" -> the protocol's cStat
  std::deque<std::string> denegacoes_;
  std::vector<TRequisicaoZandor> requisicoes_;
  long long protocolos_ = 0;
};

}  // namespace tezmo::fakes
