#pragma once
// The CNPJ a company certificate was issued to, as ICP-Brasil certificates
// carry it: the other-name 2.16.76.1.3.3 of the subject's alternative names
// or, failing that, the 14 digits after the last ":" of the subject's common
// name ("RAZAO SOCIAL LTDA:12345678000195").

#include <string>

class TCertificado;

// The 14 digits, or "" when the certificate names no CNPJ.
std::string CnpjDoCertificado(const TCertificado& certificado);
