#pragma once
// The lists the look-up editors offer, read from the configuration database
// (shown text, stored code), in code order.

#include <QString>
#include <utility>
#include <vector>

using TListaCodigos = std::vector<std::pair<QString, QString>>;

// DES_WEBSERVICE and COD_WEBSERVICE of QZEV_WEBSERVICE.
TListaCodigos ListaWebServices();
// The same, of the sets with a DF-e distribution address (production or
// homologation); with `ouDownload`, also those with an NF-e download one.
TListaCodigos ListaWebServicesDfe(bool ouDownload);
// The set of the national environment, which serves every company's DF-e.
inline const QString kWebServiceAmbienteNacional = QStringLiteral("91");
// DES_UF and COD_UF of QZEV_ESTADOS.
TListaCodigos ListaEstados();
