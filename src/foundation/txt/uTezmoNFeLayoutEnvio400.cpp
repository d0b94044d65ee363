// Layout 4.00 of the emission request (ENVIO), read by the 4.00 TXT-to-NF-e
// builder. One entry per record, in request order; the comment above each
// names the NF-e group it fills (paths below infNFe, "item" records below the
// det opened by the last record 3000).
//
// Names that differ from their NF-e element are kept on purpose, because the
// builder asks for them with these letters (lookups ignore case only):
// "Cuf" (2100), "dDi" and "vAFRMMM" (3001), "qBCprod" (3041), "vFPC" (3100,
// ICMS00's vFCP), "vDEspAdu" (3195), "IdCadIntTran" (6600), "CNPJFAB" (3000).

#include "foundation/txt/uTezmoNFeLayouts.h"

const TLayoutTxt& QzevTxtEnvio400() {
  static const TLayoutTxt lista = {
      // 0000: request header: layout version and request kind
      "Reg=0000;versao;tpOperacao",
      // 1000: batch number
      "Reg=1000;idLote",
      // 2000: infNFe: attributes versao and Id
      "Reg=2000;versao;Id",
      // 2100: ide: identification of the NF-e
      "Reg=2100;Cuf;cNF;natOp;mod;serie;nNF;dhEmi;dhSaiEnt;tpNF;idDest;cMunFG;tpImp;tpEmis;cDV;tpAmb;finNFe;indFinal;indPres;procEmi;verProc;indIntermed",
      // 2110: ide/NFref/refNFe: referenced NF-e access key
      "Reg=2110;refNFe",
      // 2120: ide/NFref/refNF: referenced model 1/1A invoice
      "Reg=2120;cUF;AAMM;CNPJ;mod;serie;nNF",
      // 2130: ide/NFref/refNFP: referenced rural producer invoice
      "Reg=2130;cUF;AAMM;CNPJ_CPF;IE;mod;serie;nNF",
      // 2140: ide/NFref/refCTe: referenced CT-e access key
      "Reg=2140;refCTe",
      // 2150: ide/NFref/refECF: referenced fiscal coupon
      "Reg=2150;mod;nECF;nCOO",
      // 2180: ide: contingency entry (dhCont, xJust)
      "Reg=2180;dhCont;xJust",
      // 2200: emit: issuer
      "Reg=2200;CNPJ_CPF;xNome;xFant;IE;IEST;IM;CNAE;CRT",
      // 2210: emit/enderEmit: issuer address
      "Reg=2210;xLgr;nro;xCpl;xBairro;cMun;xMun;UF;CEP;cPais;xPais;fone",
      // 2250: avulsa: issue by the tax office
      "Reg=2250;CNPJ;xOrgao;matr;xAgente;fone;UF;nDAR;dEmi;vDAR;repEmi;dPag",
      // 2300: dest: recipient
      "Reg=2300;CNPJ_CPF_idEstrangeiro;xNome;indIEDest;IE;ISUF;IM;email",
      // 2310: dest/enderDest: recipient address
      "Reg=2310;xLgr;nro;xCpl;xBairro;cMun;xMun;UF;CEP;cPais;xPais;fone",
      // 2400: retirada: pick-up place
      "Reg=2400;CNPJ_CPF;xLgr;nro;xCpl;xBairro;cMun;xMun;UF;xNome;CEP;cPais;xPais;fone;email;IE",
      // 2500: entrega: delivery place
      "Reg=2500;CNPJ_CPF;xLgr;nro;xCpl;xBairro;cMun;xMun;UF;xNome;CEP;cPais;xPais;fone;email;IE",
      // 2550: autXML: person authorised to obtain the XML
      "Reg=2550;CNPJ_CPF",
      // 3000: det/prod: opens a new item (product)
      "Reg=3000;cProd;cEAN;xProd;NCM;NVE;CEST;indEscala;CNPJFAB;cBenef;EXTIPI;CFOP;uCom;qCom;vUnCom;vProd;cEANTrib;uTrib;qTrib;vUnTrib;vFrete;vSeg;vDesc;vOutro;indTot;xPed;nItemPed;nFCI",
      // 3001: item: prod/DI, import declaration
      "Reg=3001;nDI;dDi;xLocDesemb;UFDesemb;dDesemb;tpViaTransp;vAFRMMM;tpIntermedio;CNPJ;UFTerceiro;cExportador",
      // 3002: item: prod/DI/adi, addition of the declaration
      "Reg=3002;nAdicao;nSeqAdic;cFabricante;vDescDI;nDraw",
      // 3005: item: prod/detExport, export detail
      "Reg=3005;nDraw",
      // 3007: item: prod/detExport/exportInd, indirect export
      "Reg=3007;nRE;chNFe;qExport",
      // 3008: item: prod/rastro, traceability batch
      "Reg=3008;nLote;qLote;dFab;dVal;cAgreg",
      // 3010: item: prod/veicProd, new vehicle
      "Reg=3010;tpOp;chassi;cCor;xCor;pot;cilin;pesoL;pesoB;nSerie;tpComb;nMotor;CMT;dist;anoMod;anoFab;tpPint;tpVeic;espVeic;VIN;condVeic;cMod;cCorDENATRAN;lota;tpRest",
      // 3020: item: prod/med, medicine
      "Reg=3020;cProdANVISA;vPMC;xMotivoIsencao",
      // 3030: item: prod/arma, weapon
      "Reg=3030;tpArma;nSerie;nCano;descr",
      // 3040: item: prod/comb, fuel
      "Reg=3040;cProdANP;descANP;pGLP;pGNn;pGNi;vPart;CODIF;qTemp;UFCons",
      // 3041: item: prod/comb/CIDE
      "Reg=3041;qBCprod;vAliqProd;vCIDE",
      // 3042: item: prod/comb/encerrante, pump meter reading
      "Reg=3042;nBico;nBomba;nTanque;vEncIni;vEncFin",
      // 3050: item: prod/nRECOPI
      "Reg=3050;nRECOPI",
      // 3090: item: imposto/vTotTrib, approximate total of taxes
      "Reg=3090;vTotTrib",
      // 3100: item: imposto/ICMS/ICMS00
      "Reg=3100;orig;CST;modBC;vBC;pICMS;vICMS;pFCP;vFPC",
      // 3103: item: imposto/ICMS/ICMS10
      "Reg=3103;orig;CST;modBC;vBC;pICMS;vICMS;vBCFCP;pFCP;vFCP;modBCST;pMVAST;pRedBCST;vBCST;pICMSST;vICMSST;vBCFCPST;pFCPST;vFCPST",
      // 3106: item: imposto/ICMS/ICMS20
      "Reg=3106;orig;CST;modBC;pRedBC;vBC;pICMS;vICMS;vBCFCP;pFCP;vFCP;vICMSDeson;motDesICMS",
      // 3110: item: imposto/ICMS/ICMS30
      "Reg=3110;orig;CST;modBCST;pMVAST;pRedBCST;vBCST;pICMSST;vICMSST;vBCFCPST;pFCPST;vFCPST;vICMSDeson;motDesICMS",
      // 3113: item: imposto/ICMS/ICMS40
      "Reg=3113;orig;CST;vICMSDeson;motDesICMS",
      // 3116: item: imposto/ICMS/ICMS51
      "Reg=3116;orig;CST;modBC;pRedBC;vBC;pICMS;vICMSOp;pDif;vICMSDif;vICMS;vBCFCP;pFCP;vFCP",
      // 3120: item: imposto/ICMS/ICMS60
      "Reg=3120;orig;CST;vBCSTRet;percST;vICMSSTRet;vBCFCPSTRet;pFCPSTRet;vFCPSTRet;pRedBCEfet;vBCEfet;pICMSEfet;vICMSEfet;vICMSSubstituto",
      // 3123: item: imposto/ICMS/ICMS70
      "Reg=3123;orig;CST;modBC;pRedBC;vBC;pICMS;vICMS;vBCFCP;pFCP;vFCP;modBCST;pMVAST;pRedBCST;vBCST;pICMSST;vICMSST;vBCFCPST;pFCPST;vFCPST;vICMSDeson;motDesICMS",
      // 3126: item: imposto/ICMS/ICMS90, situation and relief
      "Reg=3126;orig;CST;vICMSDeson;motDesICMS",
      // 3127: item: imposto/ICMS/ICMS90, own ICMS
      "Reg=3127;modBC;vBC;pRedBC;pICMS;vICMS;vBCFCP;pFCP;vFCP",
      // 3128: item: imposto/ICMS/ICMS90, ICMS by tax substitution
      "Reg=3128;modBCST;pMVAST;pRedBCST;vBCST;pICMSST;vICMSST;vBCFCPST;pFCPST;vFCPST",
      // 3130: item: imposto/ICMS/ICMSPart, shared ICMS
      "Reg=3130;orig;CST;modBC;vBC;pRedBC;pICMS;vICMS;modBCST;pMVAST;pRedBCST;vBCST;pICMSST;vICMSST;pBCOp;UFST;vBCFCPST;pFCPST;vFCPST",
      // 3133: item: imposto/ICMS/ICMSST, ICMS withheld and passed on
      "Reg=3133;orig;CST;vBCSTRet;vICMSSTRet;vBCSTDest;vICMSSTDest;vBCFCPSTRet;pFCPSTRet;vFCPSTRet;pST;vICMSSubstituto;pRedBCEfet;vBCEfet;pICMSEfet;vICMSEfet",
      // 3136: item: imposto/ICMS/ICMSSN101
      "Reg=3136;orig;CSOSN;pCredSN;vCredICMSSN",
      // 3140: item: imposto/ICMS/ICMSSN102
      "Reg=3140;orig;CSOSN",
      // 3143: item: imposto/ICMS/ICMSSN201
      "Reg=3143;orig;CSOSN;modBCST;pMVAST;pRedBCST;vBCST;pICMSST;vICMSST;vBCFCPST;pFCPST;vFCPST;pCredSN;vCredICMSSN",
      // 3146: item: imposto/ICMS/ICMSSN202
      "Reg=3146;orig;CSOSN;modBCST;pMVAST;pRedBCST;vBCST;pICMSST;vICMSST;vBCFCPST;pFCPST;vFCPST",
      // 3150: item: imposto/ICMS/ICMSSN500
      "Reg=3150;orig;CSOSN;vBCSTRet;pST;vICMSSTRet;vBCFCPSTRet;pFCPSTRet;vFCPSTRet;pRedBCEfet;vBCEfet;pICMSEfet;vICMSEfet;vICMSSubstituto",
      // 3153: item: imposto/ICMS/ICMSSN900, situation
      "Reg=3153;orig;CSOSN",
      // 3154: item: imposto/ICMS/ICMSSN900, own ICMS
      "Reg=3154;modBC;vBC;pRedBC;pICMS;vICMS",
      // 3155: item: imposto/ICMS/ICMSSN900, ICMS by tax substitution
      "Reg=3155;modBCST;pMVAST;pRedBCST;vBCST;pICMSST;vICMSST;vBCFCPST;pFCPST;vFCPST",
      // 3156: item: imposto/ICMS/ICMSSN900, credit
      "Reg=3156;pCredSN;vCredICMSSN",
      // 3180: item: imposto/IPI, general data
      "Reg=3180;clEnq;CNPJProd;cSelo;qSelo;cEnq",
      // 3181: item: imposto/IPI/IPITrib, by rate
      "Reg=3181;CST;vBC;pIPI;vIPI",
      // 3182: item: imposto/IPI/IPITrib, by unit
      "Reg=3182;CST;qUnid;vUnid;vIPI",
      // 3190: item: imposto/IPI/IPINT, not taxed
      "Reg=3190;CST",
      // 3195: item: imposto/II, import tax
      "Reg=3195;vBC;vDEspAdu;vII;vIOF",
      // 3197: item: imposto/ISSQN
      "Reg=3197;vBC;vAliq;vISSQN;cMunFG;cListServ;vDeducao;vOutro;vDescIncond;vDescCond;vISSRet;indISS;cServico;cMun;cPais;nProcesso;indIncentivo",
      // 3200: item: imposto/PIS/PISAliq
      "Reg=3200;CST;vBC;pPIS;vPIS",
      // 3210: item: imposto/PIS/PISQtde
      "Reg=3210;CST;qBCProd;vAliqProd;vPIS",
      // 3220: item: imposto/PIS/PISNT
      "Reg=3220;CST",
      // 3230: item: imposto/PIS/PISOutr, by rate
      "Reg=3230;CST;vBC;pPIS;vPIS",
      // 3231: item: imposto/PIS/PISOutr, by quantity
      "Reg=3231;CST;qBCProd;vAliqProd;vPIS",
      // 3240: item: imposto/PISST, by rate
      "Reg=3240;vBC;pPIS;vPIS",
      // 3250: item: imposto/PISST, by quantity
      "Reg=3250;qBCProd;vAliqProd;vPIS",
      // 3300: item: imposto/COFINS/COFINSAliq
      "Reg=3300;CST;vBC;pCOFINS;vCOFINS",
      // 3310: item: imposto/COFINS/COFINSQtde
      "Reg=3310;CST;qBCProd;vAliqProd;vCOFINS",
      // 3320: item: imposto/COFINS/COFINSNT
      "Reg=3320;CST",
      // 3330: item: imposto/COFINS/COFINSOutr, by rate
      "Reg=3330;CST;vBC;pCOFINS;vCOFINS",
      // 3331: item: imposto/COFINS/COFINSOutr, by quantity
      "Reg=3331;CST;qBCProd;vAliqProd;vCOFINS",
      // 3400: item: imposto/COFINSST, by rate
      "Reg=3400;vBC;pCOFINS;vCOFINS",
      // 3401: item: imposto/COFINSST, by quantity
      "Reg=3401;qBCProd;vAliqProd;vCOFINS",
      // 3450: item: imposto/ICMSUFDest, ICMS shared with the destination state
      "Reg=3450;vBCUFDest;vBCFCPUFDest;pFCPUFDest;pICMSUFDest;pICMSInter;pICMSInterPart;vFCPUFDest;vICMSUFDest;vICMSUFRemet",
      // 3500: item: impostoDevol, returned goods percentage
      "Reg=3500;pDevol",
      // 3501: item: impostoDevol/IPI, IPI returned
      "Reg=3501;vIPIDevol",
      // 3600: item: infAdProd, additional product information
      "Reg=3600;infAdProd",
      // 4000: total/ICMSTot
      "Reg=4000;vBC;vICMS;vICMSDeson;vFCPUFDest;vICMSUFDest;vICMSUFRemet;vFCP;vBCST;vST;vFCPST;vFCPSTRet;vProd;vFrete;vSeg;vDesc;vII;vIPI;vIPIDevol;vPIS;vCOFINS;vOutro;vNF;vTotTrib",
      // 4100: total/ISSQNtot
      "Reg=4100;vServ;vBC;vISS;vPIS;vCOFINS;dCompet;vDeducao;vOutro;vDescIncond;vDescCond;vISSRet;cRegTrib",
      // 4200: total/retTrib, withheld taxes
      "Reg=4200;vRetPIS;vRetCOFINS;vRetCSLL;vBCIRRF;vIRRF;vBCRetPrev;vRetPrev",
      // 5000: transp: freight mode
      "Reg=5000;modFrete",
      // 5100: transp/transporta, carrier
      "Reg=5100;CNPJ_CPF;xNome;IE;xEnder;xMun;UF",
      // 5200: transp/retTransp, ICMS withheld on transport
      "Reg=5200;vServ;vBCRet;pICMSRet;vICMSRet;CFOP;cMunFG",
      // 5300: transp/veicTransp, vehicle
      "Reg=5300;placa;UF;RNTC",
      // 5400: transp/reboque, trailer
      "Reg=5400;placa;UF;RNTC",
      // 5500: transp/vagao, wagon
      "Reg=5500;vagao",
      // 5600: transp/balsa, ferry
      "Reg=5600;balsa",
      // 5700: transp/vol, volume
      "Reg=5700;qVol;esp;marca;nVol;pesoL;pesoB",
      // 5710: transp/vol/lacres, seal
      "Reg=5710;nLacre",
      // 6000: cobr/fat, invoice
      "Reg=6000;nFat;vOrig;vDesc;vLiq",
      // 6100: cobr/dup, instalment
      "Reg=6100;nDup;dVenc;vDup",
      // 6500: pag: change (vTroco)
      "Reg=6500;vTroco",
      // 6510: pag/detPag, payment
      "Reg=6510;tPag;vPag;indPag;xPag",
      // 6550: pag/detPag/card, card data
      "Reg=6550;tpIntegra;CNPJ;tBand;cAut",
      // 6600: infIntermed, intermediary of the transaction
      "Reg=6600;CNPJ;IdCadIntTran",
      // 7000: infAdic, additional information
      "Reg=7000;infAdFisco;infCpl",
      // 7100: infAdic/obsCont, note for the taxpayer
      "Reg=7100;xCampo;xTexto",
      // 7200: infAdic/obsFisco, note for the tax authority
      "Reg=7200;xCampo;xTexto",
      // 7300: infAdic/procRef, referenced process
      "Reg=7300;nProc;indProc",
      // 8000: exporta, export
      "Reg=8000;UFSaidaPais;xLocExporta;xLocDespacho",
      // 9000: compra, purchase
      "Reg=9000;xNEmp;xPed;xCont",
      // 9500: cana, sugar cane
      "Reg=9500;safra;ref;qTotMes;qTotAnt;qTotGer;vFor;vTotDed;vLiqFor",
      // 9510: cana/forDia, daily supply
      "Reg=9510;dia;qtde",
      // 9520: cana/deduc, deduction
      "Reg=9520;xDed;vDed",
      // 9800: infRespTec, technical party responsible
      "Reg=9800;CNPJ;xContato;email;fone;idCSRT;hashCSRT",
      // 10100: outside the NF-e: e-mail recipient of the document
      "Reg=10100;cTipo;xConteudo",
      // 10500: outside the NF-e: printer and number of copies
      "Reg=10500;xImpressora;nCopia",
      // 10501: outside the NF-e; looked up by no reader
      "Reg=10501;Emissor",
  };
  return lista;
}
