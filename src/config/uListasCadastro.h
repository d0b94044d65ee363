#pragma once
// The lists the look-up editors offer, read from the configuration database
// (shown text, stored code), in code order.

#include <QString>
#include <utility>
#include <vector>

using TListaCodigos = std::vector<std::pair<QString, QString>>;

// DES_WEBSERVICE and COD_WEBSERVICE of QZEV_WEBSERVICE.
TListaCodigos ListaWebServices();
// DES_UF and COD_UF of QZEV_ESTADOS.
TListaCodigos ListaEstados();
