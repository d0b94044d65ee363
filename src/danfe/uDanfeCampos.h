#pragma once
// The texts of the DANFE's boxes that follow a rule, as pure functions of the
// values read from the document.

#include <optional>
#include <string>

#include "danfe/uDanfeDados.h"

// The 36-digit contingency data code: cUF, tpEmis, the issuer's CNPJ made 14
// long with zeros on the left (a longer one cut), vNF in cents (14 digits),
// "1"/"2" for vICMS > 0, "1"/"2" for vST > 0, the day of dhEmi, then the
// modulo-11 check digit (base 9). Throws std::invalid_argument when a
// character that must be a digit is not.
std::string DadoAdicional(const TDadosDanfe& d);

// The key in 11 groups of 4 digits, the contingency code in 9.
std::string ChaveFormatada(const std::string& chave);
std::string DadoAdicionalFormatado(const std::string& codigo);

// "PROTOCOLO DE AUTORIZAÇÃO DE USO" when tpEmis is not "5" and there is a
// protocol number, else "DADOS DA NF-E".
std::string LegendaProtocolo(const TDadosDanfe& d);
// tpEmis "2": the formatted contingency code; otherwise with a protocol:
// nProt, two blanks, dd/mm/yyyy, a blank, hh:mm:ss of dhRecbto; otherwise
// nothing is printed.
std::optional<std::string> TextoProtocolo(const TDadosDanfe& d, const std::string& dadoAdicional);

// The issuer's address lines of the header.
std::string RuaEmitente(const TDadosDanfe& d);            // "xLgr, nro" (street alone for nro "0")
std::string ComplementoBairroEmitente(const TDadosDanfe& d);  // "xCpl - xBairro" or xBairro
std::string CepCidadeUfEmitente(const TDadosDanfe& d);    // "01310-100 - xMun - UF"
std::string Cep(const std::string& cep);                  // "01310-100", "" for an empty CEP

// A tax number masked: the CPF as "123.456.789-09" when there is one, else
// the CNPJ as "11.222.333/0001-81"; empty when both are.
std::string CnpjOuCpf(const std::string& cnpj, const std::string& cpf);
// A phone number of 8 to 11 digits masked as the NF-e's phones are written
// ("(11) 3322-4455", "(11) 98765-4321", "3322-4455"); any other as it is.
std::string Telefone(const std::string& fone);

// The recipient's tax number (CnpjOuCpf), street line ("xLgr nro - xCpl") and the exit date and time.
std::string DocumentoDestinatario(const TDadosDanfe& d);
std::string EnderecoDestinatario(const TDadosDanfe& d);
std::string DataSaida(const TDadosDanfe& d);
std::string HoraSaida(const TDadosDanfe& d);

// The freight mode's code and meaning ("2-Terceiros"; an unknown code as it
// is) and the carrier's tax number (CnpjOuCpf). The carrier's other boxes
// print transporta's and veicTransp's texts as they stand, blank without
// them, whatever the mode: the DANFE names no carrier the NF-e does not.
std::string FretePorConta(const TDadosDanfe& d);
std::string DocumentoTransportador(const TDadosDanfe& d);

// The notice line: "**  SEM VALOR FISCAL **" outside production, plus the
// sentence of the contingency tpEmis names (the paper forms FS-IA and FS-DA,
// EPEC, SVC-AN, SVC-RS, ...); nothing more for a normal emission.
std::string AvisoValorFiscal(const TDadosDanfe& d);

// A memo's text: every "#" is a line break.
std::string TextoMemo(const std::string& texto);
