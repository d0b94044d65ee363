#pragma once
// The DANFE form of the NF-e 3.10 layout (see uKelvoDanfeBase.h).

#include "danfe/uKelvoDanfeBase.h"
#include "docmodel/v310/procNFe_v310.h"

class TfrmKelvoDanfe
    : public TfrmKelvoDanfeModelo<procNFe_v310::IXMLTNfeProc, procNFe_v310::NewnfeProc, procNFe_v310::GetnfeProc> {
 public:
  TfrmKelvoDanfe() : TfrmKelvoDanfeModelo("3.10", TLayoutDanfe::v310) {}
};
