#pragma once
// Following the ERP's request through the server, and what it left behind:
// the work row's states as they change, the return line for the ERP, the
// authorised nfeProc and the DANFE PDF in qzevnotas (copied to files), and
// the mail the SMTP stand-in took.

#include <cstdint>
#include <filesystem>

class TConexao;

namespace demo {

// Shows each change of the inbox row and of its work row until the work row
// reaches `situacaoFinal` (true) or `segundos` pass (false).
bool EsperaSituacao(TConexao& banco, std::int64_t idEnvio, int situacaoFinal, int segundos);

// Shows the work row of the request as the server's intake wrote it: kind,
// key, version, issuer, recipients and the built NF-e. False when there is
// none.
bool MostraLinhaTrabalho(TConexao& banco, std::int64_t idEnvio);

// Shows the results; the documents go to `pastaSaida`, the mail is read
// from `pastaSmtp` (the stand-in's N.json files). True when everything the
// road should leave is there.
bool MostraResultado(TConexao& banco, std::int64_t idEnvio, const std::filesystem::path& pastaSaida,
                     const std::filesystem::path& pastaSmtp);

}  // namespace demo
