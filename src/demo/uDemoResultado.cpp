/*
 * Follows one request through the database and shows what became of it. EsperaSituacao polls the
 * inbox and work rows until the wanted state or a time limit, MostraLinhaTrabalho prints the work
 * row, and MostraResultado goes from the work row to the document key and company, and from these
 * to the return lines, the stored document and the mail. The database is only read here; the files
 * written are the XML and PDF copies. Each public function prints its findings and answers with a
 * bool, which the program turns into its exit status.
 */
#include "demo/uDemoResultado.h"

#include <chrono>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>
#include <vector>

#include "demo/uDemoBanco.h"
#include "foundation/dados/uDadosConexao.h"

namespace fs = std::filesystem;

namespace demo {

namespace {

TParams Id(std::int64_t idEnvio) {
  TParams p;
  p.Add("ID").SetAsInteger(idEnvio);
  return p;
}

// The first row `sql` reads for the request (its :ID); without one the demo
// says the request has no work row.
std::optional<std::vector<TValor>> LinhaDoEnvio(TConexao& banco, const std::string& sql, std::int64_t idEnvio) {
  // Where a query can give several rows, only the first one counts; callers pick the columns by
  // position, so their indexes must follow the order of the select list.
  const TResultado r = banco.Consulta(sql, Id(idEnvio));
  if (r.linhas.empty()) {
    std::cout << "demo: no work row for ID_ENVIO " << idEnvio << "\n";
    return std::nullopt;
  }
  return r.linhas.front();
}

struct TLinhaTrabalho {
  std::string Sequencia, Situacao, Codigo, Texto;
  // Comparing all four fields lets EsperaSituacao report a change in any of them, such as a new
  // status text under the same SITUACAO.
  bool operator==(const TLinhaTrabalho&) const = default;
};

// Says nothing when there is no row, unlike LinhaDoEnvio, because it is called in a polling loop
// where the row may not exist yet; `linha` is then left untouched. Of several rows the lowest
// SEQUENCIA is taken.
bool LeLinhaTrabalho(TConexao& banco, std::int64_t idEnvio, TLinhaTrabalho& linha) {
  const TResultado r = banco.Consulta(
      "select SEQUENCIA, SITUACAO, CODIGO_STATUS, DESCR_STATUS from QZEV_REQANDAMENTO"
      " where ID_ENVIO = :ID order by SEQUENCIA",
      Id(idEnvio));
  if (r.linhas.empty()) return false;
  const auto& l = r.linhas.front();
  linha = {l[0].AsString(), l[1].AsString(), l[2].AsString(), l[3].AsString()};
  return true;
}

void Grava(const fs::path& arquivo, const std::string& dados) { std::ofstream(arquivo, std::ios::binary) << dados; }

// Finds the first element opened by exactly this tag, so one with attributes is not matched. In
// "<cStat>100</cStat>" the opening tag has 7 characters and the closing one starts at 10, which
// leaves 10 - 0 - 7 = 3 characters, "100". A missing element and an empty one both give "".
std::string Elemento(const std::string& xml, const std::string& nome) {
  const std::string abre = "<" + nome + ">";
  const auto inicio = xml.find(abre);
  if (inicio == std::string::npos) return "";
  const auto fim = xml.find("</" + nome + ">", inicio);
  return fim == std::string::npos ? "" : xml.substr(inicio + abre.size(), fim - inicio - abre.size());
}

// The rows are chosen by company and not by request, so lines from earlier requests of the same
// company are listed too, and any one of them is enough for true.
bool MostraSaida(TConexao& banco, const std::string& empresa) {
  TParams p;
  p.Add("EMPRESA").SetAsString(empresa);
  const TResultado r =
      banco.Consulta("select DOCUMENTDATA, STATUS, KIND from qzevsaida where ID_EMPRESA = :EMPRESA order by KIND", p);
  std::cout << "demo: return line(s) for the ERP in qzevsaida (ID_EMPRESA " << empresa << "):\n";
  for (const auto& l : r.linhas)
    std::cout << "  [KIND " << l[2].AsString() << ", STATUS " << l[1].AsString() << "] " << l[0].AsString() << "\n";
  if (r.linhas.empty()) std::cout << "  (none)\n";
  return !r.linhas.empty();
}

// The company's stored document of the key, as qzevnotas holds it.
struct TNotaArmazenada {
  // Tells a missing row from a row whose columns are empty.
  bool Existe = false;
  std::string Xml, Pdf, IdNfCapa, Numero, Serie;
};

TNotaArmazenada LeNota(TConexao& banco, const std::string& chave) {
  TParams p;
  p.Add("CHAVE").SetAsString(chave);
  const TResultado r = banco.Consulta(
      "select XML, danfe_nfe, ID_NFCAPA, NRO_DOCUMENTO, SERIE_DOCUMENTO from qzevnotas where CHAVE_NFE = :CHAVE", p);
  if (r.linhas.empty()) return {};
  const auto& l = r.linhas.front();
  // The values fill the struct by position: Existe first, then the fields in the order of the
  // select list. Changing either order means changing the other.
  return {true, l[0].AsString(), l[1].AsString(), l[2].AsString(), l[3].AsString(), l[4].AsString()};
}

// Shows the stored document and copies its XML and PDF to files; true when
// it is an authorised nfeProc with its DANFE.
bool MostraNota(const TNotaArmazenada& nota, const std::string& chave, const fs::path& pastaSaida) {
  if (!nota.Existe) {
    std::cout << "demo: qzevnotas holds no document with key " << chave << "\n";
    return false;
  }
  fs::create_directories(pastaSaida);
  std::cout << "demo: qzevnotas: NF-e " << nota.Numero << " series " << nota.Serie << " (ID_NFCAPA " << nota.IdNfCapa
            << "), key " << chave << "\n";
  // The root is searched without its closing ">" because nfeProc carries attributes. Elemento
  // returns the first cStat in the text, and 100 is the code for an authorised NF-e.
  const bool autorizada = nota.Xml.find("<nfeProc") != std::string::npos && Elemento(nota.Xml, "cStat") == "100";
  const fs::path arquivoXml = pastaSaida / (chave + "-procNFe.xml");
  // Written even when the document is not authorised, so that its content can be looked at; only
  // the returned value tells the difference.
  Grava(arquivoXml, nota.Xml);
  std::cout << "demo:   XML: " << (autorizada ? "nfeProc with protNFe cStat 100" : "NOT an authorised nfeProc")
            << ", protocol " << Elemento(nota.Xml, "nProt") << ", " << nota.Xml.size() << " bytes -> "
            << arquivoXml.string() << "\n";
  if (nota.Pdf.empty()) {
    std::cout << "demo:   danfe_nfe: empty (no DANFE stored)\n";
    return false;
  }
  const fs::path arquivoPdf = pastaSaida / (chave + "-danfe.pdf");
  Grava(arquivoPdf, nota.Pdf);
  // Searching backwards from position 0 can match only at the very start, so this is a "starts
  // with" test that does not scan the whole PDF.
  const bool pdf = nota.Pdf.rfind("%PDF-", 0) == 0;
  std::cout << "demo:   danfe_nfe: " << (pdf ? "PDF" : "NOT a PDF") << ", " << nota.Pdf.size() << " bytes -> "
            << arquivoPdf.string() << "\n";
  return autorizada && pdf;
}

bool MostraEmail(const fs::path& pastaSmtp, const TNotaArmazenada& nota) {
  bool chegou = false;
  // Mails are expected as 1.json, 2.json and so on, and the first missing number ends the loop:
  // with 1 and 3 present, only 1 is shown.
  for (int numero = 1; fs::exists(pastaSmtp / (std::to_string(numero) + ".json")); ++numero) {
    chegou = true;
    // A file that is not valid JSON, a missing key or an attachment that cannot be read throws,
    // which ends the whole step instead of returning false.
    const auto j = nlohmann::json::parse(LeTexto(pastaSmtp / (std::to_string(numero) + ".json")));
    std::cout << "demo: mail " << numero << " taken by the SMTP stand-in:\n"
              << "  From: " << j.at("remetente").get<std::string>() << "\n"
              << "  To: " << j.at("destinatarios").get<std::string>() << "\n"
              << "  Subject: " << j.at("assunto").get<std::string>() << "\n";
    for (const auto& anexo : j.at("anexos")) {
      const std::string conteudo = LeTexto(anexo.at("arquivo").get<std::string>());
      std::cout << "  attachment " << anexo.at("nome").get<std::string>() << " (" << anexo.at("tipo").get<std::string>()
                << ", " << conteudo.size() << " bytes)"
                << (conteudo == nota.Xml   ? ": the stored nfeProc, byte for byte"
                    : conteudo == nota.Pdf ? ": the stored DANFE, byte for byte"
                                           : "")
                << "\n";
    }
  }
  if (!chegou) std::cout << "demo: the SMTP stand-in took no mail\n";
  return chegou;
}

}  // namespace

bool EsperaSituacao(TConexao& banco, std::int64_t idEnvio, int situacaoFinal, int segundos) {
  // The steady clock keeps the limit right even if the system time is changed during the wait.
  // With 0 seconds the loop body normally never runs and the answer is false.
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(segundos);
  std::string status;
  TLinhaTrabalho anterior;
  bool temLinha = false;
  while (std::chrono::steady_clock::now() < limite) {
    const TResultado entrada = banco.Consulta("select STATUS from qzeventrada where ID_ENVIO = :ID", Id(idEnvio));
    const std::string agora = entrada.linhas.empty() ? "" : entrada.linhas.front().front().AsString();
    // `status` starts empty and a missing inbox row also reads as empty, so nothing is printed
    // until there is a status to show.
    if (agora != status) {
      status = agora;
      std::cout << "demo: qzeventrada ID_ENVIO " << idEnvio << ": STATUS " << status
                << (status == "7" ? " (taken by the server)" : "") << "\n";
    }
    TLinhaTrabalho linha;
    // temLinha makes the first row count as a change even if all its fields are empty and so equal
    // to the initial `anterior`. The final state is tested inside this branch without loss, since
    // reaching it is itself a change or the first sight of the row.
    if (LeLinhaTrabalho(banco, idEnvio, linha) && (!temLinha || !(linha == anterior))) {
      temLinha = true;
      anterior = linha;
      std::cout << "demo: work row SEQUENCIA " << linha.Sequencia << ": SITUACAO " << linha.Situacao
                << ", CODIGO_STATUS " << linha.Codigo << " - " << linha.Texto << "\n";
      if (linha.Situacao == std::to_string(situacaoFinal)) return true;
    }
    // Four looks per second at most, so a state that lasts less than the pause may go by unseen;
    // only the final one has to remain in the row.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  std::cout << "demo: the work row did not reach SITUACAO " << situacaoFinal << " within " << segundos << " s\n";
  return false;
}

bool MostraLinhaTrabalho(TConexao& banco, std::int64_t idEnvio) {
  const auto linha = LinhaDoEnvio(banco,
                                  "select SEQUENCIA, TIPO_KIND, CHAVE_NFE, VERSAO, EMITENTE, EMAIL_ENVIO, XML_ORIGINAL,"
                                  " SITUACAO from QZEV_REQANDAMENTO where ID_ENVIO = :ID",
                                  idEnvio);
  if (!linha) return false;
  const auto& l = *linha;
  const std::string xml = l[6].AsString();
  // Only the first tag of the XML is printed. Without any ">" find returns npos, and adding 1
  // wraps it to 0, so the excerpt is empty rather than the full text.
  std::cout << "demo: work row SEQUENCIA " << l[0].AsString() << " (SITUACAO " << l[7].AsString() << "): TIPO_KIND "
            << l[1].AsString() << ", CHAVE_NFE " << l[2].AsString() << ", VERSAO " << l[3].AsString() << ", EMITENTE "
            << l[4].AsString() << ", EMAIL_ENVIO " << l[5].AsString() << "\n"
            << "demo:   XML_ORIGINAL: the NF-e built from the TXT, " << xml.size()
            << " bytes: " << xml.substr(0, xml.find('>') + 1) << "...\n";
  return true;
}

bool MostraResultado(TConexao& banco, std::int64_t idEnvio, const fs::path& pastaSaida, const fs::path& pastaSmtp) {
  // The join is needed because the key comes from the work row, while ID_EMPRESA, which the return
  // lines are searched by, is read through the inbox row.
  const auto linha = LinhaDoEnvio(banco,
                                  "select CHAVE_NFE, ID_EMPRESA from QZEV_REQANDAMENTO R join qzeventrada E"
                                  " on E.ID_ENVIO = R.ID_ENVIO where R.ID_ENVIO = :ID",
                                  idEnvio);
  if (!linha) return false;
  const std::string chave = (*linha)[0].AsString();
  // Each result is kept in its own variable and combined only at the end: calling the functions
  // inside the && would skip the later reports after the first failure.
  const bool saida = MostraSaida(banco, (*linha)[1].AsString());
  // Read before the mail is shown, because MostraEmail compares every attachment with the stored
  // XML and PDF.
  const TNotaArmazenada nota = LeNota(banco, chave);
  const bool email = MostraEmail(pastaSmtp, nota);
  const bool documentos = MostraNota(nota, chave, pastaSaida);
  return saida && email && documentos;
}

}  // namespace demo
