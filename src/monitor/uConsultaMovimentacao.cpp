/*
 * Selects the pending requests and turns each row into a grid row whose texts are cut to fit.
 * LeMovimentacao passes every row to a lambda, which gets the type label from RotuloTipoKind and
 * sends the other texts through TextoCortado; both paths end in Corta. Nothing is kept between
 * calls, so each call queries the database again.
 */
#include "monitor/uConsultaMovimentacao.h"

#include "foundation/dados/uDadosConexao.h"
#include "foundation/dados/uDadosParametros.h"
#include "foundation/requisicao/uDescritorTipoRequisicao.h"
#include "foundation/requisicao/uTiposEvento.h"
#include "foundation/xml/uXmlFramework.h"
#include "monitor/interno/uLinhaConsulta.h"
#include "monitor/interno/uLinhasGrade.h"

namespace {

// The first `largura` characters of a UTF-8 text.
std::string Corta(const std::string& texto, std::size_t largura) {
  std::size_t caracteres = 0;
  for (std::size_t i = 0; i < texto.size(); ++i) {
    // A byte of the form 10xxxxxx continues a character already counted, so a cut never falls
    // inside one.
    if ((static_cast<unsigned char>(texto[i]) & 0xC0) == 0x80) continue;
    // Compared before counting: with "ação" and a width of 2, the third character starts at byte 3
    // and the result is "aç".
    if (caracteres++ == largura) return texto.substr(0, i);
  }
  return texto;
}

TValor TextoCortado(const TValor& valor, std::size_t largura) {
  if (valor.IsNull()) return {};
  return TValor::Texto(Corta(valor.AsString(), largura));
}

}  // namespace

std::string RotuloTipoKind(const std::string& tipoKind, const std::string& xmlEnviado) {
  const TDescritorTipoRequisicao* descritor = DescritorDoTipoKind(tipoKind);
  if (!descritor || descritor->rotulo.empty()) return tipoKind;
  if (tipoKind != kTipoKindEvento) return descritor->rotulo;
  // An event whose type is not found keeps the plain label, without a suffix.
  const std::optional<TTipoEvento> tipo = TipoEvento(SeparaTagXml(xmlEnviado, "tpEvento", false));
  return descritor->rotulo + (tipo ? "-" + tipo->rotulo : std::string());
}

std::vector<LinhaRowSet> LeMovimentacao(const std::shared_ptr<TConexao>& conexao) {
  TParams cancInut;
  cancInut.Add("TIPO_OCULTO").SetAsString(kTipoKindCanInut);
  // A null TIPO_KIND or SITUACAO makes its comparison unknown in SQL, so such a row is not listed.
  // There is no "order by": the rows come in whatever order the database returns them.
  const TResultado resultado = conexao->Consulta(
      "select SEQUENCIA, TIPO_KIND, KIND, ID_ENVIO, CHAVE_NFE, ID_SERVER, ID_INSTANCIA, \n"
      "       EMITENTE, DATA_HORA, CODIGO_STATUS, DESCR_STATUS, XML_ENVIADO, \n"
      "       EMAIL_ENVIO, SITUACAO \n"
      "  from qzev_reqandamento \n"
      " where situacao < 9\n"
      "   and (tipo_kind <> :TIPO_OCULTO and situacao <> 1)\n"
      "FOR READ ONLY",
      cancInut);
  return LinhasGrade(resultado, [](const TLinhaConsulta& requisicao) {
    LinhaRowSet linha(kColunasMovimentacao);
    // The cut comes after the label is put together, so an event's suffix counts towards the width
    // too.
    linha[kColunaTipo] = TValor::Texto(
        Corta(RotuloTipoKind(requisicao["TIPO_KIND"].AsString(), requisicao["XML_ENVIADO"].AsString()),
              kLarguraTipoMovimentacao));
    linha[kColunaInstancia] = TextoCortado(requisicao["ID_SERVER"], 50);
    linha[kColunaBase] = TextoCortado(requisicao["ID_INSTANCIA"], 50);
    linha[kColunaChave] = TextoCortado(requisicao["CHAVE_NFE"], 50);
    linha[kColunaEmitente] = TextoCortado(requisicao["EMITENTE"], 14);
    // A null date, status or situation is not converted; its cell keeps the value the new row gave
    // it.
    if (!requisicao["DATA_HORA"].IsNull())
      linha[kColunaDataHora] = TValor::DataHora(requisicao["DATA_HORA"].AsDateTime());
    if (!requisicao["CODIGO_STATUS"].IsNull())
      linha[kColunaStatus] = TValor::Inteiro(requisicao["CODIGO_STATUS"].AsInteger());
    linha[kColunaDescricao] = TextoCortado(requisicao["DESCR_STATUS"], 200);
    if (!requisicao["SITUACAO"].IsNull()) linha[kColunaSituacao] = TValor::Inteiro(requisicao["SITUACAO"].AsInteger());
    return linha;
  });
}
