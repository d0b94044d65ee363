#include "OperacoesSefazTeste.h"

#include <stdexcept>

#include "ServicosDoStandIn.h"
#include "foundation/config/uTezmoNFeConfiguracao.h"

namespace tezmo::test {

// The event's id is "ID", the type 110110, the NF-e's key and the sequence in two digits, 01; the
// same values follow as separate fields and have to agree with it.
std::string PedidoCartaCorrecao() {
  const std::string chave = kChave400;
  return "0000;4.00;EVENTO\n1000;1\n2000;4.00\n2100;ID110110" + chave + "01;35;2;" + kCnpjEmpresa + ";" + chave +
         ";2024-12-10T10:15:30-03:00;110110;1;1.00\n3000;1.00;Carta de Correcao;Endereco de entrega corrigido\n";
}

// The id repeats the fields of the next line: state 35, year 24, the CNPJ, model 55, series 001,
// then numbers 10 and 12 padded to nine digits. Changing a number means changing both places.
std::string PedidoInutilizacao() {
  return std::string("0000;4.00;INUTILIZACAO\n1000;ID3524") + kCnpjEmpresa +
         "55001000000010000000012\n1100;2;INUTILIZAR;35;24;" + kCnpjEmpresa +
         ";55;1;10;12;Falha no sistema de faturamento\n10501;ERP\n";
}

std::string PedidoCanInu(const std::string& chave) {
  return "0000;CANCINUT;" + chave + ";Pedido cancelado pelo cliente;Numero pulado pelo faturamento\n10501;ERP\n";
}

TOperacoesSefaz::TOperacoesSefaz() {
  estrada_.InsereEmpresa(kCnpjEmpresa);
  Servicos("4.00");
}

// Replaces whatever endpoints were there, so a test may call it again to switch generation. Events
// get the path "evtuf" in all three sets, and both states name set 3 for them; only that set
// carries autorizadorEventos.
void TOperacoesSefaz::Servicos(const std::string& layout, int autorizadorEventos) {
  TInstalacaoTeste& instalacao = estrada_.Instalacao();
  instalacao.Executa("delete from QZEV_WEBSERVICE");
  instalacao.Executa("delete from QZEV_ESTADOS");
  // Set 1 for state 35, set 2 for state 29, set 3 the event set of both.
  for (int conjunto = 1; conjunto <= 3; ++conjunto) {
    std::string colunas = "COD_WEBSERVICE, TIPO_AUTORIZADOR";
    std::string valores = std::to_string(conjunto) + ", " + std::to_string(conjunto == 3 ? autorizadorEventos : 0);
    for (const TServicoDoStandIn& s : kServicosDoStandIn) {
      if (s.alcance == TAlcanceServico::Conjunto) continue;
      // In 3.10 the set of state 29 takes its own suffixes; in 4.00 all sets share one.
      const std::string sufixo = layout == "4.00" ? s.sufixo400 : conjunto == 2 ? s.sufixoBA : s.sufixo310;
      const bool evento = std::string(s.coluna) == "RECEPCAOEVENTO";
      // Events have their own version under 3.10, 1.00, while in 4.00 they follow the layout.
      const std::string versao = evento ? (layout == "4.00" ? "4.00" : "1.00") : layout;
      for (const char* ambiente : {"PRO", "HOM"}) {
        const std::string prefixo = ambiente;
        colunas += ", " + prefixo + "_" + s.coluna + ", " + prefixo + "_" + s.coluna + "_VER";
        valores += ", '" + Sefaz().Url(prefixo == "PRO" ? "pro" : "hom", evento ? "evtuf" : "aut", sufixo) + "', '" +
                   versao + "'";
      }
    }
    instalacao.Executa("insert into QZEV_WEBSERVICE (" + colunas + ") values (" + valores + ")");
  }
  instalacao.Executa(
      "insert into QZEV_ESTADOS (COD_UF, DES_UF, WS_AUTORIZACAO, WS_EVENTOS, WS_EPEC, WS_SVC, WS_EVENTO_UF)"
      " values (35, 'SP', 1, 3, 1, 1, 3)");
  instalacao.Executa(
      "insert into QZEV_ESTADOS (COD_UF, DES_UF, WS_AUTORIZACAO, WS_EVENTOS, WS_EPEC, WS_SVC, WS_EVENTO_UF)"
      " values (29, 'BA', 2, 3, 2, 2, 3)");
}

// Calls the operation directly on a new row and throws if it fails, so a test never goes on
// without its stored invoice.
void TOperacoesSefaz::AutorizaNfe() {
  auto envio = estrada_.Operacao(estrada_.InsereEnvio(Nfe400(), 1));
  const TResultadoOperacao emissao = envio->ExecutaEnvio();
  if (!emissao.sucesso) throw std::runtime_error("emissão: " + emissao.cStat.Texto() + " " + emissao.xMotivo);
}

std::vector<tezmo::fakes::TRequisicaoSefaz> TOperacoesSefaz::Pedidos(const std::string& raiz) {
  std::vector<tezmo::fakes::TRequisicaoSefaz> pedidos;
  for (const auto& r : Sefaz().Requisicoes())
    if (r.RaizMensagem == raiz) pedidos.push_back(r);
  return pedidos;
}

std::vector<std::string> TOperacoesSefaz::UltimaLinha() {
  return Campos(Instalacao().UltimaLinhaSaida().documento);
}

// An empty text means no line was written, which keeps that case apart from a line of kind 0.
std::string TOperacoesSefaz::KindUltimaLinha() {
  const TLinhaSaida linha = Instalacao().UltimaLinhaSaida();
  return linha.documento.empty() ? "" : std::to_string(linha.kind);
}

// Has no filter, so it expects a single stored note.
std::string TOperacoesSefaz::Nota(const std::string& coluna) {
  return Instalacao().Valor("select " + coluna + " from qzevnotas");
}

}  // namespace tezmo::test
