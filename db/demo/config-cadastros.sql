-- Demonstration rows of the configuration program's screens: the company
-- name of the parameter row and two issuing companies on the shipped
-- web-service sets (the program writes those at its first start; 91 is the
-- national environment). The screenshots script adds a certificate.
UPDATE QZEV_PARAMETROS SET DES_EMPRESA = 'Comercial Andorinha Ltda', QTD_TIME_OUT_WS = 12,
  USA_PARADA_BACKUP = 'S', HRA_INICIO_BACKUP = '1899-12-30 23:00:00', HRA_FIM_BACKUP = '1899-12-30 23:59:00';

INSERT INTO QZEV_EMPRESAS (ID_SERVER, ID_INSTANCIA, CNPJ, DES_EMPRESA, COD_UF, AMBIENTE_DFE, ENVIA_EMAIL,
  DFE_AUTOMATICO, DOWNLOAD_NFE, AUT_DFE, PATH_ENTRADA, ULTIMO_NSU, ULTIMO_NSU_RES, DFE_RAIZ_CNPJ)
VALUES ('ERP01', 'ANDORINHA-01', '12345678000195', 'Comercial Andorinha Ltda', 35, 2, 'N', 'S', 91, 91,
  '/srv/tezmo/entrada', 1520, 1498, 'N');
INSERT INTO QZEV_EMPRESAS (ID_SERVER, ID_INSTANCIA, CNPJ, DES_EMPRESA, COD_UF, AMBIENTE_DFE, ENVIA_EMAIL,
  SERVIDOR_EMAIL, PORTA_EMAIL, USUARIO_EMAIL, EMAIL_ENVIO, UTILIZA_SSL_EMAIL, ENVIA_DANFE)
VALUES ('ERP01', 'ANDORINHA-02', '12345678000276', 'Comercial Andorinha Ltda - Filial Contagem', 31, 2, 'S',
  'smtp.andorinha.com.br', 587, 'nfe@andorinha.com.br', 'nfe@andorinha.com.br', 'S', 'S');
