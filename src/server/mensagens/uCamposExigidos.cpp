#include "server/mensagens/uCamposExigidos.h"

#include <cstddef>
#include <regex>

#include "foundation/requisicao/uErroPexo.h"
#include "foundation/texto/uPexoCodigos.h"
#include "foundation/texto/uTexto.h"

namespace {

template <std::size_t Minimo, std::size_t Maximo>
bool Digitos(const std::string& valor) {
  return valor.size() >= Minimo && valor.size() <= Maximo && SoDigitos(valor);
}

bool Versao(const std::string& valor) { return valor == "4.00" || valor == "3.10"; }
bool Ambiente(const std::string& valor) { return valor == "1" || valor == "2"; }
bool CnpjOuCpf(const std::string& valor) { return (valor.size() == 14 || valor.size() == 11) && SoDigitos(valor); }
// Model 65 (NFC-e) is not issued by this system: its voiding goes to services of its own.
bool Modelo(const std::string& valor) { return valor == "55"; }
bool Texto(const std::string& valor) { return !valor.empty(); }

// The IBGE codes of the states (the schemas' TCodUfIBGE).
bool CodigoUf(const std::string& valor) {
  static const std::regex forma("1[1-7]|2[1-9]|3[1235]|4[1-3]|5[0-3]");
  return std::regex_match(valor, forma);
}
// The schemas' series (TSerie) and NF-e number (TNF): no leading zero.
bool SerieNfe(const std::string& valor) {
  static const std::regex forma("0|[1-9][0-9]{0,2}");
  return std::regex_match(valor, forma);
}
bool NumeroNfe(const std::string& valor) {
  static const std::regex forma("[1-9][0-9]{0,8}");
  return std::regex_match(valor, forma);
}

// The events' schema's date-time (TDateTimeUTC): a real day of 2000 to
// 2099, a real time, and a zone of whole hours from -11:00 to +12:00.
bool DataHora(const std::string& valor) {
  static const std::regex forma(
      R"((20([02468][048]|[13579][26])-02-29|20\d\d-((0[1-9]|1[0-2])-(0[1-9]|1\d|2[0-8])|(0[13578]|1[02])-31))"
      R"(|20\d\d-(0[13-9]|1[0-2])-(29|30))T([01]\d|2[0-3]):[0-5]\d:[0-5]\d([-+](0\d|1[01]):00|\+12:00))");
  return std::regex_match(valor, forma);
}

// An event's sequence: SEFAZ takes up to 20 events of a type on one key,
// and its schema no leading zero.
bool Sequencia(const std::string& valor) {
  const auto numero = Digitos<1, 2>(valor) && valor.front() != '0' ? std::stoi(valor) : 0;
  return numero >= 1 && numero <= 20;
}

// What a refusal shows of the value received.
constexpr std::size_t kTamanhoMostrado = 60;

}  // namespace

const TFormaCampo kFormaVersao{"4.00 ou 3.10", Versao};
const TFormaCampo kFormaAmbiente{"1 ou 2", Ambiente};
const TFormaCampo kFormaChaveAcesso{"44 dígitos", Digitos<44, 44>};
const TFormaCampo kFormaCnpj{"14 dígitos", Digitos<14, 14>};
const TFormaCampo kFormaCnpjOuCpf{"14 dígitos (CNPJ) ou 11 (CPF)", CnpjOuCpf};
const TFormaCampo kFormaDataHora{"data e hora AAAA-MM-DDThh:mm:ss±hh:00 (de 2000 a 2099)", DataHora};
const TFormaCampo kFormaSequencia{"um número de 1 a 20", Sequencia};
const TFormaCampo kFormaProtocolo{"15 dígitos", Digitos<15, 15>};
const TFormaCampo kFormaUf{"o código IBGE de um estado (11 a 53)", CodigoUf};
const TFormaCampo kFormaAno{"2 dígitos", Digitos<2, 2>};
const TFormaCampo kFormaModelo{"55 (este sistema emite somente NF-e modelo 55: a NFC-e, modelo 65, não)", Modelo};
const TFormaCampo kFormaSerie{"1 a 3 dígitos", Digitos<1, 3>};
const TFormaCampo kFormaNumero{"1 a 9 dígitos", Digitos<1, 9>};
const TFormaCampo kFormaSerieNfe{"uma série de 0 a 999 sem zeros à esquerda", SerieNfe};
const TFormaCampo kFormaNumeroNfe{"um número de 1 a 999999999 sem zeros à esquerda", NumeroNfe};
const TFormaCampo kFormaTexto{"um texto", Texto};
const TFormaCampo kFormaJustificativa{CampoJustificativa().Esperado(),
                                      [](const std::string& valor) { return CampoJustificativa().Aceita(valor); }};

TFormaCampo FormaDoCampo(const TCampoDetalhe& campo) {
  return {campo.Esperado(), [&campo](const std::string& valor) { return campo.Aceita(valor); }};
}

void ConfereCampos(const TRegistrosRequisicao& registros, const std::vector<TCampoExigido>& exigidos) {
  for (const TCampoExigido& exigido : exigidos) {
    const std::string registro = exigido.registro;
    if (!registros.Tem(registro)) throw EErroPexo(TCodigoPexo::cpMontagemXml, "Registro " + registro + " ausente");
    const std::string valor = registros.Valor(registro, exigido.campo);
    if (!exigido.forma.aceita(valor))
      throw EErroPexo(TCodigoPexo::cpMontagemXml, "Registro " + registro + ", campo " + exigido.campo +
                                                      ": esperado " + exigido.forma.esperado + ", recebido [" +
                                                      valor.substr(0, kTamanhoMostrado) + "]");
  }
}
