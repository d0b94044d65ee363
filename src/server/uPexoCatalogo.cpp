#include "server/uPexoCatalogo.h"

#include "server/uCanInuXML.h"
#include "server/uConsultaXML.h"
#include "server/uEnvioNfeXML.h"
#include "server/uEventoXML.h"
#include "server/uInutilizaXML.h"
#include "server/uPexoCanInu.h"
#include "server/uPexoConsulta.h"
#include "server/uPexoEnvio.h"
#include "server/uPexoEvento.h"
#include "server/uPexoImpressao.h"
#include "server/uPexoImpressaoDanfe.h"
#include "server/uPexoMonitorDF.h"
#include "server/uPexoInutiliza.h"

// Each request parser and operation of the server is added here, one line
// each; a step left empty is not part of this build (see uPexoCatalogo.h).
// The steps and what fills them:
//   LeEnvioNfe                Leitor<TEnvioNfeXML>()
//   LeEvento                  Leitor<TEventoXML>()
//   LeConsulta                Leitor<TConsultaXML>()
//   LeInutilizacao            Leitor<TInutilizaXML>()
//   LeImpressao               Leitor<TImpressaoXML>()
//   LeCanInu                  Leitor<TCanInuXML>()
//   RequisicaoEnvio           Operacao<TPexoEnvio>(&TPexoEnvio::ExecutaEnvio)
//   RequisicaoConsulta        Operacao<TPexoConsulta>(&TPexoConsulta::ExecutaConsulta)
//   RequisicaoEvento          Operacao<TPexoEvento>(&TPexoEvento::ExecutaEnvio)
//   RequisicaoCanInu          Operacao<TPexoCanInu>(&TPexoCanInu::ExecutaCanInu)
//   RequisicaoInutilizacao    Operacao<TPexoInutiliza>(&TPexoInutiliza::ExecutaInutilizacao)
//   RequisicaoEnvioRetorno    Operacao<TPexoEnvio>(&TPexoEnvio::ExecutaRetorno)
//   RequisicaoEnvioImpressao  Operacao<TPexoImpressaoDanfe>(&TPexoImpressaoDanfe::ExecutaImpressao)
//   RequisicaoFinaliza        Operacao<TPexoEnvio>(the final step, then the e-mail when it
//                             returned true; the result is the final step's)
//   RequisicaoEmail           Operacao<TPexoEnvio>(&TPexoEnvio::EnviaEmail)
//   ProcessaDFe               MonitorDF<TPexoMonitorDF>()
TCatalogoPexo CatalogoPexo() {
  TCatalogoPexo c;
  c.LeEnvioNfe = Leitor<TEnvioNfeXML>();
  c.RequisicaoEnvio = Operacao<TPexoEnvio>(&TPexoEnvio::ExecutaEnvio);
  c.RequisicaoEnvioRetorno = Operacao<TPexoEnvio>(&TPexoEnvio::ExecutaRetorno);
  c.RequisicaoFinaliza = Operacao<TPexoEnvio>([](TPexoEnvio& envio) {
    const bool final = envio.ExecutaFinal();
    if (final) envio.EnviaEmail();
    return final;
  });
  c.RequisicaoEmail = Operacao<TPexoEnvio>(&TPexoEnvio::EnviaEmail);
  c.LeImpressao = Leitor<TImpressaoXML>();
  c.LeEvento = Leitor<TEventoXML>();
  c.RequisicaoEvento = Operacao<TPexoEvento>(&TPexoEvento::ExecutaEnvio);
  c.RequisicaoEnvioImpressao = Operacao<TPexoImpressaoDanfe>(&TPexoImpressaoDanfe::ExecutaImpressao);
  c.ProcessaDFe = MonitorDF<TPexoMonitorDF>();
  c.LeConsulta = Leitor<TConsultaXML>();
  c.RequisicaoConsulta = Operacao<TPexoConsulta>(&TPexoConsulta::ExecutaConsulta);
  c.LeInutilizacao = Leitor<TInutilizaXML>();
  c.RequisicaoInutilizacao = Operacao<TPexoInutiliza>(&TPexoInutiliza::ExecutaInutilizacao);
  c.LeCanInu = Leitor<TCanInuXML>();
  c.RequisicaoCanInu = Operacao<TPexoCanInu>(&TPexoCanInu::ExecutaCanInu);
  return c;
}
