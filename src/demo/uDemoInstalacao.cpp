/*
 * Fills the configuration database with what the server needs to process one sample request.
 * InstalaDemo reads the request text once and takes the issuer from it; that issuer then decides
 * the company row, the state whose endpoints are set and the company named in the inbox row. The
 * functions share no state beyond the database connection, the connection file and the two id
 * constants below. The program folder must already be set and the base schema present, as
 * TBancoDemo and PreparaBanco leave them.
 */
#include "demo/uDemoInstalacao.h"

#include <iostream>
#include <stdexcept>
#include <vector>

#include "demo/uDemoBanco.h"
#include "foundation/config/uSenhaProtegida.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/dados/uDadosConexao.h"
#include "foundation/requisicao/uSituacaoEntrada.h"
#include "foundation/texto/uDataHora.h"
#include "foundation/texto/uIniFile.h"
#include "foundation/texto/uPastaPrograma.h"
#include "foundation/txt/uTxtFramework.h"
#include "foundation/xml/uVorquelCertificado.h"
#include "server/mensagens/uMensagem.h"

namespace fs = std::filesystem;

namespace demo {

namespace {

// Together with the CNPJ these two ids identify the company in its row, in the place its password
// is protected for and in the inbox row's ID_EMPRESA, so all three must go on using the same
// values.
constexpr const char* kIdServer = "1";
constexpr const char* kIdInstancia = "1";
constexpr int kHomologacao = 2;

// The issuer as the request names it: record 2100 (ide: cUF first) and
// record 2200 (emit: CNPJ, xNome).
struct TEmitente {
  std::string Cnpj, Nome;
  int CodigoUf = 0;
};

// Fields are counted from 1 and the record number is field 1: a line "2100;35;..." gives CodigoUf
// 35. Should a record occur twice, the last one wins. A state code that is not a number makes
// std::stoi throw, while an empty name is accepted, since only the CNPJ and the state are checked
// at the end.
TEmitente EmitenteDaRequisicao(const std::string& texto) {
  TEmitente emitente;
  for (const std::string& linha : SeparaLinhas(texto)) {
    const std::string registro = SeparaCampos(linha, 1, ';');
    if (registro == "2100") emitente.CodigoUf = std::stoi(SeparaCampos(linha, 2, ';'));
    if (registro == "2200") {
      emitente.Cnpj = SeparaCampos(linha, 2, ';');
      emitente.Nome = SeparaCampos(linha, 3, ';');
    }
  }
  if (emitente.Cnpj.empty() || emitente.CodigoUf == 0)
    throw std::runtime_error("the request names no issuer (records 2100 and 2200)");
  return emitente;
}

// Text editors and shell commands usually end a file with a line break, which would otherwise
// count as part of the password. "abc\r\n" becomes "abc"; spaces are kept, as they may belong to
// it.
std::string SemFimDeLinha(std::string texto) {
  while (!texto.empty() && (texto.back() == '\n' || texto.back() == '\r')) texto.pop_back();
  return texto;
}

void InsereEmpresa(TConexao& banco, const TEmitente& emitente, const TInstalacaoDemo& dados) {
  const std::string pfx = LeTexto(dados.Pfx);
  const std::string senha = SemFimDeLinha(LeTexto(dados.ArquivoSenha));
  // Opening the certificate before the insert proves that the password fits the file, so a wrong
  // pair stops the installation before any row is written.
  const auto carregado = Certificado(pfx, senha);
  if (!carregado.sucesso) throw std::runtime_error("the demo certificate does not open: " + carregado.xMotivo);
  const std::shared_ptr<TCertificado>& certificado = carregado.valor;

  TParams p;
  p.Add("CNPJ").SetAsString(emitente.Cnpj);
  p.Add("S").SetAsString(kIdServer);
  p.Add("I").SetAsString(kIdInstancia);
  p.Add("NOME").SetAsString(emitente.Nome);
  p.Add("UF").SetAsInteger(emitente.CodigoUf);
  p.Add("AMB").SetAsInteger(kHomologacao);
  p.Add("CERTIF").SetAsBlob(pfx);
  // The protection is tied to the column and to the same CNPJ, server and instance that this row
  // stores, so those values cannot be changed in the row alone.
  p.Add("SENHA").SetAsString(ProtegeSenha(senha, LugarSenhaEmpresa(kColunaSenhaCertificado, emitente.Cnpj, kIdServer, kIdInstancia)));
  p.Add("PORTA").SetAsInteger(dados.PortaSmtp);
  banco.Executa(
      "insert into QZEV_EMPRESAS (CNPJ, ID_SERVER, ID_INSTANCIA, DES_EMPRESA, COD_UF, AMBIENTE_DFE, CERTIF,"
      " PASSWD_CERTIFICADO, ENVIA_EMAIL, SERVIDOR_EMAIL, PORTA_EMAIL, USUARIO_EMAIL, UTILIZA_SSL_EMAIL,"
      " UTILIZA_OFFICE_365, ENVIA_DANFE)"
      " values (:CNPJ, :S, :I, :NOME, :UF, :AMB, :CERTIF, :SENHA, 'S', '127.0.0.1', :PORTA,"
      " 'nfe@emitente.demo', 'N', 'N', 'S')",
      p);
  std::cout << "demo: company " << FormataEmissor(emitente.Cnpj, kIdServer, kIdInstancia) << " \"" << emitente.Nome
            << "\", state " << emitente.CodigoUf << ", homologation\n"
            << "demo:   certificate " << certificado->SubjectName() << ", issued by " << certificado->IssuerName()
            << ", valid " << FormatDateTime("dd/mm/yyyy", certificado->ValidFromDate()) << " to "
            << FormatDateTime("dd/mm/yyyy", certificado->ValidToDate()) << "\n"
            << "demo:   CERTIF holds the " << pfx.size()
            << " bytes of the PKCS#12; PASSWD_CERTIFICADO its password protected (enc:..., key file "
            << ArquivoChaveSenha() << ")\n"
            << "demo:   e-mail account nfe@emitente.demo on the SMTP stand-in 127.0.0.1:" << dados.PortaSmtp
            << " (no TLS, no login)\n";
}

// One endpoint column of QZEV_WEBSERVICE and the stand-in's path for it.
struct TServicoDemo {
  const char* coluna;
  const char* conjunto;
  const char* sufixo;
};
constexpr TServicoDemo kServicos[] = {
    {"NFEAUTORIZACAO", "aut", "NFeAutorizacao4"},
    {"NFERETAUTORIZACAO", "aut", "NFeRetAutorizacao4"},
    {"NFECONSULTAPROTOCOLO", "aut", "NFeConsultaProtocolo4"},
    {"RECEPCAOEVENTO", "evt", "NFeRecepcaoEvento4"},
    {"NFEINUTILIZACAO", "aut", "NFeInutilizacao4"},
    {"NFEDISTRIBUICAODFE", "dfe", "NFeDistribuicaoDFe"},
};

// Set 1 serves the state; set 2 stands for its contingency (SVC).
void InsereEnderecos(TConexao& banco, int codigoUf, int porta) {
  const std::string base = "https://127.0.0.1:" + std::to_string(porta) + "/";
  for (int conjunto = 1; conjunto <= 2; ++conjunto) {
    std::string colunas = "COD_WEBSERVICE, DES_WEBSERVICE, TIPO_AUTORIZADOR";
    std::string valores = ":COD, :DES, :TIPO";
    TParams p;
    p.Add("COD").SetAsInteger(conjunto);
    p.Add("DES").SetAsString(conjunto == 1 ? "SEFAZ stand-in (demo)" : "SVC stand-in (demo)");
    p.Add("TIPO").SetAsInteger(conjunto == 1 ? 0 : 6);
    for (const TServicoDemo& s : kServicos) {
      for (const std::string ambiente : {"PRO", "HOM"}) {
        const std::string coluna = ambiente + "_" + s.coluna;
        const std::string caminho =
            (ambiente == "PRO" ? "pro/" : "hom/") + std::string(conjunto == 1 ? s.conjunto : "svc") + "/" + s.sufixo;
        // Both lists must grow in step, as values are matched to columns by position. Six services
        // in two environments add 24 columns to the first three, 27 in all, but only 15
        // parameters, because the version is a literal.
        colunas += ", " + coluna + ", " + coluna + "_VER";
        valores += ", :" + coluna + ", '4.00'";
        p.Add(coluna).SetAsString(base + caminho);
      }
    }
    banco.Executa("insert into QZEV_WEBSERVICE (" + colunas + ") values (" + valores + ")", p);
  }
  TParams uf;
  uf.Add("UF").SetAsInteger(codigoUf);
  // The states are rows of the base schema; their sets are installation data.
  const std::int64_t linhas = banco.Executa(
      "update QZEV_ESTADOS set WS_AUTORIZACAO = 1, WS_EVENTOS = 1, WS_EPEC = 1, WS_SVC = 2, WS_EVENTO_UF = 1"
      " where COD_UF = :UF",
      uf);
  // An update that matches no row is not an SQL error, so the count is the only sign that the
  // state is unknown.
  if (linhas != 1) throw std::runtime_error("state " + std::to_string(codigoUf) + " is not in QZEV_ESTADOS");
  std::cout << "demo: state " << codigoUf << " served by web-service set 1 (QZEV_ESTADOS/QZEV_WEBSERVICE): " << base
            << "hom/aut/NFeAutorizacao4 and the other services on the SEFAZ stand-in\n";
}

// The stand-in's certificate is issued by the demo's authority, which is no
// system authority: the connection file names it as the extra bundle.
void GravaAutoridade(const fs::path& autoridade) {
  // Stored as an absolute path so that it does not depend on the working directory of the program
  // that reads it.
  TIniFile(PastaPrograma() + kArquivoConexao).WriteString("CONFIG", "PATH_CA", fs::absolute(autoridade).string());
  std::cout << "demo: connection file: PATH_CA=" << fs::absolute(autoridade).string()
            << " (the demo CA, which issued the stand-in's TLS certificate)\n";
}

std::int64_t InsereRequisicao(TConexao& banco, const TEmitente& emitente, const std::string& texto,
                              const fs::path& arquivo) {
  TParams p;
  p.Add("ARQUIVO").SetAsMemo(texto);
  p.Add("EMPRESA").SetAsString(FormataEmissor(emitente.Cnpj, kIdServer, kIdInstancia));
  p.Add("STATUS").SetAsInteger(Numero(TSituacaoEntrada::Nova));
  banco.Executa("insert into qzeventrada (KIND, ARQUIVO, STATUS, ID_EMPRESA) values (0, :ARQUIVO, :STATUS, :EMPRESA)",
                p);
  // The insert gives no ID_ENVIO, so the database assigns it and the highest one is read back.
  // This is the new row only while nobody else inserts requests, which holds because the demo
  // installs before the server starts.
  const std::int64_t id = banco.Consulta("select max(ID_ENVIO) from qzeventrada").linhas.at(0).at(0).AsInteger();
  std::cout << "demo: ERP emission request " << arquivo.string() << " (TXT layout 4.00, " << SeparaLinhas(texto).size()
            << " records) in qzeventrada: ID_ENVIO " << id << ", STATUS 0\n";
  return id;
}

}  // namespace

// The request goes in last, so an exception in an earlier step leaves nothing in the inbox for a
// company that is only half installed.
std::int64_t InstalaDemo(TConexao& banco, const TInstalacaoDemo& dados) {
  const std::string texto = LeTexto(dados.Requisicao);
  const TEmitente emitente = EmitenteDaRequisicao(texto);
  InsereEmpresa(banco, emitente, dados);
  InsereEnderecos(banco, emitente.CodigoUf, dados.PortaSefaz);
  GravaAutoridade(dados.Autoridade);
  return InsereRequisicao(banco, emitente, texto, dados.Requisicao);
}

}  // namespace demo
