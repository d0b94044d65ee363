/*
 * Builds sale requests as lines of semicolon-separated fields, each line starting with its record
 * code. VendaTxt writes the whole sale; VendaNumerada takes its 2-item form and rewrites just the
 * records that carry the number, the key and the buyer. TextoTxt joins such lines into one text,
 * while PreparaPastaPrograma stands apart and sets up the folder.
 */
#include "VendaTxt.h"

#include <filesystem>

#include "foundation/texto/uPastaPrograma.h"
#include "foundation/txt/uTxtFramework.h"

namespace tezmo::bench {

std::vector<std::string> VendaTxt(int itens, bool layout400) {
  std::vector<std::string> linhas = {
      layout400 ? "0000;4.00;ENVIO" : "0000;3.10;ENVIO",
      "1000;1",
      std::string("2000;") + (layout400 ? "4.00" : "3.10") +
          ";NFe35261211222333000181550010000012341000012349",
      layout400 ? "2100;35;00001234;VENDA;55;1;1234;2026-12-15T10:30:00-03:00;;1;1;3550308;1;1;9;2;"
                  "1;0;1;0;ERP;0"
                : "2100;35;00001234;VENDA;0;55;1;1234;2026-12-15T10:30:00-03:00;;1;1;3550308;1;1;9;"
                  "2;1;0;1;0;ERP",
      "2200;11222333000181;COMERCIAL TEZMO DE TESTE LTDA;;123456789012;;;;3",
      "2210;RUA DAS FLORES;100;;CENTRO;3550308;SAO PAULO;SP;01001000;1058;BRASIL;1133334444",
      "2300;58321647000103;CLIENTE DESTINO S A;1;244012345112",
      "2310;AVENIDA BRASIL;2500;;JARDIM NOVO;3509502;CAMPINAS;SP;13010000"};
  // Layout 4.00 has three more product fields before EXTIPI.
  const std::string semFiscal = layout400 ? ";;;;;;;" : ";;;;";
  // Each item adds five records to the eight opening ones: 2 items in layout 4.00 give 8 + 10 + 3
  // closing records, 21 lines.
  for (int i = 1; i <= itens; ++i) {
    linhas.push_back(
        "3000;P" + std::to_string(i) + ";7891234567895;PARAFUSO SEXTAVADO ACO 10MM;73181500" +
        semFiscal +
        "5102;UN;100.0000;1.5000000000;150.00;7891234567895;UN;100.0000;1.5000000000;;;;;"
        "1;PED123;" +
        std::to_string(i) + ";");
    linhas.push_back("3090;28.50");
    // Taxes follow from the item's 100 x 1.50 = 150.00: 18% is 27.00, 1.65% is 2.475, written
    // 2.48, and 7.60% is 11.40.
    linhas.push_back("3100;0;00;3;150.00;18.00;27.00");
    linhas.push_back("3200;01;150.00;1.65;2.48");
    linhas.push_back("3300;01;150.00;7.60;11.40");
  }
  linhas.push_back(
      "4000;0.00;0.00;0.00;;;;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;"
      "0.00;0.00;0.00;0.00;0.00;");
  linhas.push_back("5000;9");
  if (layout400) linhas.push_back("6510;01;0.00;0;");
  return linhas;
}

std::vector<std::string> VendaNumerada(int numero, const std::string& email) {
  const std::string nNF = std::to_string(numero);
  // `numero` must be non-negative and have at most 8 digits, as the unsigned subtraction would
  // wrap at 9.
  const std::string cNF = std::string(8 - nNF.size(), '0') + nNF;
  // 20 + 5 + 9 + 1 + 8 = 43 digits; 1234 gives the ones in VendaTxt's own key.
  const std::string semDigito =
      std::string("35261211222333000181") + "55001" + std::string(9 - nNF.size(), '0') + nNF + "1" + cNF;
  const std::string digito = Modulo11(semDigito, 9, false);
  std::vector<std::string> linhas = VendaTxt(2, true);
  for (std::string& linha : linhas) {
    if (linha.rfind("2000;", 0) == 0) {
      linha = "2000;4.00;NFe" + semDigito + digito;
    } else if (linha.rfind("2100;", 0) == 0) {
      // Repeats the cNF, number and check digit of the key in record 2000, so the two must change
      // together.
      linha = "2100;35;" + cNF + ";VENDA;55;1;" + nNF + ";2026-12-15T10:30:00-03:00;;1;1;3550308;1;1;" + digito +
              ";2;1;0;1;0;ERP;0";
    } else if (linha.rfind("2300;", 0) == 0) {
      linha += ";;;" + email;
    }
  }
  return linhas;
}

std::string TextoTxt(const std::vector<std::string>& linhas) {
  std::string texto;
  for (const auto& linha : linhas) texto += linha + "\r\n";
  return texto;
}

void PreparaPastaPrograma() {
  static const bool pronta = [] {
    const auto pasta = std::filesystem::temp_directory_path() / "tezmo-bench";
    // Log exists before the program learns of the folder.
    std::filesystem::create_directories(pasta / "Log");
    DefinePastaPrograma(pasta.string());
    return true;
  }();
  (void)pronta;
}

}  // namespace tezmo::bench
