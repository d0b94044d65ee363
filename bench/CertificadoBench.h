#pragma once
// The company certificate the benchmarks sign with, issued once per process
// by a scratch authority.

#include <memory>

class TCertificado;

const std::shared_ptr<TCertificado>& CertificadoEmpresa();
