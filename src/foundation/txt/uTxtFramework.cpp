#include "foundation/txt/uTxtFramework.h"

#include <algorithm>
#include <ctime>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>

#include "foundation/texto/uApara.h"
#include "foundation/texto/uCodePage.h"
#include "foundation/texto/uTexto.h"

namespace {

// Positions and lengths count UTF-16 code units, so the routines that cut,
// fill or test characters one by one work on a UTF-16 copy of the text.

// Replaces every occurrence of `de`, scanning from the left, without overlap.
template <class Texto>
void SubstituiTodos(Texto& texto, const Texto& de, const Texto& por) {
  for (size_t pos = texto.find(de); pos != Texto::npos; pos = texto.find(de, pos + por.size()))
    texto.replace(pos, de.size(), por);
}

// ---- Records -----------------------------------------------------------------

// The TXT field split: every separator ends a field; the text after the last
// separator is a field only when it is not empty.
std::vector<std::string_view> Campos(std::string_view linha, char separador) {
  std::vector<std::string_view> campos;
  campos.reserve(static_cast<size_t>(std::count(linha.begin(), linha.end(), separador)) + 1);
  size_t inicio = 0;
  for (;;) {
    const size_t fim = linha.find(separador, inicio);
    if (fim == std::string_view::npos) {
      if (inicio < linha.size()) campos.push_back(linha.substr(inicio));
      return campos;
    }
    campos.push_back(linha.substr(inicio, fim - inicio));
    inicio = fim + 1;
  }
}

// Field `posicao` (0 is the first) of `linha` by the same split, without
// cutting the others; empty past the last field (the empty text after a
// final separator is no field, but reads the same).
std::string_view CampoNaPosicao(std::string_view linha, size_t posicao, char separador) {
  size_t inicio = 0;
  for (; posicao > 0; --posicao) {
    const size_t fim = linha.find(separador, inicio);
    if (fim == std::string_view::npos) return {};
    inicio = fim + 1;
  }
  if (inicio >= linha.size()) return {};
  const size_t fim = linha.find(separador, inicio);
  return linha.substr(inicio, fim == std::string_view::npos ? std::string_view::npos : fim - inicio);
}

// The separator the layout entries are written with.
constexpr char kSeparadorLayout = ';';
constexpr std::string_view kMarcaRegistro = "Reg=";

// A record's field by reading the entries' text, for a line cut at another
// separator than the entries' own: the entries are then cut at it too.
std::string_view CampoPelaLeitura(const TLayoutTxt& layout, std::string_view linha,
                                  std::string_view campo, char separador) {
  const auto campos = Campos(linha, separador);
  if (campos.empty()) return {};
  const std::string chave = std::string(kMarcaRegistro) + std::string(campos[0]) + separador;
  for (const auto& entrada : layout) {
    if (entrada.find(chave) == std::string::npos) continue;
    // Only the first entry of a record counts, and in it the first name.
    const auto nomes = Campos(entrada, separador);
    for (size_t i = 0; i < nomes.size(); ++i) {
      if (!IguaisSemCaixa(nomes[i], campo)) continue;
      return i < campos.size() ? campos[i] : std::string_view();
    }
    return {};
  }
  return {};
}

// ---- Cleaning ----------------------------------------------------------------

// What stands in the place of one character before it is tested against the
// allowed set: accents folded, controls to blanks, "&" to "e" outside XML.
char16_t Substituto(char16_t c, bool formatoXML) {
  if (c <= 0x20) return u' ';
  if (c == u'&') return formatoXML ? c : u'e';
  if (c == u'\'') return u'"';
  if (c < 0x80) return c;
  if (c == 0x20AC) return u' ';  // euro sign
  if (c == 0xBA) return u'o';    // º
  struct TFaixa {
    char16_t de, ate, por;
  };
  static constexpr TFaixa kFaixas[] = {{0xC0, 0xC4, u'A'}, {0xC7, 0xC7, u'C'}, {0xC8, 0xCB, u'E'},
                                       {0xCC, 0xCF, u'I'}, {0xD1, 0xD1, u'N'}, {0xD2, 0xD6, u'O'},
                                       {0xD9, 0xDC, u'U'}, {0xE0, 0xE4, u'a'}, {0xE7, 0xE7, u'c'},
                                       {0xE8, 0xEB, u'e'}, {0xEC, 0xEF, u'i'}, {0xF1, 0xF1, u'n'},
                                       {0xF2, 0xF6, u'o'}, {0xF9, 0xFC, u'u'}};
  for (const auto& faixa : kFaixas)
    if (c >= faixa.de && c <= faixa.ate) return faixa.por;
  return c;
}

bool EmASCIIvalido(char16_t c) {
  return c >= 0x20 && c <= 0x7E && c != u'\'' && c != u'^' && c != u'`' && c != u'~';
}

// ---- Formatting ----------------------------------------------------------------

std::u16string VerificaTamanho16(const std::u16string& entrada, const std::string& tipo,
                                 int tamanho) {
  if (tamanho <= 0) return {};
  const size_t largura = static_cast<size_t>(tamanho);
  if (entrada.size() >= largura) return entrada.substr(0, largura);
  const std::u16string enchimento(largura - entrada.size(), tipo == "N" ? u'0' : u' ');
  return tipo == "N" ? enchimento + entrada : entrada + enchimento;
}

std::string FusoDe(std::time_t instante) {
  std::tm local{};
  localtime_r(&instante, &local);
  return FusoHorario(static_cast<int>(local.tm_gmtoff / 60));
}

// The cleaning of a text made only of ASCII characters, byte by byte: it
// holds none of the pairs to repair and no accented letter, and an ASCII
// character is among the extra ones when its byte is in their UTF-8 text.
std::string LimpaASCII(std::string_view texto, std::string_view caracterConsiderar, bool formatoXML) {
  std::string saida;
  saida.reserve(texto.size());
  for (const char c : texto) {
    const char r = static_cast<char>(Substituto(static_cast<char16_t>(c), formatoXML));
    saida += EmASCIIvalido(static_cast<char16_t>(r)) || caracterConsiderar.find(r) != std::string_view::npos ? r : ' ';
  }
  if (formatoXML) SubstituiTodos(saida, std::string(" & "), std::string(" &amp; "));
  saida.erase(saida.find_last_not_of(' ') + 1);
  saida.erase(0, saida.find_first_not_of(' '));
  return saida;
}

bool SoASCII(std::string_view texto) {
  for (const char c : texto)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// A field's value as RetornaValorCampo gives it: trimmed, then cleaned.
std::string LimpaValorCampo(std::string_view valor) {
  valor = Apara(valor);
  if (SoASCII(valor)) return LimpaASCII(valor, {}, false);
  return LimpaCaracterInvalido(std::string(valor), "", false);
}

}  // namespace

// ---- Records -------------------------------------------------------------------

TLayoutTxt::TLayoutTxt(std::initializer_list<std::string> entradas)
    : TLayoutTxt(std::vector<std::string>(entradas)) {}

TLayoutTxt::TLayoutTxt(std::vector<std::string> entradas) : entradas_(std::move(entradas)) {
  // An entry is found by the text "Reg=" + id + ";" anywhere in it, so every
  // "Reg=" of an entry names a record: the id is what runs up to the next
  // separator. The first entry of an id wins.
  for (const std::string& entrada : entradas_) {
    const auto nomes = Campos(entrada, kSeparadorLayout);
    TPosicoes posicoes;
    for (size_t i = 0; i < nomes.size(); ++i) posicoes.emplace(nomes[i], static_cast<int>(i));
    for (size_t marca = entrada.find(kMarcaRegistro); marca != std::string::npos;
         marca = entrada.find(kMarcaRegistro, marca + 1)) {
      const size_t inicio = marca + kMarcaRegistro.size();
      const size_t fim = entrada.find(kSeparadorLayout, inicio);
      if (fim == std::string::npos) break;
      campos_.emplace(entrada.substr(inicio, fim - inicio), posicoes);
    }
  }
}

size_t TLayoutTxt::THashSemCaixa::operator()(std::string_view nome) const {
  size_t hash = 14695981039346656037ull;  // FNV-1a over the upper-cased bytes
  for (const char c : nome) hash = (hash ^ static_cast<unsigned char>(Maiuscula(c))) * 1099511628211ull;
  return hash;
}

bool TLayoutTxt::TIgualSemCaixa::operator()(std::string_view a, std::string_view b) const {
  return IguaisSemCaixa(a, b);
}

const TLayoutTxt::TPosicoes* TLayoutTxt::PosicoesDe(std::string_view registro) const {
  const auto entrada = campos_.find(registro);
  return entrada == campos_.end() ? nullptr : &entrada->second;
}

int TLayoutTxt::PosicaoCampo(std::string_view registro, std::string_view campo) const {
  const TPosicoes* posicoes = PosicoesDe(registro);
  if (posicoes == nullptr) return -1;
  const auto posicao = posicoes->find(campo);
  return posicao == posicoes->end() ? -1 : posicao->second;
}

std::string_view RegistroDaLinha(std::string_view linha) { return CampoNaPosicao(linha, 0, ';'); }

std::size_t ContaRegistros(std::string_view texto, std::string_view registro) {
  std::size_t registros = 0;
  PercorreLinhas(texto, [&](std::string_view linha) {
    if (RegistroDaLinha(linha) == registro) ++registros;
  });
  return registros;
}

std::string SeparaCampos(const std::string& linha, int posicao, char separador) {
  if (posicao < 1) return {};
  return std::string(CampoNaPosicao(linha, static_cast<size_t>(posicao - 1), separador));
}

TRegistroTxt::TRegistroTxt(const TLayoutTxt& layout, std::string_view linha, char separador)
    : layout_(layout), linha_(linha), separador_(separador) {
  if (separador_ != kSeparadorLayout) return;  // read through the entries' text
  campos_ = Campos(linha_, separador_);
  // An empty line has no record id, not even an empty one.
  if (!campos_.empty()) posicoes_ = layout_.PosicoesDe(campos_[0]);
}

std::string TRegistroTxt::Valor(std::string_view campo) const {
  std::string_view valor;
  if (separador_ != kSeparadorLayout) {
    valor = CampoPelaLeitura(layout_, linha_, campo, separador_);
  } else if (posicoes_ != nullptr) {
    const auto posicao = posicoes_->find(campo);
    if (posicao != posicoes_->end() && static_cast<size_t>(posicao->second) < campos_.size())
      valor = campos_[static_cast<size_t>(posicao->second)];
  }
  return LimpaValorCampo(valor);
}

std::string RetornaValorCampo(const TLayoutTxt& layout, const std::string& linha,
                              const std::string& campo, char separador) {
  return TRegistroTxt(layout, linha, separador).Valor(campo);
}

std::vector<std::string> CamposDaOperacao(const std::string& linha) {
  const auto campos = Campos(linha, ';');
  if (campos.empty() || campos[0] != "0000") return {};
  // The operation field "tpOperacao" is field 3 of record 0000
  // ("0000;versao;tpOperacao"), except in the cancel-or-void request, where it
  // is field 2 ("0000;tpOperacao;chave;justCancel;justInutil"). Field 2 of the
  // other kinds holds the layout version, never a word, and the
  // justifications after field 3 are never read.
  std::vector<std::string> operacao;
  for (size_t i = 1; i < campos.size() && i <= 2; ++i) operacao.emplace_back(Apara(campos[i]));
  return operacao;
}

// ---- Text cleaning and formatting ----------------------------------------------

const std::string sASCIIvalido = [] {
  std::string conjunto;
  for (char16_t c = 0x20; c <= 0x7E; ++c)
    if (EmASCIIvalido(c)) conjunto += static_cast<char>(c);
  return conjunto;
}();

std::string LimpaCaracterInvalido(const std::string& texto, const std::string& caracterConsiderar,
                                  bool formatoXML) {
  if (SoASCII(texto)) return LimpaASCII(texto, caracterConsiderar, formatoXML);
  std::u16string trabalho = Utf8ToUtf16(texto);
  // UTF-8 read as Windows-1252 shows these pairs; they are repaired first.
  for (const auto& [de, por] : {std::pair<std::u16string, std::u16string>{u"\u00C3\u00A7", u"c"},
                                {u"\u00C3\u00A3", u"a"},
                                {u"\u00C3\u00BA", u"u"},
                                {u"\u00C3\u2030", u"E"}})
    SubstituiTodos(trabalho, de, por);

  const std::u16string extras = Utf8ToUtf16(caracterConsiderar);
  std::u16string saida;
  saida.reserve(trabalho.size());
  for (const char16_t c : trabalho) {
    const char16_t r = Substituto(c, formatoXML);
    saida += EmASCIIvalido(r) || extras.find(r) != std::u16string::npos ? r : u' ';
  }
  if (formatoXML) SubstituiTodos(saida, std::u16string(u" & "), std::u16string(u" &amp; "));

  const size_t inicio = saida.find_first_not_of(u' ');
  if (inicio == std::u16string::npos) return {};
  return Utf16ToUtf8(saida.substr(inicio, saida.find_last_not_of(u' ') - inicio + 1));
}

std::string TimeZone() { return FusoDe(std::time(nullptr)); }

std::string TimeZone(TDateTime instante) {
  return FusoDe(static_cast<std::time_t>(DateTimeToUnix(instante)));
}

std::string AmdPData(const std::string& data) {
  if (Apara(data).empty()) return {};
  const std::u16string texto = Utf8ToUtf16(data);
  const auto parte = [&texto](size_t inicio, size_t tamanho) {
    return inicio < texto.size() ? texto.substr(inicio, tamanho) : std::u16string();
  };
  return Utf16ToUtf8(parte(8, 2) + u"/" + parte(5, 2) + u"/" + parte(0, 4));
}

std::string Modulo11(const std::string& valor, int base, bool resto) {
  int soma = 0;
  int peso = 2;
  for (size_t i = valor.size(); i-- > 0;) {
    const char c = valor[i];
    if (c < '0' || c > '9') {
      // Name the whole character, not only the last byte of its UTF-8 form.
      size_t inicio = i;
      while (inicio > 0 && (static_cast<unsigned char>(valor[inicio]) & 0xC0) == 0x80) --inicio;
      size_t fim = inicio + 1;
      while (fim < valor.size() && (static_cast<unsigned char>(valor[fim]) & 0xC0) == 0x80) ++fim;
      throw std::invalid_argument("'" + valor.substr(inicio, fim - inicio) +
                                  "' is not a valid integer value");
    }
    soma = (soma + (c - '0') * peso) % 11;
    peso = peso < base ? peso + 1 : 2;
  }
  if (soma <= 1) return "0";
  return std::to_string(resto ? soma : 11 - soma);
}

std::string FormataCampo(const std::string& texto, int tamanhoDesejado,
                         const std::string& alinhamento, char16_t caracterAcrescentar) {
  if (tamanhoDesejado <= 0) return {};
  const size_t largura = static_cast<size_t>(tamanhoDesejado);
  const std::u16string cortado = Utf8ToUtf16(texto).substr(0, largura);
  const std::u16string enchimento(largura - cortado.size(),
                                  caracterAcrescentar == 0 ? u' ' : caracterAcrescentar);
  return Utf16ToUtf8(alinhamento == "E" ? cortado + enchimento : enchimento + cortado);
}

std::string VerificaTamanho(const std::string& entrada, const std::string& tipo, int tamanho) {
  return Utf16ToUtf8(VerificaTamanho16(Utf8ToUtf16(entrada), tipo, tamanho));
}

std::string FormataTexto(const std::string& texto, int tamanhoColuna) {
  if (tamanhoColuna <= 0) return {};
  const size_t largura = static_cast<size_t>(tamanhoColuna);
  const auto completa = [tamanhoColuna](const std::u16string& parte) {
    return VerificaTamanho16(Apara(parte), "A", tamanhoColuna);
  };
  std::u16string resultado, linha;
  size_t ultimoBranco = std::u16string::npos;
  for (const char16_t c : Utf8ToUtf16(texto)) {
    linha += c;
    if (c == u' ') ultimoBranco = linha.size() - 1;
    if (linha.size() < largura) continue;
    if (ultimoBranco == std::u16string::npos) {
      // A word longer than the column: cut it where the column ends.
      resultado += linha;
      linha.clear();
    } else {
      resultado += completa(linha.substr(0, ultimoBranco + 1));
      linha.erase(0, ultimoBranco + 1);
      ultimoBranco = std::u16string::npos;
    }
  }
  if (!linha.empty()) resultado += completa(linha);
  return Utf16ToUtf8(resultado);
}
