/*
 * Answers HTTPS requests as the integration service would, and logs each one for the test to
 * inspect. Every request goes through Atende, which checks method and headers, splits the body
 * with LeCorpo, then sends either the next scripted answer for that path or the one Responde
 * builds. Autoriza stores its nfeProc for a later Consulta to find. The listener's handlers and
 * the test share the scripts, denials, stored notes and log under mutex_, which is not recursive:
 * no method may call another that locks while holding it.
 */
#include "FakeZandor.h"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <openssl/pem.h>

#include <chrono>

#include "FakeCorpoGerado.h"
#include "FakeUtil.h"
#include "FakeXml.h"

namespace tezmo::fakes {

namespace {

constexpr const char* kNsNFe = "http://www.portalfiscal.inf.br/nfe";
constexpr const char* kVerAplic = "FAKE-ZANDOR-1.0";

bool CaminhoDeEvento(const std::string& caminho) {
  return caminho == "NFe/CartaCorrecaoXML" || caminho == "NFe/CancelaXML" || caminho == "NFEntrada/ManifestaXml";
}

// Reads the body as the service does: the "xml" value is the raw text
// between the first "'" after "xml": and the last "'" before the closing
// brace; the rest must be JSON.
void LeCorpo(TRequisicaoZandor& r) {
  // Works on a copy so that r.Corpo stays as received. With {"ano":"26","xml":'<NFe/>'} the quoted
  // part goes to r.Xml and the copy becomes {"ano":"26","xml":""}, which parses as JSON.
  std::string resto = r.Corpo;
  const size_t chave = resto.find("\"xml\"");
  if (chave != std::string::npos) {
    const size_t abre = resto.find('\'', resto.find(':', chave));
    // Searching backwards from the last brace lets the XML itself contain apostrophes.
    const size_t fecha = resto.rfind('\'', resto.rfind('}'));
    if (abre != std::string::npos && fecha != std::string::npos && abre < fecha) {
      r.Xml = resto.substr(abre + 1, fecha - abre - 1);
      resto = resto.substr(0, abre) + "\"\"" + resto.substr(fecha + 1);
    }
  }
  // The false turns parse exceptions off: bad text yields a discarded value, which fails
  // is_object() and is logged as a violation.
  const nlohmann::json json = nlohmann::json::parse(resto, nullptr, false);
  if (!json.is_object()) {
    r.Violacoes.push_back("corpo que não é um objeto JSON: " + r.Corpo);
    return;
  }
  // Non-string values are kept as their JSON text, so 1 and "1" both become "1" and match the same
  // note in NFe/Consulta.
  for (const auto& [nome, valor] : json.items())
    r.Campos[nome] = valor.is_string() ? valor.get<std::string>() : valor.dump();
  // Puts back the raw XML that was swapped for an empty string above.
  if (chave != std::string::npos) r.Campos["xml"] = r.Xml;
}

std::string Json(const std::map<std::string, std::string>& membros) {
  nlohmann::json json = nlohmann::json::object();
  for (const auto& [nome, valor] : membros) json[nome] = valor;
  // The true escapes non-ASCII characters, so the body is pure ASCII. The replace handler
  // substitutes invalid UTF-8, which could come from the posted XML, where the default would
  // throw.
  return json.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

}  // namespace

FakeZandor::FakeZandor(const std::string& certificadoServidorPem, const std::string& chaveServidorPem) {
  BIO* bio = BIO_new_mem_buf(certificadoServidorPem.data(), static_cast<int>(certificadoServidorPem.size()));
  X509* certificado = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  bio = BIO_new_mem_buf(chaveServidorPem.data(), static_cast<int>(chaveServidorPem.size()));
  EVP_PKEY* chave = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  // The server's TLS context takes its own references, so both objects are freed below whether or
  // not it was built. If either PEM fails to parse, servidor_ stays null and the constructor
  // throws.
  if (certificado && chave) servidor_ = std::make_unique<httplib::SSLServer>(certificado, chave);
  X509_free(certificado);
  EVP_PKEY_free(chave);
  if (!servidor_ || !servidor_->is_valid()) throw std::runtime_error("FakeZandor: certificado do servidor inválido");
  // One handler takes any path under four methods, so a wrong method or path reaches Atende and is
  // logged instead of being turned down by the library.
  auto atende = [this](const httplib::Request& q, httplib::Response& r) { Atende(q, r); };
  servidor_->Post(".*", atende);
  servidor_->Get(".*", atende);
  servidor_->Put(".*", atende);
  servidor_->Delete(".*", atende);
  // Binding happens here, before the thread starts, so porta_ is known and fixed by the time
  // anyone can ask for it.
  porta_ = servidor_->bind_to_any_port("127.0.0.1");
  if (porta_ <= 0) throw std::runtime_error("FakeZandor: nenhuma porta livre");
  escuta_ = std::thread([this] { servidor_->listen_after_bind(); });
  // stop() does nothing before the accept loop runs: wait for it.
  while (!servidor_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeZandor::~FakeZandor() { Para(); }

// Can be called again, as the destructor does after an explicit call: the thread is joinable only
// the first time. The join comes before servidor_ is destroyed, since the thread is using it. The
// log remains readable afterwards.
void FakeZandor::Para() {
  if (servidor_) servidor_->stop();
  if (escuta_.joinable()) escuta_.join();
}

std::string FakeZandor::UrlBase() const { return "https://127.0.0.1:" + std::to_string(porta_) + "/"; }

void FakeZandor::Roteiriza(const std::string& caminho, const TRespostaZandor& resposta) {
  std::lock_guard trava(mutex_);
  // Answers queue up per path and each serves one request, in the order they were added; when the
  // queue is empty the default answer returns.
  roteiros_[caminho].push_back(resposta);
}

std::vector<TRequisicaoZandor> FakeZandor::Requisicoes() const {
  std::lock_guard trava(mutex_);
  return requisicoes_;
}

std::vector<std::string> FakeZandor::Violacoes() const {
  std::lock_guard trava(mutex_);
  std::vector<std::string> todas;
  for (const TRequisicaoZandor& r : requisicoes_)
    for (const std::string& v : r.Violacoes) todas.push_back(r.Caminho + ": " + v);
  return todas;
}

void FakeZandor::DenegaProxima(const std::string& cStat) {
  std::lock_guard trava(mutex_);
  denegacoes_.push_back(cStat);
}

// Takes one denial off the queue for each well-formed NFe/Autoriza, or answers 100 when none is
// waiting. A code outside the table is still used, with the plain text "Uso Denegado".
std::pair<std::string, std::string> FakeZandor::ProximoUso() {
  static const std::map<std::string, std::string> denegacoes{
      {"110", "Uso Denegado"},
      {"301", "Uso Denegado: Irregularidade fiscal do emitente"},
      {"302", "Uso Denegado: Irregularidade fiscal do destinatário"},
      {"303", "Uso Denegado: Destinatário não habilitado a operar na UF"}};
  std::lock_guard trava(mutex_);
  if (denegacoes_.empty()) return {"100", "Autorizado o uso da NF-e"};
  const std::string cStat = denegacoes_.front();
  denegacoes_.pop_front();
  const auto texto = denegacoes.find(cStat);
  return {cStat, texto == denegacoes.end() ? "Uso Denegado" : texto->second};
}

std::string FakeZandor::NovoProtocolo() {
  std::lock_guard trava(mutex_);
  const std::string n = std::to_string(++protocolos_);
  // Pads the counter to 12 digits after the fixed prefix, 15 in all: the first is 235000000000001.
  // Authorisations, denials, events and inutilizações draw from the same counter, so no number
  // repeats within one object.
  return "235" + std::string(12 - n.size(), '0') + n;
}

void FakeZandor::Atende(const httplib::Request& requisicao, httplib::Response& resposta) {
  TRequisicaoZandor r;
  r.Metodo = requisicao.method;
  // Drops the leading slash, so paths here, in the scripts and in the log read like
  // "NFe/Autoriza".
  r.Caminho = requisicao.path.substr(requisicao.path.empty() ? 0 : 1);
  r.ContentType = requisicao.get_header_value("Content-Type");
  r.Accept = requisicao.get_header_value("Accept");
  r.Corpo = requisicao.body;
  // A violation is only recorded; the request is still answered, and the test finds out through
  // Violacoes().
  if (r.Metodo != "POST") r.Violacoes.push_back("método " + r.Metodo + " em vez de POST");
  if (r.ContentType != "application/json") r.Violacoes.push_back("Content-Type " + r.ContentType);
  if (r.Accept != "text/html, */*") r.Violacoes.push_back("Accept " + r.Accept);
  LeCorpo(r);

  TRespostaZandor roteiro;
  bool roteirizado = false;
  {
    // The lock covers only taking the script. It must be released before Responde, which locks
    // mutex_ itself and would otherwise deadlock.
    std::lock_guard trava(mutex_);
    auto& fila = roteiros_[r.Caminho];
    if (!fila.empty()) {
      roteiro = fila.front();
      fila.pop_front();
      roteirizado = true;
    }
  }
  // Runs for its effects alone: the note is stored, protocol and denial are consumed, violations
  // are noted, and the answer is thrown away. A script without AposProcessar skips Responde, so
  // none of that happens and even an unknown path goes unremarked.
  if (roteirizado && roteiro.AposProcessar) {
    int status = 200;
    static_cast<void>(Responde(r, status));
  }
  if (roteirizado) {
    resposta.status = roteiro.Status;
    if (roteiro.BytesGerados > 0)
      resposta.set_chunked_content_provider(roteiro.ContentType,
                                            CorpoGerado("{\"cStat\":\"100\",\"xMotivo\":\"", roteiro.BytesGerados));
    else
      resposta.set_content(roteiro.Corpo, roteiro.ContentType);
  } else {
    int status = 200;
    const std::string corpo = Responde(r, status);
    resposta.status = status;
    resposta.set_content(corpo, status == 200 ? "application/json" : "text/plain");
  }
  // Logged last so that the violations Responde adds are included, yet before the handler returns
  // and the answer is sent: a client that has its answer will find its request in Requisicoes().
  std::lock_guard trava(mutex_);
  requisicoes_.push_back(r);
}

std::string FakeZandor::Responde(TRequisicaoZandor& r, int& status) {
  // Absent or malformed XML leaves raiz null; the lookups below accept that and the request ends
  // in a schema rejection.
  TDocXml xml = r.Xml.empty() ? nullptr : LeDocXml(r.Xml);
  xmlNode* raiz = xml ? xmlDocGetRootElement(xml.get()) : nullptr;
  if (r.Caminho == "NFe/Autoriza") {
    xmlNode* infNFe = FilhoXml(raiz, "infNFe");
    if (!EhElemento(raiz, "NFe") || !infNFe) {
      r.Violacoes.push_back("xml sem NFe");
      return Json({{"cStat", "225"}, {"xMotivo", "Rejeição: Falha no Schema XML"}});
    }
    const std::string id = AtributoXml(infNFe, "Id");
    // The Id is the access key behind a three-letter prefix, "NFe3526..." giving "3526...". The
    // min keeps substr from throwing on an Id shorter than 3.
    const std::string chave = id.substr(std::min<size_t>(3, id.size()));
    const std::string versao = AtributoXml(infNFe, "versao");
    const std::string nProt = NovoProtocolo();
    const auto [cStat, xMotivo] = ProximoUso();
    // The posted XML is embedded as received, not written out again from the tree, so the signed
    // content does not change. Values placed around it go through Tag, which escapes them.
    const std::string nfeProc =
        "<nfeProc xmlns=\"" + std::string(kNsNFe) + "\" versao=\"" + versao + "\">" + r.Xml + "<protNFe versao=\"" +
        versao + "\"><infProt>" + Tag("tpAmb", TextoFilhoXml(infNFe, {"ide", "tpAmb"})) + Tag("verAplic", kVerAplic) +
        Tag("chNFe", chave) + Tag("dhRecbto", DataHoraSefaz()) + Tag("nProt", nProt) +
        Tag("digVal", TextoXml(DescendenteXml(raiz, "DigestValue"))) + Tag("cStat", cStat) +
        Tag("xMotivo", xMotivo) + "</infProt></protNFe></nfeProc>";
    {
      std::lock_guard trava(mutex_);
      const std::string nota = TextoFilhoXml(infNFe, {"emit", "CNPJ"}) + "|" + TextoFilhoXml(infNFe, {"ide", "serie"}) +
                               "|" + TextoFilhoXml(infNFe, {"ide", "nNF"});
      // Denied notes are stored too. Posting the same CNPJ, serie and nNF again replaces both the
      // document and its code.
      autorizadas_[nota] = nfeProc;
      usos_[nota] = cStat;
    }
    return Json({{"cStat", cStat}, {"xMotivo", xMotivo}, {"chNFe", chave}, {"nProt", nProt},
                 {"XmlCompactado", Base64(Gzip(nfeProc))}});
  }
  if (r.Caminho == "NFe/Consulta") {
    std::string nfeProc, cStat;
    {
      std::lock_guard trava(mutex_);
      // Fields are compared as text with those of the authorised XML, so serie "001" does not find
      // a note issued with "1".
      const std::string nota = r.Campos["CNPJ"] + "|" + r.Campos["serie"] + "|" + r.Campos["nNF"];
      auto achada = autorizadas_.find(nota);
      if (achada != autorizadas_.end()) nfeProc = achada->second, cStat = usos_[nota];
    }
    if (nfeProc.empty()) return Json({{"cStat", "217"}, {"xMotivo", "Rejeição: NF-e não consta na base de dados da SEFAZ"}});
    // The code and reason are those given at authorisation. The parsed document is a temporary
    // that lives to the end of this expression, long enough for TextoXml to copy the text.
    return Json({{"cStat", cStat},
                 {"xMotivo", TextoXml(DescendenteXml(xmlDocGetRootElement(LeDocXml(nfeProc).get()), "xMotivo"))},
                 {"XmlCompactado", Base64(Gzip(nfeProc))}});
  }
  // The three event paths share one answer, filled from the posted infEvento. Nothing is stored:
  // after a cancellation, NFe/Consulta still answers as before.
  if (CaminhoDeEvento(r.Caminho)) {
    xmlNode* inf = FilhoXml(raiz, "infEvento");
    if (!EhElemento(raiz, "evento") || !inf) {
      r.Violacoes.push_back("xml sem evento");
      return Json({{"cStat", "215"}, {"xMotivo", "Rejeição: Falha no esquema XML"}});
    }
    const std::string chave = TextoFilhoXml(inf, {"chNFe"});
    const std::string nProt = NovoProtocolo();
    const std::string dhRegEvento = DataHoraSefaz();
    const std::string procEvento =
        "<procEventoNFe xmlns=\"" + std::string(kNsNFe) + "\" versao=\"1.00\">" + r.Xml +
        "<retEvento versao=\"1.00\"><infEvento>" + Tag("tpAmb", TextoFilhoXml(inf, {"tpAmb"})) +
        Tag("verAplic", kVerAplic) + Tag("cOrgao", TextoFilhoXml(inf, {"cOrgao"})) + Tag("cStat", "135") +
        Tag("xMotivo", "Evento registrado e vinculado a NF-e") + Tag("chNFe", chave) +
        Tag("tpEvento", TextoFilhoXml(inf, {"tpEvento"})) +
        Tag("xEvento", TextoFilhoXml(inf, {"detEvento", "descEvento"})) +
        Tag("nSeqEvento", TextoFilhoXml(inf, {"nSeqEvento"})) + Tag("CNPJDest", "99999999000191") +
        Tag("emailDest", "destinatario@teste.com.br") + Tag("dhRegEvento", dhRegEvento) + Tag("nProt", nProt) +
        "</infEvento></retEvento></procEventoNFe>";
    return Json({{"cStat", "135"}, {"xMotivo", "Evento registrado e vinculado a NF-e"}, {"chNFe", chave},
                 {"nProt", nProt}, {"dhRetorno", dhRegEvento}, {"XmlCompactado", Base64(Gzip(procEvento))}});
  }
  if (r.Caminho == "NFe/Inutiliza") {
    auto campo = [&](const char* nome) { return r.Campos[nome]; };
    // The parts are joined without padding: ano 26, CNPJ 12345678000190, serie 1 and numbers 10 to
    // 12 give ID26123456780001905511012. A field missing from the body counts as empty.
    return Json({{"ID", "ID" + campo("ano") + campo("CNPJ") + "55" + campo("serie") + campo("nNFIni") + campo("nNFFin")},
                 {"cStat", "102"},
                 {"xMotivo", "Inutilização de número homologado"},
                 {"dhRetorno", DataHoraSefaz()},
                 {"nProt", NovoProtocolo()}});
  }
  r.Violacoes.push_back(r.Caminho == "Zandor/Consulta_Status" ? "caminho que o sistema nunca chama"
                                                               : "caminho desconhecido");
  // Any status other than 200 also makes Atende send the text as text/plain.
  status = 404;
  return "Not Found";
}

}  // namespace tezmo::fakes
