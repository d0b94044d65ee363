/*
 * Converts between the document's number texts and the Brazilian form the report prints. A printed
 * number takes one of two paths: through a double, with ValorDouble and then FormataNumero or
 * FormataGeral, or straight from its text, with FormataValorUnitario and FormataQuantidadeVolumes,
 * which keep digits a double would lose. Both paths share AgrupaMilhares for the thousands.
 * FormataMascara, Copia and Tamanho go through QString, so they count UTF-16 units and not UTF-8
 * bytes.
 */
#include "danfe/uDanfeFormatos.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "foundation/texto/uTexto.h"

namespace {

// Digits with a "." before each group of three from the right: "1234567"
// gives "1.234.567".
std::string AgrupaMilhares(const std::string& digitos) {
  std::string agrupado;
  for (size_t i = 0; i < digitos.size(); ++i) {
    // The position is counted from the right end: with 7 digits the marks fall before i = 1 and i
    // = 4, where 6 and 3 digits remain.
    if (i > 0 && (digitos.size() - i) % 3 == 0) agrupado += '.';
    agrupado += digitos[i];
  }
  return agrupado;
}

}  // namespace

double ValorDouble(const std::string& texto) {
  QString s = QString::fromStdString(texto).replace('.', ',');
  s = s.trimmed();
  // One optional sign, digits, at most one decimal mark with digits around.
  static const auto numero = [](const QString& t) {
    int i = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    int digitos = 0, marcas = 0;
    for (; i < t.size(); ++i) {
      // QChar::isDigit also accepts digits of other scripts, hence the limit to ASCII.
      if (t[i].isDigit() && t[i].unicode() < 128) {
        ++digitos;
      } else if (t[i] == ',') {
        if (++marcas > 1) return false;
      } else {
        return false;
      }
    }
    return digitos > 0;
  };
  if (!numero(s)) return 0;
  bool ok = false;
  const double v = s.replace(',', '.').toDouble(&ok);
  return ok ? v : 0;
}

int ContarOcorrencias(const std::string& texto, char caracter) {
  int n = 0;
  for (char c : texto) n += c == caracter;
  return n;
}

std::string FormataNumero(double valor, int casas, bool agrupa) {
  const double escala = std::pow(10.0, casas);
  const bool negativo = valor < 0;
  // A nudge of one unit in the last place so that 0.125 rounds to 0.13 as
  // written, not as stored; no more, or a 15-digit value gains a cent.
  const double absoluto = std::fabs(valor) * escala;
  // 1.005 times 100 is stored as 100.49999999999999; adding 0.5 alone would floor to 100, and with
  // the nudge it reaches 101, printed "1,01".
  const double ajuste = absoluto * std::numeric_limits<double>::epsilon();
  const auto inteiro = static_cast<uint64_t>(std::floor(absoluto + 0.5 + ajuste));
  const uint64_t fator = static_cast<uint64_t>(escala);
  std::string parteInteira = std::to_string(inteiro / fator);
  if (agrupa) parteInteira = AgrupaMilhares(parteInteira);
  // -0.001 with two decimals rounds to 0 and prints "0,00", without a sign.
  std::string texto = (negativo && inteiro != 0 ? "-" : "") + parteInteira;
  if (casas > 0) {
    std::string decimais = std::to_string(inteiro % fator);
    // 1.05 scales to 105, whose remainder 5 needs a zero in front to print as "05".
    decimais.insert(0, casas - decimais.size(), '0');
    texto += "," + decimais;
  }
  return texto;
}

std::string FormataMoeda(double valor) { return FormataNumero(valor, 2, true); }

std::string FormataValorUnitario(const std::string& texto) {
  const std::string t = Apara(texto);
  const bool negativo = !t.empty() && t[0] == '-';
  const size_t inicio = negativo ? 1 : 0;
  const size_t ponto = t.find('.', inicio);
  std::string inteiro = t.substr(inicio, ponto == std::string::npos ? std::string::npos : ponto - inicio);
  std::string decimais = ponto == std::string::npos ? std::string() : t.substr(ponto + 1);
  if (!SoDigitos(inteiro) || (!decimais.empty() && !SoDigitos(decimais)) ||
      (ponto != std::string::npos && decimais.empty()))
    return FormataMoeda(ValorDouble(texto));
  // Leading zeros go but the last digit stays: "007" becomes "7" and "000" becomes "0".
  inteiro.erase(0, std::min(inteiro.find_first_not_of('0'), inteiro.size() - 1));
  // Decimals beyond the 10th are cut, not rounded. The cut comes before the zeros are dropped, so
  // "12345600001" becomes "1234560000" and then "123456".
  decimais = decimais.substr(0, 10);
  while (decimais.size() > 4 && decimais.back() == '0') decimais.pop_back();
  if (decimais.size() < 2) decimais.append(2 - decimais.size(), '0');
  return (negativo ? "-" : "") + AgrupaMilhares(inteiro) + "," + decimais;
}

std::string FormataQuantidadeVolumes(const std::string& texto) {
  const std::string t = Apara(texto);
  return SoDigitos(t) && !t.empty() ? AgrupaMilhares(t) : texto;
}

std::string FormataGeral(double valor) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15g", valor);
  std::string texto = buffer;
  if (texto.find_first_of("eE") != std::string::npos) return texto;  // out of the quantities' range
  const bool negativo = texto[0] == '-';
  const size_t ponto = texto.find('.');
  // The length leaves out the sign: in "-12.5" the point is at 3, so 2 digits are taken from
  // position 1.
  const std::string inteiro = texto.substr(negativo ? 1 : 0, ponto == std::string::npos ? ponto : ponto - negativo);
  const std::string decimais = ponto == std::string::npos ? "" : "," + texto.substr(ponto + 1);
  return (negativo ? "-" : "") + AgrupaMilhares(inteiro) + decimais;
}

std::string FormataMascara(const std::string& valor, const std::string& mascara) {
  QString m = QString::fromStdString(mascara);
  // The suffix has to go before the walk, or its "0" would count as a digit position.
  if (m.endsWith(";0;_")) m.chop(4);
  const QString v = QString::fromStdString(valor);
  QString saida;
  int proximo = 0;
  for (int i = 0; i < m.size(); ++i) {
    const QChar c = m[i];
    if (c == '\\' && i + 1 < m.size()) {
      saida += m[++i];
    } else if (c == '0' || c == '9') {
      // "11222333000181" through the mask "99\.999\.999\/9999\-00" gives "11.222.333/0001-81".
      saida += proximo < v.size() ? v[proximo++] : QChar(' ');
    } else {
      saida += c;
    }
  }
  if (proximo < v.size()) saida += v.mid(proximo);
  return saida.toStdString();
}

std::string Copia(const std::string& texto, int inicio, int tamanho) {
  // Cutting the QString, not the bytes, keeps an accented letter whole; mid shortens a range that
  // runs past the end.
  return QString::fromStdString(texto).mid(inicio, tamanho).toStdString();
}

int Tamanho(const std::string& texto) { return static_cast<int>(QString::fromStdString(texto).size()); }

