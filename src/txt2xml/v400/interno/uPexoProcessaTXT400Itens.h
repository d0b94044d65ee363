#pragma once
// The item step of the 4.00 builder: one det per item of the auxiliary
// document, with its product, specific-product groups, taxes, returned taxes
// and additional information, in schema order.

#include "docmodel/v400/procNFe_v400.h"

void MontaItens400(const procNFe_v400::IXMLInfNFe& aux, const procNFe_v400::IXMLInfNFe& inf);
