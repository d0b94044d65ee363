-- Demonstration rows of the configuration program's screens: the company
-- name of the parameter row, web-service sets, which set serves each state,
-- and two issuing companies. The screenshots script adds a certificate.
UPDATE QZEV_PARAMETROS SET DES_EMPRESA = 'Comercial Andorinha Ltda', QTD_TIME_OUT_WS = 12,
  USA_PARADA_BACKUP = 'S', HRA_INICIO_BACKUP = '1899-12-30 23:00:00', HRA_FIM_BACKUP = '1899-12-30 23:59:00';

INSERT INTO QZEV_WEBSERVICE (COD_WEBSERVICE, DES_WEBSERVICE, TIPO_AUTORIZADOR,
  PRO_RECEPCAOEVENTO, PRO_RECEPCAOEVENTO_VER, PRO_NFECONSULTAPROTOCOLO, PRO_NFECONSULTAPROTOCOLO_VER,
  PRO_NFESTATUSSERVICO, PRO_NFESTATUSSERVICO_VER, PRO_NFEAUTORIZACAO, PRO_NFEAUTORIZACAO_VER,
  PRO_NFERETAUTORIZACAO, PRO_NFERETAUTORIZACAO_VER, PRO_NFEINUTILIZACAO, PRO_NFEINUTILIZACAO_VER,
  HOM_NFEAUTORIZACAO, HOM_NFEAUTORIZACAO_VER)
VALUES (1, 'SEFAZ SP', 0,
  'https://nfe.fazenda.sp.gov.br/ws/nferecepcaoevento4.asmx', '1.00',
  'https://nfe.fazenda.sp.gov.br/ws/nfeconsultaprotocolo4.asmx', '4.00',
  'https://nfe.fazenda.sp.gov.br/ws/nfestatusservico4.asmx', '4.00',
  'https://nfe.fazenda.sp.gov.br/ws/nfeautorizacao4.asmx', '4.00',
  'https://nfe.fazenda.sp.gov.br/ws/nferetautorizacao4.asmx', '4.00',
  'https://nfe.fazenda.sp.gov.br/ws/nfeinutilizacao4.asmx', '4.00',
  'https://homologacao.nfe.fazenda.sp.gov.br/ws/nfeautorizacao4.asmx', '4.00');
INSERT INTO QZEV_WEBSERVICE (COD_WEBSERVICE, DES_WEBSERVICE, TIPO_AUTORIZADOR, PRO_NFEAUTORIZACAO, PRO_NFEAUTORIZACAO_VER)
VALUES (2, 'SEFAZ MG', 0, 'https://nfe.fazenda.mg.gov.br/nfe2/services/NFeAutorizacao4', '4.00');
INSERT INTO QZEV_WEBSERVICE (COD_WEBSERVICE, DES_WEBSERVICE, TIPO_AUTORIZADOR, PRO_NFEAUTORIZACAO, PRO_NFEAUTORIZACAO_VER)
VALUES (3, 'SEFAZ Virtual RS', 1, 'https://nfe.svrs.rs.gov.br/ws/NfeAutorizacao/NFeAutorizacao4.asmx', '4.00');
INSERT INTO QZEV_WEBSERVICE (COD_WEBSERVICE, DES_WEBSERVICE, TIPO_AUTORIZADOR, PRO_RECEPCAOEVENTO, PRO_RECEPCAOEVENTO_VER,
  PRO_NFEDISTRIBUICAODFE, PRO_NFEDISTRIBUICAODFE_VER)
VALUES (4, 'Ambiente Nacional', 2, 'https://www.nfe.fazenda.gov.br/NFeRecepcaoEvento4/NFeRecepcaoEvento4.asmx', '1.00',
  'https://www1.nfe.fazenda.gov.br/NFeDistribuicaoDFe/NFeDistribuicaoDFe.asmx', '1.01');
INSERT INTO QZEV_WEBSERVICE (COD_WEBSERVICE, DES_WEBSERVICE, TIPO_AUTORIZADOR, PRO_NFEAUTORIZACAO, PRO_NFEAUTORIZACAO_VER)
VALUES (5, 'SVC-AN', 6, 'https://www.svc.fazenda.gov.br/NFeAutorizacao4/NFeAutorizacao4.asmx', '4.00');
INSERT INTO QZEV_WEBSERVICE (COD_WEBSERVICE, DES_WEBSERVICE, TIPO_AUTORIZADOR, PRO_NFEAUTORIZACAO, PRO_NFEAUTORIZACAO_VER)
VALUES (6, 'SVC-RS', 7, 'https://nfe.svrs.rs.gov.br/ws/NfeAutorizacao/NFeAutorizacao4.asmx', '4.00');

UPDATE QZEV_ESTADOS SET WS_AUTORIZACAO = 3, WS_EVENTO_UF = 3, WS_EVENTOS = 4, WS_EPEC = 4, WS_SVC = 6;
UPDATE QZEV_ESTADOS SET WS_AUTORIZACAO = 1, WS_EVENTO_UF = 1, WS_SVC = 5 WHERE COD_UF = 35;
UPDATE QZEV_ESTADOS SET WS_AUTORIZACAO = 2, WS_EVENTO_UF = 2, WS_SVC = 5 WHERE COD_UF = 31;

INSERT INTO QZEV_EMPRESAS (ID_SERVER, ID_INSTANCIA, CNPJ, DES_EMPRESA, COD_UF, AMBIENTE_DFE, ENVIA_EMAIL,
  DFE_AUTOMATICO, DOWNLOAD_NFE, AUT_DFE, PATH_ENTRADA, ULTIMO_NSU, ULTIMO_NSU_RES, DFE_RAIZ_CNPJ)
VALUES ('ERP01', 'ANDORINHA-01', '12345678000195', 'Comercial Andorinha Ltda', 35, 2, 'N', 'S', 4, 4,
  '/srv/tezmo/entrada', 1520, 1498, 'N');
INSERT INTO QZEV_EMPRESAS (ID_SERVER, ID_INSTANCIA, CNPJ, DES_EMPRESA, COD_UF, AMBIENTE_DFE, ENVIA_EMAIL,
  SERVIDOR_EMAIL, PORTA_EMAIL, USUARIO_EMAIL, EMAIL_ENVIO, UTILIZA_SSL_EMAIL, ENVIA_DANFE)
VALUES ('ERP01', 'ANDORINHA-02', '12345678000276', 'Comercial Andorinha Ltda - Filial Contagem', 31, 2, 'S',
  'smtp.andorinha.com.br', 587, 'nfe@andorinha.com.br', 'nfe@andorinha.com.br', 'S', 'S');
