// The DANFE of real NF-e of other issuers, and of small documents derived
// from them, read back with pdftotext (and zbarimg) and checked value by
// value against the document's XML, read here on its own with regular
// expressions: every check runs on every document, and each document shows
// one way of going wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <regex>

#include "DanfeTeste.h"
#include "TestSupport.h"
#include "danfe/uKelvoDanfe.h"

using namespace danfe_teste;
using tezmo::test::LeArquivo;
using tezmo::test::PastaFontes;
using tezmo::test::PastaTemporaria;

namespace {

std::string DocumentoReal(const std::string& nome) {
  return LeArquivo(PastaFontes() + "/../shared/realdocs/" + nome);
}

// The first group of every match of `expressao` in `xml`, in order.
std::vector<std::string> Todos(const std::string& xml, const std::string& expressao) {
  std::vector<std::string> achados;
  const std::regex r(expressao);
  for (auto i = std::sregex_iterator(xml.begin(), xml.end(), r); i != std::sregex_iterator(); ++i)
    achados.push_back((*i)[1]);
  return achados;
}
// The texts of every <nome> (an element with children is left out), and
// the insides of every <nome ...>...</nome>.
std::vector<std::string> Textos(const std::string& xml, const std::string& nome) {
  return Todos(xml, "<" + nome + ">([^<]*)</" + nome + ">");
}
std::vector<std::string> Grupos(const std::string& xml, const std::string& nome) {
  return Todos(xml, "<" + nome + "[ >]([\\s\\S]*?)</" + nome + ">");
}
std::string Texto(const std::string& xml, const std::string& nome) {
  const auto textos = Textos(xml, nome);
  return textos.empty() ? std::string() : textos.front();
}
std::string Grupo(const std::string& xml, const std::string& nome) {
  const auto grupos = Grupos(xml, nome);
  return grupos.empty() ? std::string() : grupos.front();
}

std::string Agrupa(std::string inteiro) {
  for (int i = static_cast<int>(inteiro.size()) - 3; i > 0; i -= 3) inteiro.insert(static_cast<size_t>(i), ".");
  return inteiro;
}
// "3780.00" as "3.780,00"; `casas` decimals, rounded.
std::string Numero(const std::string& valor, int casas) {
  char texto[64];
  std::snprintf(texto, sizeof texto, "%.*f", casas, valor.empty() ? 0.0 : std::stod(valor));
  std::string t = texto;
  const size_t ponto = t.find('.');
  return Agrupa(t.substr(0, ponto)) + (ponto == std::string::npos ? "" : "," + t.substr(ponto + 1));
}
// A unit value in the decimals the document carries: at least 2, trailing
// zeros after the 4th left out.
std::string Unitario(const std::string& valor) {
  const size_t ponto = valor.find('.');
  std::string decimais = ponto == std::string::npos ? "" : valor.substr(ponto + 1);
  while (decimais.size() > 4 && decimais.back() == '0') decimais.pop_back();
  while (decimais.size() < 2) decimais += '0';
  return Agrupa(valor.substr(0, ponto)) + "," + decimais;
}
std::string Mascara(const std::string& digitos) {
  if (digitos.size() == 11)
    return digitos.substr(0, 3) + "." + digitos.substr(3, 3) + "." + digitos.substr(6, 3) + "-" + digitos.substr(9);
  return digitos.substr(0, 2) + "." + digitos.substr(2, 3) + "." + digitos.substr(5, 3) + "/" + digitos.substr(8, 4) +
         "-" + digitos.substr(12);
}
std::string Data(const std::string& aaaammdd) {
  return aaaammdd.substr(8, 2) + "/" + aaaammdd.substr(5, 2) + "/" + aaaammdd.substr(0, 4);
}
bool Tem(const std::string& texto, const std::string& parte) { return texto.find(parte) != std::string::npos; }
std::vector<std::string> Palavras(const std::string& texto) { return Todos(texto, "([^\\s]+)"); }
// Whether the words of `parte` are among `palavras` in their order.
bool EmOrdem(const std::vector<std::string>& palavras, const std::string& parte) {
  auto p = palavras.begin();
  for (const std::string& palavra : Palavras(parte)) {
    p = std::find(p, palavras.end(), palavra);
    if (p == palavras.end()) return false;
    ++p;
  }
  return true;
}

// What a check reads: the document, its DANFE and that DANFE's text.
struct TDanfeLido {
  std::string xml, pdf, texto;  // texto: every page, runs of blanks made one
  int paginas = 0;
};

// Whether the words of `parte`, values of an item row, are printed on one
// row of a sheet, each as a word or, too wide for its column's line, on two
// lines of the row, the second right under the first.
bool NaMesmaLinha(const TDanfeLido& d, const std::string& parte) {
  const std::vector<std::string> valores = Palavras(parte);
  for (int p = 1; p <= d.paginas; ++p) {
    const std::vector<TPalavraPdf> palavras = PalavrasPdf(d.pdf, p, p);
    std::vector<std::vector<double>> topos;  // of each value
    for (const std::string& valor : valores) {
      std::vector<double> t;
      for (const TPalavraPdf& a : palavras) {
        if (a.texto == valor) t.push_back(a.caixa.y);
        if (a.texto.size() >= valor.size() || valor.rfind(a.texto, 0) != 0) continue;
        for (const TPalavraPdf& b : palavras)
          if (a.texto + b.texto == valor && b.caixa.y > a.caixa.y + 1 && b.caixa.y < a.caixa.y + 8 &&
              b.caixa.x < a.caixa.xFim && b.caixa.xFim > a.caixa.x)
            t.push_back(a.caixa.y);
      }
      topos.push_back(t);
    }
    for (double y : topos.front()) {
      const bool todos = std::all_of(topos.begin(), topos.end(), [y](const std::vector<double>& t) {
        return std::any_of(t.begin(), t.end(), [y](double outro) { return std::abs(outro - y) < 3; });
      });
      if (todos) return true;
    }
  }
  return false;
}

// Each item row: the unit value in its decimals, V. TOTAL the product's
// value, the discount, thousands marked; the ICMS and IPI rates with two
// decimals after the row's ICMS and IPI values.
void ConfereItens(const TDanfeLido& d) {
  const std::vector<std::string> palavras = Palavras(d.texto);
  for (const std::string& det : Grupos(d.xml, "det")) {
    const std::string prod = Grupo(det, "prod");
    const std::string unitario = Unitario(Texto(prod, "vUnCom"));
    const std::string totais = Numero(Texto(prod, "vProd"), 2) + " " + Numero(Texto(prod, "vDesc"), 2);
    // A value too wide for its column's line takes two, each a word, the
    // row's other values after them; with several such, read off the row.
    bool inteiro = Tem(d.texto, unitario + " " + totais);
    for (size_t k = 1; k < unitario.size() && !inteiro; ++k)
      inteiro = EmOrdem(palavras, unitario.substr(0, k) + " " + unitario.substr(k) + " " + totais);
    inteiro = inteiro || NaMesmaLinha(d, unitario + " " + totais);
    EXPECT_TRUE(inteiro) << Texto(prod, "cProd") << ": " << unitario << " " << totais;
    // CST: the origin and CST (or CSOSN) of whichever group the item's ICMS holds.
    std::smatch grupo;
    const std::string icmsItem = Grupo(det, "ICMS");
    if (std::regex_search(icmsItem, grupo, std::regex("<(ICMS\\w+)>([\\s\\S]*?)</\\1>"))) {
      const std::string g = grupo[2];
      const std::string cst = Texto(g, "orig") + Texto(g, "CST") + Texto(g, "CSOSN");
      const std::string classificacao = Texto(prod, "NCM") + " " + cst + " " + Texto(prod, "CFOP");
      EXPECT_TRUE(Tem(d.texto, classificacao) || NaMesmaLinha(d, classificacao)) << Texto(prod, "cProd") << " " << grupo[1] << ": " << classificacao;
    }
    const std::string icms = Grupo(det, "ICMS"), ipi = Grupo(det, "IPITrib");
    if (Texto(icms, "pICMS").empty() || Texto(icms, "vBC").empty() || ipi.empty()) continue;
    const std::string impostos = Numero(Texto(icms, "vICMS"), 2) + " " + Numero(Texto(ipi, "vIPI"), 2) + " " +
                                 Numero(Texto(icms, "pICMS"), 2) + " " + Numero(Texto(ipi, "pIPI"), 2);
    EXPECT_TRUE(Tem(d.texto, impostos) || NaMesmaLinha(d, impostos)) << Texto(prod, "cProd") << ": " << impostos;
  }
}

// An item's additional information carries its text alone: its IPI is not
// repeated on the information's row.
void ConfereInformacaoDoItem(const TDanfeLido& d) {
  const std::string layout = TextoPdf(d.pdf, 1, 0, true);
  for (const std::string& det : Grupos(d.xml, "det")) {
    const std::string informacao = Texto(det, "infAdProd"), vIPI = Texto(Grupo(det, "IPITrib"), "vIPI");
    if (informacao.empty() || vIPI.empty() || Tem(informacao, "#")) continue;
    const std::string inicio = informacao.substr(0, std::min<size_t>(informacao.size(), 13));
    for (size_t p = layout.find(inicio); p != std::string::npos; p = layout.find(inicio, p + 1)) {
      const size_t fim = layout.find('\n', p);
      const std::string linha = layout.substr(p, fim - p);
      EXPECT_FALSE(Tem(linha, Numero(vIPI, 2))) << linha;
    }
  }
}

// The totals beyond the eleven boxes, when the document carries them with a
// value: the caption, and its value right under it.
void ConfereTotais(const TDanfeLido& d) {
  const std::string tot = Grupo(d.xml, "ICMSTot");
  const std::pair<const char*, const char*> extras[] = {
      {"vII", "IMPORTAÇÃO"}, {"vICMSUFRemet", "REMET."}, {"vFCPUFDest", "DEST."},
      {"vICMSUFDest", "DEST."}, {"vTotTrib", "TRIB."},     {"vFCP", "FCP"},  {"vFCPST", "ST"}};
  for (const auto& [elemento, legenda] : extras) {
    const std::string valor = Texto(tot, elemento);
    if (valor.empty() || std::stod(valor) == 0) continue;
    bool sobOTitulo = false;
    for (const TCaixaPalavra& v : PosicoesPalavra(d.pdf, 1, Numero(valor, 2)))
      for (const TCaixaPalavra& l : PosicoesPalavra(d.pdf, 1, legenda))
        sobOTitulo |= v.y - l.y > 4 && v.y - l.y < 16 && v.xFim > l.x && v.x < l.x + 110;
    EXPECT_TRUE(sobOTitulo) << elemento << " " << valor;
  }
}

// Issuer, recipient and carrier: their CNPJ or CPF masked; the freight mode
// with its meaning; the weights with thousands marked; the issuer's phone
// masked; the recipient's town whole.
void ConfereCadastros(const TDanfeLido& d) {
  for (const char* grupo : {"emit", "dest", "transporta"}) {
    const std::string g = Grupo(d.xml, grupo);
    const std::string documento = !Texto(g, "CPF").empty() ? Texto(g, "CPF") : Texto(g, "CNPJ");
    // (A real document carries a 12-digit CPF: no mask fits it.)
    if (documento.size() == 11 || documento.size() == 14) {
      EXPECT_TRUE(Tem(d.texto, Mascara(documento))) << grupo << " " << documento;
    }
  }
  EXPECT_TRUE(Tem(Grupo(d.xml, "emit"), "<CPF>") <= Tem(d.texto, "CNPJ/CPF"));
  const std::map<std::string, std::string> fretes = {
      {"0", "0-Emitente (CIF)"}, {"1", "1-Destinatário (FOB)"},     {"2", "2-Terceiros"},
      {"3", "3-Próprio Remetente"}, {"4", "4-Próprio Destinatário"}, {"9", "9-Sem Frete"}};
  EXPECT_TRUE(Tem(d.texto, fretes.at(Texto(d.xml, "modFrete")))) << Texto(d.xml, "modFrete");
  for (const char* peso : {"pesoB", "pesoL"}) {
    const std::string valor = Texto(Grupo(d.xml, "vol"), peso);
    if (!valor.empty()) {
      EXPECT_TRUE(Tem(d.texto, Numero(valor, 3))) << peso << " " << valor;
    }
  }
  const std::string fone = Texto(Grupo(d.xml, "enderEmit"), "fone");
  if (fone.size() == 10 || fone.size() == 11) {
    const std::string local = fone.substr(2);
    const std::string esperado =
        "(" + fone.substr(0, 2) + ") " + local.substr(0, local.size() - 4) + "-" + local.substr(local.size() - 4);
    EXPECT_TRUE(Tem(d.texto, esperado)) << fone;
  }
  // The town, in a smaller type if it must, whole.
  const std::string cidade = Texto(Grupo(d.xml, "enderDest"), "xMun");
  std::string semQuebras = std::regex_replace(TextoPdfNormalizado(d.pdf, 1, 1), std::regex("\n"), " ");
  EXPECT_TRUE(Tem(semQuebras, cidade)) << cidade;
}

// A caption of page 1, the first below `abaixoDe`: its first word's box, and
// where its box ends on the right (the next caption on its line).
struct TLegenda {
  TCaixaPalavra caixa;
  double direita = 1e9;
};
std::optional<TLegenda> Legenda(const std::vector<TPalavraPdf>& palavras, const std::string& legenda,
                                double abaixoDe) {
  const std::vector<std::string> partes = Palavras(legenda);
  for (size_t i = 0; i + partes.size() <= palavras.size(); ++i) {
    bool igual = palavras[i].caixa.y > abaixoDe;
    for (size_t k = 0; k < partes.size() && igual; ++k) igual = palavras[i + k].texto == partes[k];
    if (!igual) continue;
    TLegenda l{palavras[i].caixa};
    const double fim = palavras[i + partes.size() - 1].caixa.xFim;
    for (const TPalavraPdf& p : palavras)
      if (std::fabs(p.caixa.y - l.caixa.y) < 1 && p.caixa.x > fim) l.direita = std::min(l.direita, p.caixa.x);
    return l;
  }
  return std::nullopt;
}
// The words printed in the box of `l`, under it down to `base`, joined by blanks.
std::string TextoDaCaixa(const std::vector<TPalavraPdf>& palavras, const TLegenda& l, double base) {
  std::string texto;
  for (const TPalavraPdf& p : palavras)
    if (p.caixa.y > l.caixa.y + 3 && p.caixa.y < base && p.caixa.x >= l.caixa.x - 3 && p.caixa.xFim <= l.direita)
      texto += (texto.empty() ? "" : " ") + p.texto;
  return texto;
}
std::string SoUmBranco(const std::string& texto) {
  std::string t;
  for (const std::string& palavra : Palavras(std::regex_replace(texto, std::regex("&amp;"), "&")))
    t += (t.empty() ? "" : " ") + palavra;
  return t;
}

// The carrier and its vehicle as the NF-e names them, blank without them
// (no carrier made up from the freight mode), and the first volume's kind,
// brand and numbering whole, each in its own box.
void ConfereTransporte(const TDanfeLido& d) {
  const std::vector<TPalavraPdf> palavras = PalavrasPdf(d.pdf, 1, 1);
  const auto titulo = Legenda(palavras, "TRANSPORTADOR / VOLUMES", 0);
  ASSERT_TRUE(titulo);
  const auto linha2 = Legenda(palavras, "ENDEREÇO", titulo->caixa.y);
  const auto volumes = Legenda(palavras, "QUANTIDADE", titulo->caixa.y);
  ASSERT_TRUE(linha2 && volumes);
  const auto itens = Legenda(palavras, "DADOS DO PRODUTO", volumes->caixa.y);
  ASSERT_TRUE(itens);
  const std::string transporta = Grupo(d.xml, "transporta"), veiculo = Grupo(d.xml, "veicTransp"),
                    vol = Grupo(d.xml, "vol");
  const struct {
    const char* legenda;
    double base;
    std::string valor;
  } caixas[] = {
      {"RAZÃO SOCIAL", linha2->caixa.y, Texto(transporta, "xNome")},
      {"CÓDIGO ANTT", linha2->caixa.y, Texto(veiculo, "RNTC")},
      {"PLACA DO VEÍCULO", linha2->caixa.y, Texto(veiculo, "placa")},
      {"ENDEREÇO", volumes->caixa.y, Texto(transporta, "xEnder")},
      {"MUNICÍPIO", volumes->caixa.y, Texto(transporta, "xMun")},
      {"INSCRIÇÃO ESTADUAL", volumes->caixa.y, Texto(transporta, "IE")},
      {"ESPÉCIE", itens->caixa.y, Texto(vol, "esp")},
      {"MARCA", itens->caixa.y, Texto(vol, "marca")},
      {"NUMERAÇÃO", itens->caixa.y, Texto(vol, "nVol")},
  };
  for (const auto& c : caixas) {
    const auto legenda = Legenda(palavras, c.legenda, titulo->caixa.y);
    ASSERT_TRUE(legenda) << c.legenda;
    EXPECT_EQ(TextoDaCaixa(palavras, *legenda, c.base), SoUmBranco(c.valor)) << c.legenda;
  }
}

// Every instalment: its whole number, due date and value.
void ConfereDuplicatas(const TDanfeLido& d) {
  const std::vector<std::string> palavras = Palavras(d.texto);
  for (const std::string& dup : Grupos(d.xml, "dup"))
    for (const std::string& parte : {Texto(dup, "nDup"), Data(Texto(dup, "dVenc")), Numero(Texto(dup, "vDup"), 2)})
      EXPECT_NE(std::find(palavras.begin(), palavras.end(), parte), palavras.end()) << Texto(dup, "nDup") << ": " << parte;
}

// The complementary information and the fisco's text whole, over the
// sheets they need; "FL x/y" counting every sheet; "SEM VALOR FISCAL" on
// every sheet of a homologation document, on none of a production one.
void ConfereDadosAdicionais(const TDanfeLido& d) {
  const std::vector<std::string> palavras = Palavras(d.texto);
  for (const char* elemento : {"infCpl", "infAdFisco"}) {
    const std::string texto = std::regex_replace(Texto(d.xml, elemento), std::regex("#"), " ");
    EXPECT_TRUE(EmOrdem(palavras, texto)) << elemento << ": " << texto;
  }
  const bool homologacao = Texto(d.xml, "tpAmb") == "2";
  for (int p = 1; p <= d.paginas; ++p) {
    const std::string pagina = TextoPdfNormalizado(d.pdf, p, p);
    EXPECT_TRUE(Tem(pagina, "FL " + std::to_string(p) + " / " + std::to_string(d.paginas))) << p;
    EXPECT_EQ(Tem(pagina, "** SEM VALOR FISCAL **"), homologacao) << p;
  }
}

// The contingency code's barcode on the paper forms only (tpEmis 2 and 5),
// beside the key's; each contingency's own notice.
void ConfereContingencia(const TDanfeLido& d) {
  const std::string tpEmis = Texto(d.xml, "tpEmis");
  const std::vector<std::string> codigos = CodigosDeBarras(d.pdf, 1);
  std::smatch chave;
  ASSERT_TRUE(std::regex_search(d.xml, chave, std::regex("Id=\"NFe([0-9]{44})\"")));
  EXPECT_NE(std::find(codigos.begin(), codigos.end(), chave[1].str()), codigos.end());
  EXPECT_EQ(codigos.size(), tpEmis == "2" || tpEmis == "5" ? 2u : 1u) << "tpEmis " << tpEmis;
  const std::map<std::string, std::string> avisos = {
      {"2", "Contingência - impresso em decorrência"}, {"4", "EPEC"}, {"5", "FS-DA"},
      {"6", "SVC-AN"}, {"7", "SVC-RS"}};
  for (const auto& [codigo, aviso] : avisos) EXPECT_EQ(Tem(d.texto, aviso), codigo == tpEmis) << aviso;
}

// The type at the taxpayer manual's sizes, read from the PDF's own text
// operators: nothing below 5 pt; the field captions at 6 pt at least,
// "DANFE" at 12, the number, series and sheet at 10.
void ConfereTamanhos(const TDanfeLido& d) {
  for (int p = 1; p <= d.paginas; ++p) {
    const std::vector<TCorridaPdf> corridas = CorridasPdf(d.pdf, p);
    ASSERT_FALSE(corridas.empty()) << p;
    double menor = 100;
    for (const TCorridaPdf& c : corridas) menor = std::min(menor, c.tamanho);
    EXPECT_GE(menor, 5 - 1e-9) << "page " << p;
    const std::map<std::string, double> minimos = {
        {"CHAVE", 6}, {"PROTOCOLO", 6}, {"NATUREZA", 6}, {"INSCRIÇÃO", 6}, {"CNPJ/CPF", 6}, {"RAZÃO", 6},
        {"PLACA", 6}, {"DANFE", 12}, {"Nº", 10}, {"SÉRIE", 10}, {"FL", 10}};
    std::map<std::string, int> vistas;
    for (const TPalavraPdf& palavra : PalavrasPdf(d.pdf, p, p)) {
      const auto minimo = minimos.find(palavra.texto);
      if (minimo == minimos.end()) continue;
      const double tamanho = TamanhoDaPalavra(corridas, palavra.caixa);
      if (tamanho == 0) continue;  // the landscape stub's, turned
      ++vistas[palavra.texto];
      // (A contingency's notice names the DANFE too, in the notice's type.)
      if (palavra.texto == "DANFE" && tamanho < minimo->second) continue;
      if (palavra.texto == "DANFE") ++vistas["DANFE no título"];
      EXPECT_GE(tamanho, minimo->second - 1e-9) << palavra.texto << " on page " << p;
    }
    for (const char* sempre : {"CHAVE", "DANFE no título", "Nº", "SÉRIE", "FL"}) EXPECT_GE(vistas[sempre], 1) << sempre;
  }
}

// A4 in the orientation the NF-e asks (tpImp 2: landscape), every sheet;
// the receipt stub across the top in portrait, down the left side in
// landscape, its text turned.
void ConfereOrientacao(const TDanfeLido& d) {
  const bool paisagem = Texto(d.xml, "tpImp") == "2";
  std::string info;
  tezmo::test::Executa("pdfinfo -f 1 -l " + std::to_string(d.paginas) + " '" + d.pdf + "'", &info);
  const auto folhas = Todos(info, paisagem ? "(Page +[0-9]+ size: +842 x 595 )" : "(Page +[0-9]+ size: +595 x 842 )");
  EXPECT_EQ(static_cast<int>(folhas.size()), d.paginas) << info;
  for (int p = 1; p <= d.paginas; ++p) {
    bool canhoto = false;
    for (const TPalavraPdf& palavra : PalavrasPdf(d.pdf, p, p)) {
      if (palavra.texto != "RECEBEMOS") continue;
      const TCaixaPalavra& c = palavra.caixa;
      canhoto = paisagem ? c.xFim < 100 && c.yFim - c.y > c.xFim - c.x : c.y < 100 && c.xFim - c.x > c.yFim - c.y;
    }
    EXPECT_TRUE(canhoto) << "stub on page " << p;
  }
}

// `xml` with every <elemento> of the first `grupo` set to `valor`.
std::string ComValor(std::string xml, const std::string& grupo, const std::string& elemento,
                     const std::string& valor) {
  const size_t inicio = xml.find("<" + grupo);
  const size_t fim = xml.find("</" + grupo + ">", inicio);
  std::string dentro = xml.substr(inicio, fim - inicio);
  dentro = std::regex_replace(dentro, std::regex("<" + elemento + ">[^<]*</" + elemento + ">"),
                              "<" + elemento + ">" + valor + "</" + elemento + ">");
  return xml.replace(inicio, fim - inicio, dentro);
}

// `xml` with its first `n` items only.
std::string PrimeirosItens(std::string xml, int n) {
  const size_t inicio = xml.find("<det nItem=\"" + std::to_string(n + 1) + "\"");
  const size_t fim = xml.rfind("</det>") + 6;
  return xml.erase(inicio, fim - inicio);
}

std::string Repete(const std::string& texto, size_t tamanho) {
  std::string r;
  for (int i = 1; r.size() < tamanho; ++i) r += texto + std::to_string(i) + " ";
  return r.substr(0, tamanho - 1) + "F";
}

std::string Parcelas(int n, const std::string& prefixo) {
  std::string dups;
  for (int i = 1; i <= n; ++i) {
    char numero[8];
    std::snprintf(numero, sizeof numero, "%02d", i);
    dups += "<dup><nDup>" + prefixo + numero + "</nDup><dVenc>2027-" + std::string(i % 12 < 9 ? "0" : "") +
            std::to_string(i % 12 + 1) + "-10</dVenc><vDup>" + std::to_string(1000 + i) + ".50</vDup></dup>";
  }
  return dups;
}

// `xml` with the `n`-th item's (from 0) ICMS group replaced by `grupo`.
std::string ComIcms(std::string xml, int n, const std::string& grupo) {
  size_t inicio = 0;
  for (int i = 0; i <= n; ++i) inicio = xml.find("<ICMS>", inicio) + 6;
  return xml.replace(inicio, xml.find("</ICMS>", inicio) - inicio, grupo);
}

struct TCaso {
  const char* nome;
  std::function<std::string()> xml;
};

}  // namespace

TEST(DanfeDocumentos, CadaValorComoODocumentoOTraz) {
  const std::string nfe = DocumentoReal("nfe.xml"), nfe40 = DocumentoReal("nfe_4.0.xml");
  const TCaso casos[] = {
      {"unit value in its decimals (37.6450000000)", [] { return DocumentoReal("mod55-nfe_5.xml"); }},
      {"unit values, thousands, rates, IPI beside an information, carrier's CNPJ, weights",
       [&] { return nfe; }},
      {"unit values 7.1550000, 5.12316 and 50 beside their products' values",
       [&] {
         std::string xml = ComValor(nfe40, "prod", "vUnCom", "7.1550000");
         xml = ComValor(xml, "prod", "qCom", "6.0000");
         xml = ComValor(xml, "prod", "vProd", "42.93");
         return xml;
       }},
      {"V. TOTAL is the product's value, the discount apart",
       [&] { return std::regex_replace(nfe40, std::regex("</vProd>"), "</vProd><vDesc>2.89</vDesc>", std::regex_constants::format_first_only); }},
      {"IPI rate 9.75", [&] { return ComValor(nfe, "IPITrib", "pIPI", "9.75"); }},
      {"approximate taxes (Lei 12.741/2012)", [] { return DocumentoReal("mod55-nfe.xml"); }},
      {"interstate ICMS shares (EC 87/2015)", [&] { return nfe40; }},
      {"import tax and FCP",
       [&] {
         std::string xml = ComValor(nfe40, "ICMSTot", "vII", "1234.56");
         return ComValor(xml, "ICMSTot", "vFCP", "77.01");
       }},
      {"issuer with a CPF, carrier with a CPF, a mobile phone",
       [&] {
         std::string xml = std::regex_replace(nfe40, std::regex("<emit>\\s*<CNPJ>[0-9]*</CNPJ>"),
                                              "<emit><CPF>12345678909</CPF>");
         xml = std::regex_replace(xml, std::regex("<transporta>\\s*<CNPJ>[0-9]*</CNPJ>"),
                                  "<transporta><CPF>98765432100</CPF>");
         return ComValor(xml, "enderEmit", "fone", "11987654321");
       }},
      {"freight by a third party", [&] { return ComValor(nfe40, "transp", "modFrete", "2"); }},
      {"own freight of the sender", [&] { return ComValor(nfe40, "transp", "modFrete", "3"); }},
      {"own freight of the recipient", [&] { return ComValor(nfe40, "transp", "modFrete", "4"); }},
      {"recipient's town of 40 characters",
       [&] { return ComValor(nfe40, "enderDest", "xMun", "SAO JOSE DO VALE DO RIO PRETO DAS ALMAS"); }},
      {"twelve instalments", [] { return DocumentoReal("nfe_com_12_duplicatas.xml"); }},
      {"fifteen instalments, numbers of 14 characters",
       [&] {
         const std::string xml = DocumentoReal("nfe_com_12_duplicatas.xml");
         const size_t inicio = xml.find("<dup>"), fim = xml.rfind("</dup>") + 6;
         return std::string(xml).replace(inicio, fim - inicio, Parcelas(15, "000004880-"));
       }},
      {"fisco's text of 1434 and complementary information of 3000 characters",
       [] {
         std::string xml = DocumentoReal("mod55-nfe_5.xml");
         xml = ComValor(xml, "infAdic", "infAdFisco", Repete("FISCO", 1434));
         return ComValor(xml, "infAdic", "infCpl", Repete("CONTRIB", 3000));
       }},
      {"EPEC", [] { return DocumentoReal("mod55-nfe_3.xml"); }},
      {"EPEC in homologation, its complementary information over two sheets",
       [] {
         std::string xml = ComValor(DocumentoReal("mod55-nfe_3.xml"), "ide", "tpAmb", "2");
         return ComValor(xml, "infAdic", "infCpl", Repete("HOMOLOG", 4000));
       }},
      {"FS-DA", [] { return DocumentoReal("mod55-nfe_4.xml"); }},
      {"SVC-AN", [] { return DocumentoReal("nfe_layout4_contingencia_sem_assinatura.xml"); }},
      {"an authorised sale cancelled", [] { return DocumentoReal("cancelada_55_new.xml"); }},
      {"layout 3.10", [] { return DocumentoReal("2017protocoled.xml"); }},
      // The manual's sizes and orientation.
      {"unit values 1.234,5678 and 123.456,7891 at 5 pt at least, whole",
       [&] {
         std::string xml = ComValor(nfe40, "prod", "vUnCom", "123456.7891");
         return ComValor(ComValor(xml, "det", "vUnCom", "1234.5678"), "det", "qCom", "1.0000");
       }},
      {"the largest unit value among 41 items, landscape",
       [&] { return ComValor(ComValor(nfe, "prod", "vUnCom", "9999999999.9999999999"), "ide", "tpImp", "2"); }},
      {"an issuer's street of 60 characters",
       [&] { return ComValor(nfe40, "enderEmit", "xLgr", "AVENIDA DOUTOR JOAQUIM FRANCISCO DE ASSIS BRASIL DO NORTE"); }},
      {"the added totals in three rows",
       [&] {
         std::string xml = ComValor(nfe40, "ICMSTot", "vII", "123456789012.34");
         xml = ComValor(xml, "ICMSTot", "vFCP", "123456789012.35");
         xml = ComValor(xml, "ICMSTot", "vFCPST", "123456789012.36");
         return ComValor(xml, "ICMSTot", "vTotTrib", "123456789012.37");
       }},
      {"landscape (tpImp 2), 41 items over its sheets", [&] { return ComValor(nfe, "ide", "tpImp", "2"); }},
      {"landscape, 29 items over its sheets",
       [&] { return ComValor(PrimeirosItens(nfe, 29), "ide", "tpImp", "2"); }},
      {"portrait, 29 items over two sheets", [&] { return PrimeirosItens(nfe, 29); }},
      {"landscape EPEC in homologation, its complementary information over sheets",
       [] {
         std::string xml = ComValor(DocumentoReal("mod55-nfe_3.xml"), "ide", "tpImp", "2");
         xml = ComValor(xml, "ide", "tpAmb", "2");
         return ComValor(xml, "infAdic", "infCpl", Repete("PAISAGEM", 4000));
       }},
      {"landscape, an authorised sale cancelled",
       [] { return ComValor(DocumentoReal("cancelada_55_new.xml"), "ide", "tpImp", "2"); }},
      // The carrier as the NF-e names it, the CST of every ICMS group, the
      // volume's texts whole and every number grouped.
      {"freight hired by the sender (modFrete 0) without a carrier",
       [&] { return std::regex_replace(nfe40, std::regex("<transporta>[\\s\\S]*?</transporta>"), ""); }},
      {"carrier's vehicle with its ANTT code",
       [&] {
         return Troca(nfe40, "</transporta>",
                      "</transporta><veicTransp><placa>ABC1D23</placa><UF>SP</UF><RNTC>12345678</RNTC></veicTransp>");
       }},
      {"a vehicle sold, freight by the recipient without a carrier (3.10, ICMS60)",
       [] { return DocumentoReal("mod55-nfe-veiculo.xml"); }},
      {"single-phase fuel ICMS: ICMS02, ICMS15, ICMS53, ICMS61",
       [&] {
         std::string xml = ComIcms(nfe, 0,
                                   "<ICMS02><orig>0</orig><CST>02</CST><qBCMono>1000.0000</qBCMono>"
                                   "<adRemICMS>1.2200</adRemICMS><vICMSMono>1220.00</vICMSMono></ICMS02>");
         xml = ComIcms(xml, 1,
                       "<ICMS15><orig>0</orig><CST>15</CST><qBCMono>500.0000</qBCMono><adRemICMS>1.2200</adRemICMS>"
                       "<vICMSMono>610.00</vICMSMono><qBCMonoReten>500.0000</qBCMonoReten>"
                       "<adRemICMSReten>1.2200</adRemICMSReten><vICMSMonoReten>610.00</vICMSMonoReten></ICMS15>");
         xml = ComIcms(xml, 2,
                       "<ICMS53><orig>1</orig><CST>53</CST><qBCMono>100.0000</qBCMono><adRemICMS>1.2200</adRemICMS>"
                       "<vICMSMonoOp>122.00</vICMSMonoOp><pDif>100.0000</pDif><vICMSMonoDif>122.00</vICMSMonoDif>"
                       "</ICMS53>");
         return ComIcms(xml, 3,
                        "<ICMS61><orig>2</orig><CST>61</CST><qBCMonoRet>200.0000</qBCMonoRet>"
                        "<adRemICMSRet>1.2200</adRemICMSRet><vICMSMonoRet>244.00</vICMSMonoRet></ICMS61>");
       }},
      {"ICMS passed on by the substitute (ICMSST) in layout 3.10",
       [] {
         return ComIcms(DocumentoReal("2017protocoled.xml"), 0,
                        "<ICMSST><orig>0</orig><CST>41</CST><vBCSTRet>100.00</vBCSTRet><vICMSSTRet>18.00</vICMSSTRet>"
                        "<vBCSTDest>100.00</vBCSTDest><vICMSSTDest>12.00</vICMSSTDest></ICMSST>");
       }},
      {"brand and kind of 60 characters",
       [&] {
         return Troca(nfe40, "<nVol>",
                      "<esp>CAIXAS DE PAPELAO ONDULADO PARA PRODUTOS FRAGEIS E PERECIVEI</esp>"
                      "<marca>INDUSTRIA BRASILEIRA DE EMBALAGENS PLASTICAS E METALICAS LTD</marca><nVol>");
       }},
      {"unit value at the schema's maximum (9999999999.9999999999)",
       [&] { return ComValor(nfe40, "prod", "vUnCom", "9999999999.9999999999"); }},
      {"an item with every value at the schema's maximum, portrait",
       [&] {
         std::string xml = ComValor(nfe40, "prod", "cProd", std::string(60, '7'));
         xml = ComValor(xml, "prod", "uCom", "UNIDAD");
         xml = ComValor(xml, "prod", "qCom", "99999999999.9999");
         xml = ComValor(xml, "prod", "vUnCom", "9999999999.9999999999");
         xml = ComValor(xml, "prod", "vProd", "9999999999999.99");
         xml = Troca(xml, "<vFrete>11.89</vFrete>", "<vFrete>11.89</vFrete><vDesc>9999999999999.99</vDesc>");
         xml = ComValor(xml, "ICMS00", "vBC", "9999999999999.99");
         xml = ComValor(xml, "ICMS00", "pICMS", "999.9999");
         xml = ComValor(xml, "ICMS00", "vICMS", "9999999999999.99");
         return Troca(xml, "</ICMS>",
                      "</ICMS><IPI><cEnq>999</cEnq><IPITrib><CST>50</CST><vBC>9999999999999.99</vBC>"
                      "<pIPI>999.9999</pIPI><vIPI>9999999999999.99</vIPI></IPITrib></IPI>");
       }},
  };
  PastaTemporaria pasta;
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    TDanfeLido d;
    d.xml = caso.xml();
    auto danfe = NovoDanfe(d.xml);
    d.pdf = pasta / (std::to_string(&caso - casos) + ".pdf");
    danfe->SaveToFile(d.pdf);
    // DANFE_PASTA_REVISAO=folder keeps a copy of every PDF to look at.
    if (const char* revisao = std::getenv("DANFE_PASTA_REVISAO"))
      tezmo::test::Executa("cp '" + d.pdf + "' '" + revisao + "/'");
    d.texto = TextoPdfNormalizado(d.pdf);
    d.paginas = PaginasPdf(d.pdf);
    ConfereItens(d);
    ConfereInformacaoDoItem(d);
    ConfereTotais(d);
    ConfereCadastros(d);
    ConfereTransporte(d);
    ConfereDuplicatas(d);
    ConfereDadosAdicionais(d);
    ConfereContingencia(d);
    ConfereTamanhos(d);
    ConfereOrientacao(d);
  }
}
