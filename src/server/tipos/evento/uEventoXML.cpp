#include "server/tipos/evento/uEventoXML.h"

#include <utility>
#include <vector>

#include "foundation/dados/uTezmoNFeBanco.h"
#include "foundation/requisicao/uDescritorTipoRequisicao.h"
#include "foundation/texto/uTexto.h"
#include "foundation/txt/uTezmoNFeLayouts.h"
#include "foundation/txt/uTxtFramework.h"
#include "foundation/requisicao/uEventoSefaz.h"
#include "server/mensagens/uCamposExigidos.h"
#include "server/sefaz/uSefazSoap.h"

namespace {

using TValores = std::vector<std::pair<std::string, std::string>>;

constexpr const char* kModeloEvento =
    "<evento versao=\"@VERSAO_EVENTO@\"><infEvento Id=\"@ID@\"><cOrgao>@ORGAO@</cOrgao><tpAmb>@AMBIENTE@</tpAmb>"
    "<CNPJ>@CNPJ@</CNPJ><chNFe>@CHAVE_NFE@</chNFe><dhEvento>@DATA_EVENTO@</dhEvento>"
    "<tpEvento>@TIPO_EVENTO@</tpEvento><nSeqEvento>@SEQUENCIA@</nSeqEvento><verEvento>@VERSAO_EVENTO@</verEvento>"
    "@DETALHE_EVENTO@</infEvento></evento>";

constexpr const char* kDetalheCartaCorrecao =
    "<detEvento versao=\"@VERSAO_DETALHE@\"><descEvento>@DESC_EVENTO@</descEvento><xCorrecao>@CORRECAO@</xCorrecao>"
    "<xCondUso>A Carta de Correcao e disciplinada pelo paragrafo 1o-A do art. 7o do Convenio S/N, de 15 de dezembro "
    "de 1970 e pode ser utilizada para regularizacao de erro ocorrido na emissao de documento fiscal, desde que o "
    "erro nao esteja relacionado com: I - as variaveis que determinam o valor do imposto tais como: base de "
    "calculo, aliquota, diferenca de preco, quantidade, valor da operacao ou da prestacao; II - a correcao de dados "
    "cadastrais que implique mudanca do remetente ou do destinatario; III - a data de emissao ou de saida."
    "</xCondUso></detEvento>";
constexpr const char* kDetalheCancelamento =
    "<detEvento versao=\"@VERSAO_DETALHE@\"><descEvento>@DESC_EVENTO@</descEvento><nProt>@PROTOCOLO@</nProt>"
    "<xJust>@JUSTIFICATIVA@</xJust></detEvento>";
constexpr const char* kDetalheDescricao =
    "<detEvento versao=\"@VERSAO_DETALHE@\"><descEvento>@DESC_EVENTO@</descEvento></detEvento>";
constexpr const char* kDetalheJustificativa =
    "<detEvento versao=\"@VERSAO_DETALHE@\"><descEvento>@DESC_EVENTO@</descEvento>"
    "<xJust>@JUSTIFICATIVA@</xJust></detEvento>";

// The lines an older cancellation request becomes.
const std::vector<std::string> kLinhasCancelamento = {
    "0000;@VERSAO@;EVENTO",
    "1000;000000000000001",
    "2000;@VERSAO@",
    "2100;ID110111@CHAVE_NFE@01;@ORGAO@;@AMBIENTE@;@CNPJ@;@CHAVE_NFE@;@DATA_EVENTO@;110111;1;@VERSAO@",
    "3100;@VERSAO@;Cancelamento;@PROTOCOLO@;@JUSTIFICATIVA@",
};

constexpr const char* kVersaoEvento = "1.00";

std::string DetalheDoTipo(const std::string& tipoEvento) {
  if (tipoEvento == "110110") return kDetalheCartaCorrecao;
  if (tipoEvento == "110111") return kDetalheCancelamento;
  if (tipoEvento == "210200" || tipoEvento == "210210") return kDetalheDescricao;
  if (tipoEvento == "210220" || tipoEvento == "210240") return kDetalheJustificativa;
  return "";
}

// The fields of record 2100 every event fills its message with.
void ConfereEvento(const std::vector<std::string>& linhas) {
  ConfereCampos(linhas, QzevTxtEvento(),
                {{"2100", "id", kFormaTexto},
                 {"2100", "tpAmb", kFormaAmbiente},
                 {"2100", "CNPJ_CPF", kFormaCnpjOuCpf},
                 {"2100", "chNFe", kFormaChaveAcesso},
                 {"2100", "dhtEvento", kFormaDataHora},
                 {"2100", "tpEvento", kFormaTipoEvento},
                 {"2100", "nSeqEvento", kFormaSequencia}});
}

// The detail record of each event type and the fields its message needs (a
// denial's justification may be left empty).
void ConfereDetalhe(const std::vector<std::string>& linhas, const std::string& tipoEvento) {
  const TLayoutTxt& layout = QzevTxtEvento();
  if (tipoEvento == "110110")
    ConfereCampos(linhas, layout, {{"3000", "descEvento", kFormaTexto}, {"3000", "xCorrecao", kFormaTexto}});
  else if (tipoEvento == "110111")
    ConfereCampos(linhas, layout,
                  {{"3100", "descEvento", kFormaTexto}, {"3100", "nProt", kFormaProtocolo}, {"3100", "xJust", kFormaTexto}});
  else if (tipoEvento == "210200")
    ConfereCampos(linhas, layout, {{"3200", "descEvento", kFormaTexto}});
  else if (tipoEvento == "210210")
    ConfereCampos(linhas, layout, {{"3300", "descEvento", kFormaTexto}});
  else if (tipoEvento == "210220")
    ConfereCampos(linhas, layout, {{"3400", "descEvento", kFormaTexto}});
  else if (tipoEvento == "210240")
    ConfereCampos(linhas, layout, {{"3500", "descEvento", kFormaTexto}, {"3500", "xJust", kFormaTexto}});
}

bool RegistroDeDetalhe(const std::string& registro) {
  for (const char* detalhe : {"3000", "3100", "3200", "3300", "3400", "3500"})
    if (registro == detalhe) return true;
  return false;
}

// A template filled record by record: a placeholder keeps the first value
// given for it (a later record finds it already replaced), and the text is
// produced in one pass, so a value is never read as a placeholder.
struct TModeloEmPreenchimento {
  std::string modelo;
  TValores valores;

  void Preenche(const std::string& marcador, const std::string& valor) {
    for (const auto& [existente, _] : valores)
      if (IguaisSemCaixa(existente, marcador)) return;
    valores.emplace_back(marcador, valor);
  }
  void PreencheXml(const std::string& marcador, const std::string& valor) { Preenche(marcador, EscapaXml(valor)); }
  std::string Texto() const { return PreencheMarcadores(modelo, valores); }
};

}  // namespace

void TEventoXML::LerRequisicao(const std::string& texto) {
  TMensagem::LerRequisicao(texto);
  MontaXml();
}

void TEventoXML::MontaXml() {
  TModeloEmPreenchimento evento{kModeloEvento, {}};
  TModeloEmPreenchimento detalhe;
  bool removeJustificativaVazia = false;
  bool eventoPreenchido = false;
  std::string tipoEvento;

  const bool cancelamento = !FMensagem.empty() && TipoServico(FMensagem.front()) == Numero(TTipoServico::Cancelamento);
  if (cancelamento) MontaXmlCancel();
  ConfereEvento(FMensagem);
  ConfereDetalhe(FMensagem, RetornaValorCampo(QzevTxtEvento(), LinhaDoRegistro(FMensagem, "2100"), "tpEvento", ';'));

  const TLayoutTxt& layout = QzevTxtEvento();
  const auto campo = [&layout](const std::string& linha, const char* nome) {
    return RetornaValorCampo(layout, linha, nome, ';');
  };
  for (const std::string& linha : FMensagem) {
    const std::string registro = SeparaCampos(linha, 1, ';');
    if (registro == "2000") {
      if (!cancelamento) FVersao = campo(linha, "versao");
    } else if (registro == "2100") {
      SetChaveNfe(campo(linha, "chNFe"));
      SetEmitente(campo(linha, "CNPJ_CPF"));
      tipoEvento = campo(linha, "tpEvento");
      if (!eventoPreenchido) {
        // An author of 11 digits is a person: the element is CPF.
        if (Emitente().size() == 11 && SoDigitos(Emitente()))
          evento.modelo = TrocaSemCaixa(evento.modelo, "<CNPJ>@CNPJ@</CNPJ>", "<CPF>@CNPJ@</CPF>");
        evento.PreencheXml("@ID@", campo(linha, "id"));
        evento.PreencheXml("@AMBIENTE@", campo(linha, "tpAmb"));
        evento.PreencheXml("@CNPJ@", Emitente());
        evento.PreencheXml("@CHAVE_NFE@", ChaveNfe());
        evento.PreencheXml("@DATA_EVENTO@", campo(linha, "dhtEvento"));
        evento.PreencheXml("@TIPO_EVENTO@", tipoEvento);
        evento.PreencheXml("@SEQUENCIA@", campo(linha, "nSeqEvento"));
        evento.Preenche("@VERSAO_EVENTO@", kVersaoEvento);
        eventoPreenchido = true;
      }
      detalhe = TModeloEmPreenchimento{DetalheDoTipo(tipoEvento), {}};
      removeJustificativaVazia = false;
    } else if (RegistroDeDetalhe(registro)) {
      detalhe.Preenche("@VERSAO_DETALHE@", kVersaoEvento);
      detalhe.PreencheXml("@DESC_EVENTO@", campo(linha, "descEvento"));
      if (registro == "3000") detalhe.PreencheXml("@CORRECAO@", campo(linha, "xCorrecao"));
      if (registro == "3100") detalhe.PreencheXml("@PROTOCOLO@", campo(linha, "nProt"));
      if (registro == "3100" || registro == "3400" || registro == "3500")
        detalhe.PreencheXml("@JUSTIFICATIVA@", campo(linha, "xJust"));
      // A denial of the operation without a reason carries no xJust.
      if (registro == "3400") removeJustificativaVazia = true;
    }
  }

  const TAutorizadorDoEstado autorizador =
      LeWebService(EventoNaUF(tipoEvento) ? TConjuntoServicos::EventosUF : TConjuntoServicos::Eventos);
  const std::string orgao = autorizador.tipoAutorizador == 2 ? (tipoEvento == "110110" ? "90" : "91")
                                                             : std::to_string(autorizador.codigoUF);
  std::string textoDetalhe = detalhe.Texto();
  if (removeJustificativaVazia) textoDetalhe = TrocaSemCaixa(textoDetalhe, "<xJust></xJust>", "");
  evento.Preenche("@ORGAO@", orgao);
  evento.Preenche("@DETALHE_EVENTO@", textoDetalhe);
  SetXml(evento.Texto());
}

void TEventoXML::MontaXmlCancel() {
  const TLayoutTxt& layout = QzevTxtCancelamento();
  ConfereCampos(FMensagem, layout,
                {{"1100", "tpAmb", kFormaAmbiente},
                 {"1100", "chNFe", kFormaChaveAcesso},
                 {"1100", "nProt", kFormaProtocolo},
                 {"1100", "xJust", kFormaTexto}});
  TValores valores;
  std::string orgao;
  for (const std::string& linha : FMensagem) {
    const std::string registro = SeparaCampos(linha, 1, ';');
    if (registro == "0000") {
      FVersao = linha.find("0000;4.00;") != std::string::npos ? "4.00" : "1.00";
      valores.emplace_back("@VERSAO@", kVersaoEvento);
    } else if (registro == "1100") {
      const std::string chave = RetornaValorCampo(layout, linha, "chNFe", ';');
      SetChaveNfe(chave);
      SetEmitente(chave.size() > 6 ? chave.substr(6, 14) : "");
      orgao = chave.substr(0, 2);
      const TDateTime agora = Agora();
      valores.emplace_back("@AMBIENTE@", RetornaValorCampo(layout, linha, "tpAmb", ';'));
      valores.emplace_back("@CNPJ@", Emitente());
      valores.emplace_back("@CHAVE_NFE@", chave);
      valores.emplace_back("@DATA_EVENTO@", FormatDateTime("yyyy-mm-dd", agora) + "T" +
                                                FormatDateTime("hh:nn:ss", agora) + TimeZone(agora));
      valores.emplace_back("@JUSTIFICATIVA@", RetornaValorCampo(layout, linha, "xJust", ';'));
      valores.emplace_back("@PROTOCOLO@", RetornaValorCampo(layout, linha, "nProt", ';'));
    }
  }
  if (LeWebService(TConjuntoServicos::EventosUF).tipoAutorizador == 2) orgao = "91";
  valores.emplace_back("@ORGAO@", orgao);
  std::vector<std::string> linhas;
  for (const std::string& modelo : kLinhasCancelamento) linhas.push_back(PreencheMarcadores(modelo, valores));
  FMensagem = std::move(linhas);
}

TEventoXML::TAutorizadorDoEstado TEventoXML::LeWebService(TConjuntoServicos conjunto) const {
  if (!BaseConfiguracao()) throw TErroBanco("Requisição sem conexão com o banco de configuração");
  TConexao& banco = *BaseConfiguracao();
  TParams params;
  // The request's company: the author the text names may be another one
  // (refused, 9016), whose state is not this request's.
  params.Add("CNPJ").SetAsString(CnpjEmpresa());
  params.Add("ID_SERVER").SetAsString(IdServer());
  params.Add("ID_INSTANCIA").SetAsString(IdInstancia());
  const TResultado r = banco.Consulta(
      CompatibilizaBanco("select W.TIPO_AUTORIZADOR, P.COD_UF from QZEV_EMPRESAS P"
                         " inner join QZEV_ESTADOS E on (E.COD_UF = P.COD_UF)"
                         " inner join QZEV_WEBSERVICE W on (W.COD_WEBSERVICE = E." +
                             std::string(ColunaEstadoWeb(conjunto)) +
                             ") where P.CNPJ = :CNPJ and P.ID_SERVER = :ID_SERVER"
                             " and P.ID_INSTANCIA = :ID_INSTANCIA FOR READ ONLY",
                         banco.Tipo()),
      params);
  if (r.linhas.empty()) return {};
  return {.tipoAutorizador = static_cast<int>(r.linhas.front().at(0).AsInteger()),
          .codigoUF = static_cast<int>(r.linhas.front().at(1).AsInteger())};
}
