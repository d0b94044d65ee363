#pragma once
// The DANFE form of the NF-e 4.00 layout (see uKelvoDanfeBase.h).

#include "danfe/uKelvoDanfeBase.h"
#include "docmodel/v400/procNFe_v400.h"

class TfrmKelvoDanfe400
    : public TfrmKelvoDanfeModelo<procNFe_v400::IXMLTNfeProc, procNFe_v400::NewnfeProc, procNFe_v400::GetnfeProc> {
 public:
  TfrmKelvoDanfe400() : TfrmKelvoDanfeModelo("4.00", TLayoutDanfe::v400) {}
};
