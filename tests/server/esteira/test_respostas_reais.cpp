// Answers real SEFAZ servers gave (the shared folder's sefaz-answers, read
// from there at test time), each replayed by the SEFAZ stand-in to the road
// of the system that calls its service, served by the running server: a
// whole envelope as it was found, an inner element in the envelope of the
// service the road called. Each ends as a user expects: stored, refused with
// SEFAZ's code, waiting, or settled by the key's consultation; one line to
// the ERP per request that answers it, none while it waits.
//
// The answers name other keys, events and ranges than the ones sent; the
// road takes only an answer that names what it sent (an answer to another
// request is settled by consultation), so the stand-in puts the request's
// key, digest, receipt, event and range into each answer
// (TRoteiroSefaz::NoPedido): what is read is otherwise the real answer,
// its codes, texts, protocols and dates.
//
// Not here: the status and cadastro answers (no road of the system calls
// those services), the answers of retired services (the addressee
// consultation; the download, whose one answer, unreadable as found, is
// given to the distribution as an unreadable answer) and the layout 1.07
// status answer. The 1.07 consultation answer is given to a consultation,
// where it must not pass for a current one.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "AplicacaoQtTeste.h"
#include "EstradaEnvioTeste.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"
#include "foundation/texto/uPexoCodigos.h"
#include "server/dfe/uPexoMonitorDF.h"
#include "server/esteira/uPexoMenu.h"

using namespace tezmo::test;
using tezmo::fakes::TFalhaFake;
using tezmo::fakes::TGrupoSefaz;
using tezmo::fakes::TRoteiroSefaz;

namespace {

std::string PastaRespostas() { return PastaFontes() + "/../shared/sefaz-answers"; }

// The road an answer is given to.
enum class TEstrada {
  Autorizacao400,     // an NF-e 4.00 sent synchronously
  Autorizacao310,     // an NF-e 3.10
  Recibo400,          // an NF-e 4.00 whose lot goes asynchronously (776), then its receipt
  Recibo310,
  ConsultaAposPerda,  // an NF-e whose authorisation answer was lost, then the key's consultation
  Consulta,           // the ERP's consultation of a key
  Carta310,           // a correction letter to the 3.10-generation event service ("1.00")
  Cancelamento310,
  Cancelamento400,
  Inutilizacao400,
  Inutilizacao310,
  Distribuicao,       // the company's DF-e distribution pass
};

struct TCasoReal {
  const char* arquivo;
  TEstrada estrada;
  // What the user sees at the end: the work row's state and code (the
  // distribution: its result's code), the ERP's line ("" none; otherwise
  // the code it carries) and, when given, a text the stored document (or
  // the register) holds.
  int situacao;
  const char* codigo;
  const char* linha;
  const char* consultaGuardado;  // the query of where it is kept
  const char* guardado;
  // The first answer cannot be read: the row waited (9013, no line) before
  // the next attempt settled it.
  bool esperouAntes = false;
};

const TCasoReal kCasos[] = {
    // Authorisation: protNFe 100 stored with SEFAZ's protocol; a lot
    // refused (215) answered with SEFAZ's code.
    {"retEnviNFe-100-1.xml", TEstrada::Autorizacao400, 9, "100", "100", "select XML from qzevnotas",
     "<nProt>143210000624926</nProt>"},
    {"retEnviNFe-215-1.xml", TEstrada::Autorizacao310, 9, "215", "215", "select count(*) from qzevnotas", "0"},
    // Receipt: 104 with protNFe 100 (SP 3.10 with the header; BA 4.00, its
    // xsi and xsd declarations and infProt's own xmlns) stored; protNFe 685
    // refused.
    {"retConsReciNFe-100-1.xml", TEstrada::Recibo310, 9, "100", "100", "select XML from qzevnotas",
     "<nProt>135170001136476</nProt>"},
    {"retConsReciNFe-100-2.xml", TEstrada::Recibo400, 9, "100", "100", "select XML from qzevnotas",
     "<nProt>129180610150246</nProt>"},
    {"retConsReciNFe-685-1.xml", TEstrada::Recibo310, 9, "685", "685", "select count(*) from qzevnotas", "0"},
    // A receipt's query refused (215, PE's element order; SP's empty nRec)
    // says nothing of the NF-e in the lot: the row waited, then the key's
    // situation showed it authorised, stored and answered once.
    {"retConsReciNFe-215-1.xml", TEstrada::Recibo310, 9, "100", "100", "select count(*) from qzevnotas", "1", true},
    {"retConsReciNFe-215-2.xml", TEstrada::Recibo400, 9, "100", "100", "select count(*) from qzevnotas", "1", true},
    // Consultation (answered in the row, no line): authorised, with four
    // events of other documents that are no cancellation; cancelled.
    {"retConsSitNFe-100-1.xml", TEstrada::Consulta, 9, "100", "",
     "select XML_RETORNO from QZEV_REQANDAMENTO where TIPO_KIND = 'CONSULTA'", "<nProt>113222151253174</nProt>"},
    {"retConsSitNFe-101-1.xml", TEstrada::Consulta, 9, "101", "",
     "select XML_RETORNO from QZEV_REQANDAMENTO where TIPO_KIND = 'CONSULTA'", "<cStat>101</cStat>"},
    // Layout 1.07, its code inside infProt and no protNFe: not an answer of
    // the layout asked, so no code is taken from it; the consultation ends
    // saying its answer could not be read.
    {"retConsSitNFe-100-2.xml", TEstrada::Consulta, 3, "9012", "",
     "select DESCR_STATUS from QZEV_REQANDAMENTO where TIPO_KIND = 'CONSULTA'", "sem cStat"},
    // Unreadable as found: the emission keeps waiting for what SEFAZ did,
    // and is settled by the next consultation, never refused.
    {"retConsSitNFe-302-1.xml", TEstrada::ConsultaAposPerda, 9, "100", "100", "select count(*) from qzevnotas",
     "1", true},
    // Events: a correction letter registered (135) and stored with the
    // NF-e, a cancellation out of time (155) kept in the row only, a
    // cancellation refused (493); the lot whose namespaces the poster
    // stripped cannot be read: the row waited, then the key's situation
    // showed the event registered.
    {"retEnvEvento-135-1.xml", TEstrada::Carta310, 9, "135", "135", "select XML_EVENTO from qzevnotas",
     "<nProt>135170002269169</nProt>"},
    {"retEnvEvento-155-1.xml", TEstrada::Cancelamento310, 9, "155", "155",
     "select XML_RETORNO from QZEV_REQANDAMENTO where TIPO_KIND = 'EVENTO'", "<cStat>155</cStat>"},
    {"retEnvEvento-493-1.xml", TEstrada::Cancelamento400, 9, "493", "493", "select count(*) from qzevnotas where XML_CANC is not null and XML_CANC <> ''", "0"},
    {"retEnvEvento-450-1.xml", TEstrada::Cancelamento310, 9, "135", "135", "select XML_CANC from qzevnotas",
     "<procEventoNFe", true},
    // Voiding: homologated (102, GO's env: envelope with its empty header)
    // with SEFAZ's protocol; refused with SEFAZ's code.
    {"retInutNFe-102-1.xml", TEstrada::Inutilizacao400, 9, "102", "102",
     "select XML_RETORNO from QZEV_REQANDAMENTO where TIPO_KIND = 'INUTILIZACAO'", "<nProt>152250025831513</nProt>"},
    {"retInutNFe-256-1.xml", TEstrada::Inutilizacao310, 9, "256", "256", nullptr, nullptr},
    {"retInutNFe-239-1.xml", TEstrada::Inutilizacao310, 9, "239", "239", nullptr, nullptr},
    // Distribution: the six summaries of a 138 registered up to its ultNSU
    // (the next answer, the stand-in's own 137, says no more wait);
    // refusals leave the last NSU as it was, and so does an unreadable
    // answer.
    {"retDistDFeInt-138-1.xml", TEstrada::Distribuicao, -1, "137", "", "select ULTIMO_NSU from QZEV_EMPRESAS",
     "6811"},
    {"retDistDFeInt-640-1.xml", TEstrada::Distribuicao, -1, "640", "", "select ULTIMO_NSU from QZEV_EMPRESAS", "7"},
    {"retDistDFeInt-653-1.xml", TEstrada::Distribuicao, -1, "653", "", "select ULTIMO_NSU from QZEV_EMPRESAS", "7"},
    {"retDownloadNFe-109-1.xml", TEstrada::Distribuicao, -1, "9021", "", "select ULTIMO_NSU from QZEV_EMPRESAS", "7"},
};

bool EnvelopeInteiro(const std::string& texto) { return texto.find("Envelope") != std::string::npos; }

// An inner element as the service's result holds it: the declaration a
// library saved it with left out.
std::string ElementoInterno(const std::string& texto) {
  const std::size_t inicio = texto.find('<', texto.rfind("?>") == std::string::npos ? 0 : texto.rfind("?>"));
  return texto.substr(inicio);
}

TGrupoSefaz GrupoDaEstrada(TEstrada estrada) {
  switch (estrada) {
    case TEstrada::Autorizacao400:
    case TEstrada::Autorizacao310: return TGrupoSefaz::Autorizacao;
    case TEstrada::Recibo400:
    case TEstrada::Recibo310: return TGrupoSefaz::RetAutorizacao;
    case TEstrada::ConsultaAposPerda:
    case TEstrada::Consulta: return TGrupoSefaz::Consulta;
    case TEstrada::Carta310:
    case TEstrada::Cancelamento310:
    case TEstrada::Cancelamento400: return TGrupoSefaz::Evento;
    case TEstrada::Inutilizacao400:
    case TEstrada::Inutilizacao310: return TGrupoSefaz::Inutilizacao;
    case TEstrada::Distribuicao: return TGrupoSefaz::Distribuicao;
  }
  return TGrupoSefaz::NaoChamado;
}

bool Versao310(TEstrada estrada) {
  return estrada == TEstrada::Autorizacao310 || estrada == TEstrada::Recibo310 ||
         estrada == TEstrada::Inutilizacao310;
}

std::string Evento(const std::string& tipo, const std::string& detalhe) {
  return "0000;4.00;EVENTO\n1000;1\n2000;4.00\n2100;ID" + tipo + kChave400 + "01;35;2;" + kCnpjEmpresa + ";" +
         kChave400 + ";2024-12-10T10:15:30-03:00;" + tipo + ";1;1.00\n" + detalhe + "\n";
}

class RespostasReais : public ::testing::TestWithParam<TCasoReal> {
 protected:
  TInstalacaoTeste& Banco() { return estrada.Instalacao(); }

  // One tick of the running server, `segundos` after the test's start on
  // the program's clock, once the stand-in has recorded every call.
  void Tique(int segundos) {
    TAgendadorTeste agendador;
    agendador.agora = inicio + segundos / 86400.0;
    TAmbienteServidor ambiente(TContextoPrograma::Atual());
    TPexoMenu menu(saida, agendador, ambiente);
    menu.FormShow({"/AUTO"});
    menu.Principal().tmProcessaRequisicaoTimer();
    for (int i = 0; i < 5000 && estrada.Sefaz().EmAtendimento() > 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  // The row of the request, the one of `tipoKind` inserted last.
  std::string Coluna(const std::string& tipoKind, const std::string& coluna) {
    return Banco().Valor("select " + coluna + " from QZEV_REQANDAMENTO where TIPO_KIND = :K order by SEQUENCIA desc",
                         {{"K", TValor::Texto(tipoKind)}});
  }

  // The NF-e of the events, authorised and stored by the emission road.
  void AutorizaNfe() {
    estrada.InsereEnvio(Nfe400(), 0);
    Tique(0);
    ASSERT_EQ(estrada.QuantidadeNotas(), 1);
  }

  void EventosEm(const std::string& versao) {
    const bool v400 = versao == "4.00";
    Banco().Executa("update QZEV_WEBSERVICE set HOM_RECEPCAOEVENTO = :URL, HOM_RECEPCAOEVENTO_VER = :VER",
                    {{"URL", TValor::Texto(estrada.Sefaz().Url("hom", v400 ? "evtuf" : "evt",
                                                               v400 ? "NFeRecepcaoEvento4" : "RecepcaoEvento"))},
                     {"VER", TValor::Texto(v400 ? "4.00" : "1.00")}});
  }

  const std::unique_ptr<QGuiApplication> aplicacao = AplicacaoOffscreen();  // the DANFE's
  TEstradaEnvio estrada;
  TSaidaEventosTeste saida;
  const TDateTime inicio = Now();
};

TEST_P(RespostasReais, EachRealAnswerEndsAsTheUserExpects) {
  const TCasoReal& caso = GetParam();
  const std::string texto = LeArquivo(PastaRespostas() + "/" + caso.arquivo);
  ASSERT_FALSE(texto.empty()) << caso.arquivo;
  TRoteiroSefaz replay;
  replay.NoPedido = true;
  if (EnvelopeInteiro(texto))
    replay.CorpoBruto = texto;
  else
    replay.Documento = ElementoInterno(texto);

  const bool v310 = Versao310(caso.estrada);
  const std::string cnpj = caso.estrada == TEstrada::Autorizacao310 || caso.estrada == TEstrada::Recibo310
                               ? kCnpj310
                               : kCnpjEmpresa;
  estrada.InsereEmpresa(cnpj);
  estrada.ConfiguraEnderecos(v310 ? "3.10" : "4.00");
  std::string tipoKind;
  switch (caso.estrada) {
    case TEstrada::Autorizacao400:
    case TEstrada::Autorizacao310:
    case TEstrada::Recibo400:
    case TEstrada::Recibo310:
    case TEstrada::ConsultaAposPerda: {
      tipoKind = "ENVIO";
      if (caso.estrada == TEstrada::Recibo400 || caso.estrada == TEstrada::Recibo310) {
        TRoteiroSefaz assincrono;
        assincrono.CStat = "776";
        estrada.Sefaz().Roteiriza(TGrupoSefaz::Autorizacao, assincrono);
      }
      if (caso.estrada == TEstrada::ConsultaAposPerda) {
        TRoteiroSefaz perda;
        perda.Falha = TFalhaFake::ResetAposProcessar;
        estrada.Sefaz().Roteiriza(TGrupoSefaz::Autorizacao, perda);
      } else {
        estrada.Sefaz().Roteiriza(GrupoDaEstrada(caso.estrada), replay);
      }
      if (v310)
        estrada.InsereEnvio(Nfe310(), 0, "3.10", kChave310, kCnpj310);
      else
        estrada.InsereEnvio(Nfe400(), 0);
      break;
    }
    case TEstrada::Consulta:
      tipoKind = "CONSULTA";
      estrada.Sefaz().Roteiriza(TGrupoSefaz::Consulta, replay);
      Banco().InsereEntrada(("0000;4.00;CONSULTA\n1000;" + std::string(kChave400) + ";1\n1100;2\n10501;ERP\n").c_str(),
                            std::string(kCnpjEmpresa) + "@1@1");
      break;
    case TEstrada::Carta310:
    case TEstrada::Cancelamento310:
    case TEstrada::Cancelamento400:
      tipoKind = "EVENTO";
      AutorizaNfe();
      EventosEm(caso.estrada == TEstrada::Cancelamento400 ? "4.00" : "1.00");
      estrada.Sefaz().Roteiriza(TGrupoSefaz::Evento, replay);
      Banco().InsereEntrada(
          (caso.estrada == TEstrada::Carta310
               ? Evento("110110", "3000;1.00;Carta de Correcao;Endereco de entrega corrigido")
               : Evento("110111", "3100;1.00;Cancelamento;135240000000001;Cancelamento por erro de digitacao"))
              .c_str(),
          std::string(kCnpjEmpresa) + "@1@1");
      break;
    case TEstrada::Inutilizacao400:
    case TEstrada::Inutilizacao310:
      tipoKind = "INUTILIZACAO";
      Banco().Executa("update QZEV_WEBSERVICE set HOM_NFEINUTILIZACAO = :U, HOM_NFEINUTILIZACAO_VER = :V",
                      {{"U", TValor::Texto(estrada.Sefaz().Url("hom", "aut", v310 ? "NfeInutilizacao2"
                                                                                   : "NFeInutilizacao4"))},
                       {"V", TValor::Texto(v310 ? "3.10" : "4.00")}});
      estrada.Sefaz().Roteiriza(TGrupoSefaz::Inutilizacao, replay);
      Banco().InsereEntrada(("0000;" + std::string(v310 ? "3.10" : "4.00") + ";INUTILIZACAO\n1000;ID3524" +
                             kCnpjEmpresa + "55001000000010000000012\n1100;2;INUTILIZAR;35;24;" + kCnpjEmpresa +
                             ";55;1;10;12;Falha no sistema de faturamento\n10501;ERP\n")
                                .c_str(),
                            std::string(kCnpjEmpresa) + "@1@1");
      break;
    case TEstrada::Distribuicao: {
      Banco().Executa(
          "insert into QZEV_WEBSERVICE (COD_WEBSERVICE, HOM_NFEDISTRIBUICAODFE, HOM_NFEDISTRIBUICAODFE_VER)"
          " values (9, :HOM, '1.01')",
          {{"HOM", TValor::Texto(estrada.Sefaz().Url("hom", "dfe", "NFeDistribuicaoDFe"))}});
      PastaTemporaria entrada;
      Banco().Executa(
          "update QZEV_EMPRESAS set AUT_DFE = 9, PATH_ENTRADA = :P, ULTIMO_NSU = 7, DFE_AUTOMATICO = 'N',"
          " AMBIENTE_DFE = 2",
          {{"P", TValor::Texto(entrada.Caminho())}});
      estrada.Sefaz().Roteiriza(TGrupoSefaz::Distribuicao, replay);
      TPexoMonitorDF monitor(
          {.baseConfiguracao = ConfiguracaoNFe->BancoSrv().Conexao(), .configuracao = ConfiguracaoDoPrograma()});
      const TResultadoOperacao passagem = monitor.ExecutaDFe("");
      EXPECT_EQ(passagem.cStat.Texto(), caso.codigo) << passagem.xMotivo;
      EXPECT_NE(Banco().Valor(caso.consultaGuardado).find(caso.guardado), std::string::npos)
          << Banco().Valor(caso.consultaGuardado);
      if (std::string(caso.arquivo) == "retDistDFeInt-138-1.xml") {
        EXPECT_EQ(Banco().Valor("select count(*) from QZEV_DESTDFE"), "6") << Banco().LogDoDia();
      }
      EXPECT_TRUE(estrada.Linhas().empty());
      return;
    }
  }

  const std::size_t linhasAntes = estrada.Linhas().size();  // the events' NF-e was answered first
  Tique(0);
  if (caso.esperouAntes || caso.estrada == TEstrada::ConsultaAposPerda) {
    EXPECT_EQ(Coluna(tipoKind, "SITUACAO"), "0");
    EXPECT_EQ(Coluna(tipoKind, "CODIGO_STATUS"), "9013") << Coluna(tipoKind, "DESCR_STATUS");
    EXPECT_EQ(estrada.Linhas().size(), linhasAntes);
  }
  if (caso.estrada == TEstrada::ConsultaAposPerda) {
    // The key's consultation answered unreadably: still waiting, no line.
    estrada.Sefaz().Roteiriza(TGrupoSefaz::Consulta, replay);
    Tique(3600);
    EXPECT_EQ(Coluna(tipoKind, "SITUACAO"), "0");
    EXPECT_EQ(Coluna(tipoKind, "CODIGO_STATUS"), "9013") << Coluna(tipoKind, "DESCR_STATUS");
    EXPECT_EQ(estrada.Linhas().size(), linhasAntes);
  }
  for (int tique = 2; tique < 5 && Coluna(tipoKind, "SITUACAO") != std::to_string(caso.situacao); ++tique)
    Tique(tique * 3600);

  EXPECT_EQ(Coluna(tipoKind, "SITUACAO"), std::to_string(caso.situacao));
  EXPECT_EQ(Coluna(tipoKind, "CODIGO_STATUS"), caso.codigo) << Coluna(tipoKind, "DESCR_STATUS");
  std::vector<std::string> linhas = estrada.Linhas();
  linhas.erase(linhas.begin(), linhas.begin() + static_cast<std::ptrdiff_t>(std::min(linhasAntes, linhas.size())));
  if (*caso.linha) {
    ASSERT_EQ(linhas.size(), 1u) << ::testing::PrintToString(linhas);
    EXPECT_NE((";" + linhas[0] + ";").find(std::string(";") + caso.linha + ";"), std::string::npos) << linhas[0];
  } else {
    EXPECT_TRUE(linhas.empty()) << linhas[0];
  }
  if (caso.consultaGuardado) {
    EXPECT_NE(Banco().Valor(caso.consultaGuardado).find(caso.guardado), std::string::npos)
        << Banco().Valor(caso.consultaGuardado);
  }
  EXPECT_TRUE(estrada.Sefaz().Violacoes().empty()) << estrada.Sefaz().Violacoes()[0];
}

INSTANTIATE_TEST_SUITE_P(Arquivos, RespostasReais, ::testing::ValuesIn(kCasos),
                         [](const ::testing::TestParamInfo<TCasoReal>& info) {
                           std::string nome = info.param.arquivo;
                           nome = nome.substr(0, nome.find('.'));
                           for (char& c : nome)
                             if (c == '-') c = '_';
                           return nome;
                         });

}  // namespace
