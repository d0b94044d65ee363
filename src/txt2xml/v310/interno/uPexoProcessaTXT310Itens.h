#pragma once
// The item step of the 3.10 builder: one det per item of the auxiliary
// document, with its product, specific-product groups, taxes, returned taxes
// and additional information, in schema order.

#include "docmodel/v310/procNFe_v310.h"

void MontaItens310(const procNFe_v310::IXMLInfNFe& aux, const procNFe_v310::IXMLInfNFe& inf);
