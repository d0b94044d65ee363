#pragma once
// Small text helpers every floor uses: letter case (ASCII only, whatever the
// machine's locale), digits, containment and replacement without regard to
// case.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One ASCII letter in the other case; any other byte as it is.
char Maiuscula(char c);
char Minuscula(char c);

std::string Maiusculas(std::string texto);
std::string Minusculas(std::string texto);

// Same text when ASCII letter case is ignored.
bool IguaisSemCaixa(std::string_view a, std::string_view b);

// `procurado` stands in `texto` at `posicao`, letter case ignored; an empty
// `procurado` is never found.
bool TemNaPosicaoSemCaixa(const std::string& texto, std::size_t posicao, const std::string& procurado);

// Not empty and made of the decimal digits 0 to 9 only.
bool SoDigitos(const std::string& texto);
// The number the digits write ("035" is 35); none when the text is not
// digits only (SoDigitos) or has more than nine of them.
std::optional<int> NumeroDosDigitos(const std::string& texto);
// An NF-e access key as it may be stored or put in a request: 44 digits.
bool ChaveAcessoValida(const std::string& chave);

// The text read as a whole number (std::stoll's reading: leading blanks and
// a sign allowed), all of it used; none otherwise.
std::optional<std::int64_t> LeInteiro(const std::string& texto);

bool Contem(const std::string& texto, const std::string& parte);

// Every occurrence of `procurado` (letter case ignored, left to right, not
// overlapping) replaced by `novo`, or followed by `novo` when `substitui` is
// false. An empty `procurado` leaves the text as it is.
std::string TrocaSemCaixa(const std::string& texto, const std::string& procurado, const std::string& novo,
                          bool substitui = true);

// The template with every placeholder of `valores` (letter case ignored, all
// occurrences) replaced by its value in one pass: a value is never searched
// for placeholders itself, and a placeholder without a value stays.
std::string PreencheMarcadores(const std::string& modelo,
                               const std::vector<std::pair<std::string, std::string>>& valores);

// A value from outside (a received document, an answer) as it may stand in
// a log line or a message: every control character (CR, LF, tab, ...)
// written as "\xNN", so it can never break or forge a line.
std::string ValorParaLog(const std::string& valor);
