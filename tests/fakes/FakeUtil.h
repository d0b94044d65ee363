#pragma once
// Small pieces the stand-ins share: Base64, gzip, SEFAZ date-times, XML text.

#include <string>

namespace tezmo::fakes {

std::string Base64(const std::string& dados);
std::string DeBase64(const std::string& texto);
std::string Gzip(const std::string& dados);
// Now plus `segundos`, as SEFAZ writes it: "2026-12-15T16:05:03-03:00".
std::string DataHoraSefaz(int segundos = 0);
std::string EscapaXml(const std::string& texto);
// "<nome>" + escaped value + "</nome>".
std::string Tag(const std::string& nome, const std::string& valor);

}  // namespace tezmo::fakes
